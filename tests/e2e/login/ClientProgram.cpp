// The desktop client as built from RunClient, for the window smoke test.
#include "app/ClientMain.h"

int main(int argc, char** argv) {
  return RunClient(argc, argv);
}
