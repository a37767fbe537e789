#pragma once
// WallCheck: the client's side of the fair shuffle (rules/FairShuffle.h). On the server's
// commitment it makes the own random value; it then notes what this player saw of the wall
// (the dealt hand, each tile it drew and from which end, the replacement tiles offered, the
// birds) and, when the server reveals its seed and every value, checks the commitment, that
// the own value was used, and that the wall rebuilt from them gives every tile seen.
//
// Without a commitment (a server that does not shuffle this way) it stays kNone. The wall
// records tell which end each draw came from; a replacement another player chose between
// leaves either of its two tiles in the wall, which later draws are checked against.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/GameExtensions.h"
#include "rules/FairShuffle.h"

class WallCheck {
 public:
  enum class Outcome { kNone, kPending, kVerified, kFailed };

  // A new commitment: everything before it is forgotten. Returns the own value to send.
  mjrules::FairBytes OnCommit(const mjext::ShuffleCommit& commit);
  // For tests: the value the next commitment is answered with.
  void SetNextValue(const mjrules::FairBytes& v) { next_value_ = v, has_next_value_ = true; }

  void OnBanker(int chair);
  void OnWall(std::uint8_t begin, std::uint8_t end);
  void OnOwnHand(int me, std::span<const std::uint8_t> tiles);
  void OnBackTiles(std::uint8_t first, std::uint8_t second);
  void OnBird(std::uint8_t place, std::uint8_t tile);
  // The records of the round are not all here (the table was rebuilt): nothing is checked.
  void Abandon() {
    outcome_ = Outcome::kNone;
    seen_.clear();
  }
  // Checks everything noted since the commitment; without one, nothing happens.
  Outcome OnReveal(const mjext::ShuffleReveal& reveal);

  Outcome outcome() const { return outcome_; }
  // Why it failed (for the log); empty otherwise.
  const std::string& reason() const { return reason_; }

 private:
  enum class Kind : std::uint8_t { kWall, kHand, kBack, kBird };
  struct Seen {
    Kind kind;
    std::uint8_t a = 0, b = 0;  // wall: begin, end; back: tiles; bird: place, tile
    mjrules::Counts hand{};     // hand: the own tiles
    int count = 0;
    bool valid = true;  // every code a tile
  };
  bool Check(const mjext::ShuffleReveal& reveal);
  bool Fail(const char* why);

  Outcome outcome_ = Outcome::kNone;
  std::string reason_;
  mjext::ShuffleCommit commit_;
  mjrules::FairBytes value_{};
  mjrules::FairBytes next_value_{};
  bool has_next_value_ = false;
  int banker_ = -1;
  int me_ = -1;
  std::vector<Seen> seen_;
};
