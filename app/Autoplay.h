#pragma once
// Headless autoplay, a soak run of the whole client: it logs on as a guest, takes the quick
// start into a room, readies at the table it is given and plays rounds under trusteeship,
// as a person would with the buttons, on the headless backend's virtual clock. It stops at
// the first system message box (every one is an error here) or a room that goes away (a
// lost connection), or when a round takes too long.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng {
class Application;
}
class CGameView;

struct AutoplayOptions {
  int rounds = 1;
  int width = 960, height = 640;
  std::string screenshot;  // saved after the last frame when set
  // Virtual seconds per real second at most: the room's heartbeat runs on the virtual clock
  // while the server answers in real time, so it must not see a busy server as gone.
  double speed = 25.0;
  double round_timeout_s = 120.0;  // real seconds a round (or the way to the table) may take
  // Called once per finished round with the table view (the hand history joins here).
  std::function<void(const CGameView& view, int round)> round_ended;
};

struct AutoplaySummary {
  int rounds = 0, wins = 0;
  std::int64_t score = 0;  // the sum of the player's round scores
  std::vector<std::int64_t> round_scores;
  int walls_verified = 0, walls_failed = 0;
  double frame_p99_ms = 0;
  std::size_t frames = 0;
  long rss_start_kb = 0;  // resident memory once launched,
  long rss_table_kb = 0;  // ... at the first ready (the table's pictures loaded)
  long rss_end_kb = 0;    // ... after the last round
  std::string error;      // empty: every round was played
};

// Runs the application headless until `rounds` rounds are played or something fails; fills
// `summary`. 0 when every round was played, 1 otherwise.
int RunAutoplay(eng::Application& app, const AutoplayOptions& options, AutoplaySummary* summary);
// The summary as the program prints it (one block of lines).
std::string FormatAutoplaySummary(const AutoplaySummary& s);
