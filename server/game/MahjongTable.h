#pragma once
// The four-player game at one table: deal, turns, claims, kongs with the
// two-tile replacement choice, wins and draws, scoring with birds, clocks and
// the server's answers on time-outs, computer players, reconnects, chat, tasks
// and gifts. Everything goes out through the TableSink as main 100 / 101
// records built by server/game/Wire.h.
//
// Index:
//   MahjongTable      the TableGame the room creates through MakeMahjongTable
//   Phase             what the table waits for
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/game/Bot.h"
#include "protocol/GameExtensions.h"
#include "server/game/Rules.h"
#include "server/game/ShuffleRound.h"
#include "server/game/Wall.h"
#include "server/game/Wire.h"
#include "server/room/TableGame.h"

namespace mjserver::game {

enum class Phase {
  kIdle,         // between rounds: waiting for four ready players
  kTurn,         // `Turn()` may discard, kong or win
  kClaims,       // others answer their claim offers on the last discard
  kReplacement,  // `Turn()` picks one of two replacement tiles
};

struct Meld {
  uint32_t type = 0;  // 1..7 as on the wire
  uint8_t count = 0;
  std::array<uint8_t, 4> tiles{255, 255, 255, 255};
  int kind = -1;  // the claimed or repeated kind
};

// Per-round tally a test can read.
struct RoundResult {
  int winner = -1;  // -1: a draw
  int payer = -1;   // -1: self-drawn (all three pay) or a draw
  int fan = 0;
  std::array<int, 4> birds{};
  std::array<int64_t, 4> delta{};
};

class MahjongTable final : public TableGame {
 public:
  MahjongTable(TableSink& sink, const TableGameOptions& options);

  void OnSit(int chair, int64_t now_ms) override;
  void OnStand(int chair, int64_t now_ms) override;
  void OnDisconnect(int chair, int64_t now_ms) override;
  void OnReconnect(int chair, int64_t now_ms) override;
  void OnFrameMessage(int chair, uint16_t sub_cmd, std::span<const uint8_t> payload,
                      int64_t now_ms) override;
  void OnGameMessage(int chair, uint16_t sub_cmd, std::span<const uint8_t> payload,
                     int64_t now_ms) override;
  void Tick(int64_t now_ms) override;
  bool Playing() const override { return phase_ != Phase::kIdle; }
  bool AnswersMove(uint16_t main_cmd, uint16_t sub_cmd) const override;

  // Inspection (tests, benchmarks, logs).
  Phase phase() const { return phase_; }
  int Turn() const { return turn_; }
  int Banker() const { return banker_; }
  const Counts& Hand(int chair) const { return seats_[chair].hand; }
  int MeldCount(int chair) const { return seats_[chair].meld_count; }
  const Meld& MeldAt(int chair, int i) const { return seats_[chair].melds[i]; }
  uint32_t Offer(int chair) const { return seats_[chair].offer; }
  const Wall& wall() const { return wall_; }
  uint64_t RoundSeed() const { return round_seed_; }
  int RoundsPlayed() const { return rounds_played_; }
  const RoundResult& LastResult() const { return last_result_; }
  bool Trusteed(int chair) const { return seats_[chair].trusteed; }
  int64_t BaseScore() const { return base_score_; }
  // Refused client records so far, and why the last one was refused.
  int Refusals() const { return refusals_; }
  const std::string& LastRefusal() const { return last_refusal_; }
  // A computer player's next move in that chair, from what the chair may see: on its
  // turn a discard (`tile`), kHu or a kong (`action`, `tile` of its kind); on a claim
  // offer the answer (`action`); on a replacement choice `index`. Only while it is due.
  struct ComputerMove {
    uint32_t action = 0;
    uint8_t tile = kNoTile;
    int index = 0;
  };
  ComputerMove DecideFor(int chair) const;
  // What the chair may see, as its computer player gets it.
  bot::View ViewFor(int chair) const;
  // Tests of blindness: exchanges the tiles the chair cannot see (the other hands'
  // concealed tiles and the wall's) among themselves, every hand keeping its size.
  void ShuffleHiddenTiles(int chair, uint64_t seed);
  // Replace the next round's wall order (tests of fixed deals): the tiles of
  // `places` in place order; the round then deals from it as from a shuffle.
  void RigNextWall(const std::array<uint8_t, 136>& places) { rigged_ = places, has_rig_ = true; }
  // Where the shuffle's seed and the server-made values come from (tests fix it).
  void SetShuffleEntropy(ShuffleRound::Entropy e) { shuffle_.SetEntropy(std::move(e)); }
  const ShuffleRound& shuffle() const { return shuffle_; }

