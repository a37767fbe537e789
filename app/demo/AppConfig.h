#pragma once
// The engine demo's settings of a run: the client's flags, plus one of its own.
#include <string>

#include "Classes/shell/ClientOptions.h"

namespace mjapp {

struct AppConfig : ClientOptions {
  bool exit_after_click = false;  // the demo ends after its menu item was clicked
};

// Fills `out` from the environment and the build's defaults, then the flags.
// false with a message for a bad flag.
bool ParseArgs(int argc, const char* const* argv, AppConfig* out, std::string* error);
const char* Usage();

}  // namespace mjapp
