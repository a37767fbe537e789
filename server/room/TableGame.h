#pragma once
// The contract between a room's table (seats, connections, users, storage) and
// the game played at it (rules, clocks, computer players' moves).
//
// The room owns one TableGame per table and calls it on the server's one event
// loop thread. Every call carries the current time in milliseconds of a
// monotonic clock, so tests drive the game on a virtual clock. The game never
// blocks and never keeps a reference to a payload after a call returns.
//
// Chairs are 0..3. The game talks back only through TableSink.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace mjserver {

struct ChairInfo {
  bool occupied = false;   // someone (person or computer player) sits here
  bool computer = false;   // a computer player: the game decides its moves
  bool connected = false;  // a person whose room connection is alive
  uint32_t user_id = 0;
  uint8_t gender = 0;
  std::string nickname;    // GB2312
};

// Implemented by the room.
class TableSink {
 public:
  virtual ~TableSink() = default;
  // One packet to the person in that chair (dropped for computer players and
  // for a person whose connection is gone).
  virtual void SendToChair(int chair, uint16_t main_cmd, uint16_t sub_cmd,
                           std::span<const uint8_t> payload) = 0;
  // One packet to every connected person at the table.
  virtual void SendToTable(uint16_t main_cmd, uint16_t sub_cmd,
                           std::span<const uint8_t> payload) = 0;
  virtual ChairInfo Chair(int chair) const = 0;
  // User status of the seated user (2 SIT, 3 READY, 5 PLAYING), announced to the room.
  virtual void SetUserStatus(int chair, uint8_t status) = 0;
  // The table's play flag, announced to the room (main 4, sub 101).
  virtual void SetTablePlaying(bool playing) = 0;
  // A round's score changes as they can be paid (zero-sum: a loser pays at most
  // the gold in hand, the winners share what was paid). The game shows these.
  virtual std::array<int64_t, 4> Settle(const std::array<int64_t, 4>& delta) const { return delta; }
  // Applies a round's score changes (currency) in one transaction, settled as
  // above, then sends the room's score messages (main 2, sub 102). Returns false
  // if storage refused.
  virtual bool ApplyScores(const std::array<int64_t, 4>& delta) = 0;
  // Asks the room to stand up the person in the chair (not ready in time). The
  // room does it after the game's call has returned, if the person is still
  // seated there, not ready and no round runs.
  virtual void StandUp(int chair) {}
  // Adds lottery tickets to the user in that chair (tasks and gifts).
  virtual bool AwardTickets(int chair, int64_t tickets) = 0;
};

// Implemented by the game.
class TableGame {
 public:
  virtual ~TableGame() = default;
  // A user sat down in the chair (the room has already announced the user).
  virtual void OnSit(int chair, int64_t now_ms) = 0;
  // The user in the chair stood up or left the room for good.
  virtual void OnStand(int chair, int64_t now_ms) = 0;
  // A seated person's connection dropped / came back (seat kept meanwhile).
  virtual void OnDisconnect(int chair, int64_t now_ms) = 0;
  virtual void OnReconnect(int chair, int64_t now_ms) = 0;
  // Main 101 (frame) and main 100 (game) records from the person in the chair.
  // Sizes and contents are unchecked here; the game validates everything.
  virtual void OnFrameMessage(int chair, uint16_t sub_cmd, std::span<const uint8_t> payload,
                              int64_t now_ms) = 0;
  virtual void OnGameMessage(int chair, uint16_t sub_cmd, std::span<const uint8_t> payload,
                             int64_t now_ms) = 0;
  // Called often (every 20-50 ms) and after every message: clocks, time-outs and
  // computer players' moves happen here.
  virtual void Tick(int64_t now_ms) = 0;
  // True while a round runs (the room refuses stand-up/change requests then, or
  // hands the chair to the game's automatic play).
  virtual bool Playing() const = 0;
  // The packets that answer a player's move (the next clock or offer), so the room
  // can time its answers.
  virtual bool AnswersMove(uint16_t main_cmd, uint16_t sub_cmd) const { return false; }
};

struct TableGameOptions {
  int64_t base_score = 1;
  int64_t computer_think_ms = 1000;  // 0 in tests
  // How each chair's computer player plays: 0 初级, 1 中级, 2 高级 (3: the benchmarks'
  // reference player).
  std::array<uint8_t, 4> computer_strength{1, 1, 1, 1};
  uint64_t seed = 0;                 // tests' other randomness; never the wall's
  // How long the deal waits for the people's shuffle values (0: values made by the server).
  int64_t shuffle_value_ms = 0;
  // Added by the game (server/game); the defaults are the house rules.
  int discard_clock_s = 15;          // sub 6 type 0
  int claim_clock_s = 8;             // sub 6 type 1
  int replacement_clock_s = 8;       // sub 6 type 2
  int start_clock_s = 30;            // sub 6 type 3, shown after a round
  // The start clock is also shown when a person sits down, and a person not
  // ready when it runs out is stood up (TableSink::StandUp).
  bool stand_unready = false;
  int64_t timeout_grace_ms = 2000;   // the server answers for a person this long after a clock
  int64_t away_answer_ms = 1000;     // ... and for a person who is away, this long after an offer
  std::array<int32_t, 3> base_score_choices{};  // all 0: the first player is offered no choice
  int64_t gift_interval_ms = 300000; // gift countdown (sub 10)
  int64_t gift_tickets = 1;          // lottery tickets per gift
  // One line per refused client record (a few per chair and round at most); empty: not logged.
  std::function<void(const std::string&)> log;
};

// Made by the game library (server/game); the room calls it once per table.
std::unique_ptr<TableGame> MakeMahjongTable(TableSink& sink, const TableGameOptions& options);

}  // namespace mjserver
