/*
 * Turns a config file and the command line into one argument list. ExpandServerArguments looks for
 * --config, has FindServerConfigFile pick the path and ReadServerConfigFile append that file's
 * settings, then adds the remaining arguments behind them. ApplyServiceDirectories works apart
 * from this and fills in paths that are still empty, so it has to run after the arguments have
 * been read.
 */
#include "server/base/ServerConfigFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace mjserver {
namespace {

bool IsFile(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

std::string FindServerConfigFile(const std::string& given) {
  // Returned without a look at the disk, so a wrong --config path fails in ReadServerConfigFile
  // instead of silently falling back to another file.
  if (!given.empty()) return given;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string user;
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME; with neither absolute, the search
  // goes straight to /etc.
  if (xdg && *xdg == '/')
    user = std::string(xdg) + "/mahjong/server.conf";
  else if (home && *home == '/')
    user = std::string(home) + "/.config/mahjong/server.conf";
  if (!user.empty() && IsFile(user)) return user;
  if (IsFile("/etc/mahjong/server.conf")) return "/etc/mahjong/server.conf";
  return {};
}

bool ReadServerConfigFile(const std::string& path, std::vector<std::string>* args,
                          std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the config file " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    const size_t eq = t.find('=');
    const std::string key = Trim(t.substr(0, eq == std::string::npos ? t.size() : eq));
    const bool key_ok = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    // A file cannot name another config file: the path is settled before its lines are read.
    // Arguments from earlier good lines stay in *args on failure.
    if (eq == std::string::npos || !key_ok || key == "config") {
      *error = path + ":" + std::to_string(number) + ": expected key = value";
      return false;
    }
    // One pair of quotes comes off after trimming, so " a " keeps its inner blanks; a lone quote
    // is left as it is.
    std::string value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    args->push_back("--" + key);
    args->push_back(value);
  }
  return true;
}

bool ExpandServerArguments(int argc, const char* const* argv,
                           const std::vector<std::string>& commands, std::vector<std::string>* out,
                           std::string* error) {
  std::vector<std::string> rest;
  std::string given;
  bool plain = false;  // --help and --version need no file
  int i = 1;
  out->assign(1, argc > 0 ? argv[0] : "mahjong-server");
  // A command counts only as the first argument and must stay ahead of the file's flags.
  if (argc > 1 && std::find(commands.begin(), commands.end(), argv[1]) != commands.end()) {
    out->push_back(argv[1]);
    i = 2;
  }
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--config") {
      if (i + 1 >= argc || !*argv[i + 1]) {
        *error = "--config needs a file";
        return false;
      }
      given = argv[++i];
      continue;
    }
    if (a == "-h" || a == "--help" || a == "--version") plain = true;
    rest.push_back(a);
  }
  if (!plain) {
    const std::string path = FindServerConfigFile(given);
    if (!path.empty() && !ReadServerConfigFile(path, out, error)) return false;
  }
  out->insert(out->end(), rest.begin(), rest.end());
  return true;
}

void ApplyServiceDirectories(std::string* db_path, std::string* control_path) {
  auto first = [](const char* name) {
    const char* v = std::getenv(name);
    // /a:/b gives /a; a relative or unset value gives "" and leaves the path alone.
    const std::string dir =
        v && *v == '/' ? std::string(v).substr(0, std::string(v).find(':')) : "";
    return dir;
  };
  if (db_path->empty() && !first("STATE_DIRECTORY").empty())
    *db_path = first("STATE_DIRECTORY") + "/server.db";
  if (control_path->empty() && !first("RUNTIME_DIRECTORY").empty())
    *control_path = first("RUNTIME_DIRECTORY") + "/control.sock";
}

}  // namespace mjserver
