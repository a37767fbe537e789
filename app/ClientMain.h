#pragma once
// The desktop client's entry: flags and environment variables for the settings of the
// build, the embedded local server when no login host is given, and the application run
// in a window (or headless).
//
//   int main(int argc, char** argv) { return RunClient(argc, argv); }
#include <string>

#include "Classes/shell/ClientOptions.h"

const char* ClientUsage();

struct AutoplaySummary;

// Parses, starts the embedded server if needed, runs the client; the process exit code.
// With --autoplay the run's summary also goes to `autoplay` when given.
int RunClient(int argc, char** argv, AutoplaySummary* autoplay = nullptr);
