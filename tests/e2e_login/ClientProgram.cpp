// The desktop client as built from RunClient, for the window smoke test.
#include "Classes/shell/ClientMain.h"

int main(int argc, char** argv) {
  return RunClient(argc, argv);
}