 private:
  struct Seat {
    ChairInfo info;
    bool connected = false;
    bool ready = false;
    bool trusteed = false;
    bool left = false;  // stood up during the round: played for until it ends
    // The last round's end goes again with this person's next rebuild: one whose link was
    // down when it was sent gets it on return. Until the ready, a stand or a new round.
    bool end_kept = false;
    Counts hand{};
    uint8_t drawn = kNoTile;
    std::array<Meld, 4> melds{};
    int meld_count = 0;
    std::array<uint8_t, 54> discards{};
    int discard_count = 0;
    // The open offer (sub 50) and its answer.
    uint32_t offer = 0;
    bool may_discard = false;
    std::vector<uint8_t> kong_tiles;
    bool answered = false;
    uint32_t answer = 0;
    // Tasks and gifts (people only).
    int task_level = 1;
    int rounds_to_play = 0;
    int wins_to_get = 0;
    int64_t tickets_awarded = 0;
    int64_t gift_ready_ms = 0;
    bool gift_announced = false;
    bool offered_base = false;
    int64_t start_by_ms = 0;  // the start clock runs out (0: none running)
    std::array<int64_t, 5> chat_times{};
    int logged_refusals = 0;
    int chat_next = 0;
    // What was played for this person while the link was down; sent on the next rebuild.
    std::vector<mjext::AwaySummary::Entry> away;
  };

  // Rules.
  void DealIfAllReady(int64_t now);
  void CommitShuffle(int64_t now);
  void StartRound(int64_t now);
  void BeginTurn(int chair, bool drew, bool after_kong, int64_t now);
  void Discard(int chair, uint8_t tile, int64_t now);
  void DrawFor(int chair, int64_t now);
  void OpenClaims(int discarder, uint8_t tile, int64_t now);
  bool ClaimsSettled() const;
  void ResolveClaims(int64_t now);
  void SelfKong(int chair, uint32_t action, int kind, int64_t now);
  void StartReplacement(int chair, int64_t now);
  void ChooseReplacement(int chair, int index, int64_t now);
  void Win(int winner, int payer, uint8_t win_tile, int64_t now);
  void EndDraw(int64_t now);
  void FinishRound(int64_t now);
  // To the whole table, and kept for a rebuild after the round (see Seat::end_kept).
  void SendRoundEnd(uint16_t sub, const wire::Bytes& payload);
  void StartClock(int chair, int64_t now);
  void StandUnready(int64_t now);
  uint32_t TurnActions(int chair, bool drew, std::vector<uint8_t>* kong_tiles) const;
  uint32_t ClaimActions(int chair, int discarder, uint8_t tile) const;
  int Fan(int winner, bool self_drawn, const Counts& full_hand) const;

  // Messages.
  void SendHands();
  void SendCombos();
  void SendCombosTo(int viewer);
  void SendDiscards(bool mark_latest);
  void SendWall();
  void SendOffer(int chair);
  void SendTasks(int chair);
  void SendGift(int chair, int64_t now);
  void Rebuild(int chair, int64_t now);
  wire::Bytes HandFor(int chair) const;
  wire::Bytes CombosFor(int viewer) const;
  wire::Bytes DiscardsRecord(bool mark_latest) const;

  // Clients.
  void OnClientDiscard(int chair, std::span<const uint8_t> p, int64_t now);
  void OnClientAction(int chair, std::span<const uint8_t> p, int64_t now);
  void OnClientChat(int chair, std::span<const uint8_t> p, int64_t now);
  void OnClientGift(int chair, std::span<const uint8_t> p, int64_t now);
  void OnClientTrustee(int chair, std::span<const uint8_t> p);
  void OnReady(int chair, int64_t now);
  void OnTableScore(int chair, std::span<const uint8_t> p);
  void Refuse(int chair, const char* why);

  // Automatic play (computer players, people away, time-outs).
  bool Automatic(int chair) const;
  int64_t DueAt(int chair) const;
  bool StepAutomatic(int64_t now);
  void PlayFor(int chair, bool as_computer, int64_t now);
  void NoteAway(int chair, uint8_t kind, uint8_t tile, uint32_t action);
  void SendAwaySummary(int chair);
  Counts SeenBy(int chair) const;

  TableSink& sink_;
  TableGameOptions options_;
  std::array<Seat, 4> seats_;
  Phase phase_ = Phase::kIdle;
  Wall wall_;
  std::array<uint8_t, 136> rigged_{};
  bool has_rig_ = false;
  bool deal_waiting_ = false;  // all ready, the hand tables not yet
  ShuffleRound shuffle_;  // collecting values between the commitment and the deal
  uint64_t round_seed_ = 0;
  uint64_t decisions_ = 0;  // computer moves this round: each gets its own chance
  int rounds_played_ = 0;
  int banker_ = 0;
  int turn_ = 0;
  bool turn_drew_ = false;       // the turn began with a draw (self-drawn win possible)
  bool turn_after_kong_ = false;  // ... with a replacement tile
  int discarder_ = -1;
  int last_discarder_ = -1;  // whose discard the rows mark
  uint8_t claim_tile_ = kNoTile;
  std::array<uint8_t, 2> replacement_{kNoTile, kNoTile};
  int64_t phase_start_ms_ = 0;
  int64_t deadline_ms_ = 0;  // the clock of the open offer runs out
  int64_t idle_since_ms_ = 0;
  int64_t base_score_ = 1;
  bool base_chosen_ = false;
  int dice_[2] = {1, 1};
  RoundResult last_result_;
  std::vector<std::pair<uint16_t, wire::Bytes>> round_end_;  // the records SendRoundEnd sent
  int refusals_ = 0;
  std::string last_refusal_;
};

}  // namespace mjserver::game
