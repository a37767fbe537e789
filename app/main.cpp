// The desktop client: with no login host given it starts the bundled local server
// in-process on 127.0.0.1 and plays against it.
#include "Classes/ui/MessageBoxLook.h"
#include "app/ClientMain.h"
#include "engine/director/Director.h"

int main(int argc, char** argv) {
  // The engine draws its message boxes plainly unless it is given the game's look.
  eng::Director::Shared().MessageBoxes().SetStyle(GameMessageBoxStyle());
  return RunClient(argc, argv);
}
