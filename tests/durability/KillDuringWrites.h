#pragma once
// Kills (SIGKILL) a process in the middle of settings writes, again and again, and checks
// what each kill left: the settings file whole (either an earlier or a later write, never a
// mixture), and after the next start no temporary file of an interrupted write that is
// older than the store's minute. The writer is a forked child that flushes the store in a
// loop; every write stores a generation and a body made of it, so a torn or mixed file
// shows as a body that does not match its generation.
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "engine/services/Settings.h"

namespace mjtest {

struct KillCounts {
  int kills = 0;
  int torn = 0;             // a file that did not open whole, or whose body did not match
  int temp_left = 0;        // temporary files a kill left behind (before the next start)
  int temp_stale_kept = 0;  // of those, made old, still there after the next start
  int never_written = 0;    // kills before the first write finished
  long last_generation = 0;
};

inline std::string BodyOf(long generation) {
  std::string g = std::to_string(generation);
  std::string body;
  while (body.size() < 6000) body += g + ":";
  return body;
}

inline int TemporaryFilesBeside(const std::string& path) {
  const std::filesystem::path p(path);
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(p.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name != p.filename().string() && name.rfind(p.filename().string() + ".", 0) == 0 &&
        name.find(".corrupt") == std::string::npos)
      ++n;
  }
  return n;
}

// Makes the temporary files beside path two minutes old, as if the kill was long ago.
inline void AgeTemporaryFiles(const std::string& path) {
  const std::filesystem::path p(path);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(p.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name == p.filename().string() || name.rfind(p.filename().string() + ".", 0) != 0) continue;
    timeval old[2];
    gettimeofday(&old[0], nullptr);
    old[0].tv_sec -= 120;
    old[1] = old[0];
    utimes(e.path().c_str(), old);
  }
}

// One round: a writer starting from what is stored, killed a random moment after its first
// write is in place (so every kill lands among writes, whatever the machine's load).
inline void KillOnce(const std::string& path, std::mt19937& rng, KillCounts& c) {
  int ready[2];
  if (pipe(ready) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    eng::Settings s;
    s.Open(path);
    long g = std::stol(s.GetString("generation", "0"));
    for (bool told = false;; told = true) {
      ++g;
      s.SetString("generation", std::to_string(g));
      s.SetString("body", BodyOf(g));
      s.Flush();
      if (!told) (void)!write(ready[1], "w", 1);
    }
  }
  close(ready[1]);
  char b;
  (void)!read(ready[0], &b, 1);
  close(ready[0]);
  std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ++c.kills;
  c.temp_left += TemporaryFilesBeside(path);
  AgeTemporaryFiles(path);
  // The next start.
  eng::Settings s;
  const bool whole = s.Open(path);
  const std::string gen = s.GetString("generation");
  if (!whole || (gen.empty() && std::filesystem::exists(path))) {
    ++c.torn;
  } else if (gen.empty()) {
    ++c.never_written;
  } else {
    const long g = std::stol(gen);
    if (s.GetString("body") != BodyOf(g) || g < c.last_generation) ++c.torn;
    c.last_generation = g;
  }
  c.temp_stale_kept += TemporaryFilesBeside(path);
}

}  // namespace mjtest
