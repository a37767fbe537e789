#pragma once
// The server's config file: one "key = value" a line, each key a flag of the
// program without its dashes ("address = 0.0.0.0" is --address 0.0.0.0); blank
// lines and lines starting with '#' are skipped. Flags on the command line win,
// since their arguments are read after the file's.
#include <string>
#include <vector>

namespace mjserver {

// --config FILE when given (it must exist), else $XDG_CONFIG_HOME/mahjong/server.conf
// (~/.config when unset), else /etc/mahjong/server.conf; "" when none of these exists.
std::string FindServerConfigFile(const std::string& given);

// The file's settings as arguments ("--key", "value", ...); false with a reason.
bool ReadServerConfigFile(const std::string& path, std::vector<std::string>* args,
                          std::string* error);

// The program's arguments with the config file's put first: argv[0], an operator
// command when argv[1] names one, the file's arguments, then the rest of argv
// without --config FILE. --help and --version read no file.
bool ExpandServerArguments(int argc, const char* const* argv,
                           const std::vector<std::string>& commands, std::vector<std::string>* out,
                           std::string* error);

// Under systemd: an unset database goes to $STATE_DIRECTORY/server.db and an unset
// operator socket to $RUNTIME_DIRECTORY/control.sock (the first of each list).
void ApplyServiceDirectories(std::string* db_path, std::string* control_path);

}  // namespace mjserver
