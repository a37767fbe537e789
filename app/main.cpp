// The desktop client: with no login host given it starts the bundled local server
// in-process on 127.0.0.1 and plays against it.
#include "Classes/shell/ClientMain.h"

int main(int argc, char** argv) { return RunClient(argc, argv); }
