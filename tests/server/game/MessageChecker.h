/*
 * Follows the message stream of one chair and keeps a small model of the round: own hand, melds,
 * discards, open offer, birds and winner. A game message passes an exact size check and two gates
 * for half-finished sequences before its handler reads the raw bytes, compares them with the model
 * and updates it. Dice or a reconnect status reset the model, and a game end closes the round.
 * Order matters: a clock must precede an offer, an offer must precede this chair's own move, and a
 * reveal must be followed by birds or the game end. The first fault sticks.
 */
#pragma once
// An independent referee for what one chair's client receives: sizes and field
// ranges of every record, that no concealed tile of another chair arrives, and
// that the play the messages describe follows the rules (discards from the
// hand, claims that were offered, clocks before offers, real wins, zero-sum
// scores). It reads the bytes itself; it shares nothing with the encoders.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rules/Tiles.h"
#include "tests/rules/HandReference.h"

namespace mjtest {

class MessageChecker {
 public:
  // The chair indexes per-chair fields without a check, so it must be 0 to 3.
  explicit MessageChecker(int chair) : me_(chair) {}

  // Everything the chair receives, in order. Returns false at the first fault.
  bool Feed(uint16_t main, uint16_t sub, const std::vector<uint8_t>& d) {
    // Keeps the first fault as the reported one; later messages, judged against a broken model,
    // would only bury it.
    if (!error_.empty()) return false;
    if (main == 101) return Frame(sub, d);
    if (main != 100) return Fail("unexpected main " + std::to_string(main));
    auto it = kSizes.find(sub);
    if (it == kSizes.end()) return Fail("unknown sub " + std::to_string(sub));
    // An exact size lets the handlers read fixed offsets without length checks of their own.
    if (d.size() != it->second) return Fail("size of sub " + std::to_string(sub));
    // A seat link (a player dropped or back) may come at any moment.
    if (sub == 123) return Range(d[0] < 4 && d[1] <= 1, "seat link");
    if (reveal_pending_ && sub != 54 && sub != 2)
      return Fail("sub " + std::to_string(sub) + " between the reveal and the game end");
    // Set by sub 55 and cleared by an accepted offer, so only a clock may come between the two
    // tiles and the choice.
    if (replacement_pending_ && sub != 6 && sub != 50)
      return Fail("replacement tiles that were not followed by this chair's choice");
    switch (sub) {
      case 2: return GameEnd(d);
      case 6: return Clock(d);
      case 10: return true;
      // The && resets the model only for valid dice.
      case 41: return Range(d[0] >= 1 && d[0] <= 6 && d[1] >= 1 && d[1] <= 6, "dice") && NewRound();
      case 42: return Range(d[0] < 136 && d[1] < 136, "wall");
      case 43: return Hand(d);
      case 45: return Combos(d);
      case 47: return Range(d[0] < 4, "banker");
      case 48: return Reveal(d);
      case 49: return ActionType(d);
      case 50: return Offer(d);
      case 51: return Played(d);
      // The comma counts the bird only once its fields are valid; GameEnd compares the count with
      // its own record.
      case 54: return Range(d[0] < 136 && Face(d[1]), "bird") && (++birds_, true);
      case 55: return BackTiles(d);
      case 56: case 57: case 58: return true;
      case 65: return Discards(d);
      case 200: return Range(Get(d, 8) < 4, "chat sender");
      case 120: case 122: return true;  // the shuffle's commitment and reveal
      case 124: return AwaySummary(d);
    }
    return true;
  }

  const std::string& error() const { return error_; }
  int rounds() const { return rounds_; }
  int wins() const { return wins_; }

 private:
  static inline const std::map<uint16_t, size_t> kSizes = {
      {2, 168}, {6, 3},  {10, 8},  {41, 2},  {42, 2},  {43, 18}, {45, 196}, {47, 1},  {48, 220},
      {49, 8},  {50, 16}, {51, 2}, {54, 2},  {55, 2},  {56, 4},  {57, 12},  {58, 8},  {65, 436},
      {200, 76}, {120, 32}, {122, 160}, {123, 8}, {124, 196}};

  // What was played for this chair while away: a count, then entries of a kind 1-3 and a tile.
  bool AwaySummary(const std::vector<uint8_t>& d) {
    if (d[0] > 24) return Fail("away summary count");
    // Entry i starts at 4 + 8 * i, so the last one allowed, i = 23, starts at 188 and ends exactly
    // at byte 195.
    for (size_t i = 0; i < d[0]; ++i)
      if (d[4 + 8 * i] < 1 || d[4 + 8 * i] > 3 || !Face(d[5 + 8 * i]))
        return Fail("away summary entry");
    return true;
  }

  // Reads four bytes, lowest first. The top byte is widened to unsigned before the shift, so a
  // value of 128 or more does not land in the sign bit of an int.
  static uint32_t Get(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
  }
  // The high nibble is the suit, the low one the rank: 0x19 and 0x47 are tiles, 0x1A and 0x48 are
  // not.
  static bool Face(uint8_t t) {
    const int s = t >> 4, r = t & 15;
    return (s >= 1 && s <= 3 && r >= 1 && r <= 9) || (s == 4 && r >= 1 && r <= 7);
  }
  // Maps a tile to 0-33: 0x11 gives 0, 0x25 gives 13, 0x47 gives 33. Callers check Face first,
  // since a byte such as 0 would give a negative index.
  static int Kind(uint8_t t) { return (t >> 4) <= 3 ? ((t >> 4) - 1) * 9 + (t & 15) - 1 : 27 + (t & 15) - 1; }
  // Returns false so that a check can record its fault and leave in one statement.
  bool Fail(const std::string& why) {
    error_ = "chair " + std::to_string(me_) + ": " + why;
    return false;
  }
  bool Range(bool ok, const char* what) { return ok || Fail(std::string("range: ") + what); }

  bool Frame(uint16_t sub, const std::vector<uint8_t>& d) {
    if (sub == 100) {
      // Frame messages skip the size table, so the length must be tested before the bytes are
      // read.
      if (!Range(d.size() == 2 && (d[0] == 0 || d[0] == 100), "game status")) return false;
      if (d[0] == 100) NewRound();  // a reconnect: the table is rebuilt from here
      return true;
    }
    if (sub == 101) return Range(d.size() == 8, "scene");
    if (sub == 102) return Range(d.size() == 24, "score choices");
    return Fail("unexpected frame sub " + std::to_string(sub));
  }

  // Forgets what belongs to one deal; rounds_ and wins_ run on across deals. Returns true so it
  // can be chained after the dice check.
  bool NewRound() {
    in_round_ = true;
    hand_.clear();
    melds_.fill(0);
    offer_ = 0;
    may_discard_ = false;
    clock_since_offer_ = false;
    birds_ = 0;
    winner_ = -1;
    back_.clear();
    combos_.clear();
    discards_.clear();
    return true;
  }

  bool Clock(const std::vector<uint8_t>& d) {
    if (!Range(d[0] <= 4 && d[1] > 0, "clock")) return false;
    if (d[0] == 1 || d[0] == 2) {
      if (d[2] != me_) return Fail("a claim or replacement clock for another chair");
    } else if (!Range(d[2] < 4, "clock chair")) {
      return false;
    }
    // One clock covers one offer: Offer uses this up, and the next offer needs a new clock.
    clock_since_offer_ = true;
    return true;
  }

  bool Hand(const std::vector<uint8_t>& d) {
    for (int c = 0; c < 4; ++c) {
      if (d[c] > 14) return Fail("hand count");
      // A meld counts as three tiles even when it is a kong, so one kong and ten concealed tiles
      // still make 13.
      const int total = d[c] + 3 * melds_[c];
      if (in_round_ && total != 13 && total != 14) return Fail("hand size with melds");
    }
    hand_.assign(d.begin() + 4, d.begin() + 4 + d[me_]);
    for (uint8_t t : hand_)
      if (!Face(t)) return Fail("own hand tile");
    for (int i = 4 + d[me_]; i < 18; ++i)
      if (d[i] != 255) return Fail("tiles beyond the own count");
    // A size of 14, 11, 8, 5 or 2 means one tile to spare. That tile may stand unsorted at the
    // end, so with 14 tiles only the first 13 are compared.
    const bool drawn_last = hand_.size() % 3 == 2;
    for (size_t i = 1; i + (drawn_last ? 1 : 0) < hand_.size(); ++i)
      if (hand_[i - 1] > hand_[i]) return Fail("own hand not sorted");
    counts_ = {d[0], d[1], d[2], d[3]};
    return Conserved();
  }

  bool Combos(const std::vector<uint8_t>& d) {
    for (int c = 0; c < 4; ++c) {
      const int n = d[192 + c];
      if (n > 4) return Fail("meld count");
      melds_[c] = n;
      for (int j = 0; j < n; ++j) {
        // Four melds of 12 bytes per chair: type in four bytes, count at +4, tiles from +5. The
        // second meld of chair 2 starts at 2 * 48 + 12 = 108.
        const size_t at = static_cast<size_t>(c * 48 + j * 12);
        const uint32_t type = Get(d, at);
        const int count = d[at + 4];
        if (type < 1 || type > 7 || count != (type <= 4 ? 3 : 4)) return Fail("meld type/count");
        for (int i = 0; i < count; ++i) {
          const uint8_t t = d[at + 5 + i];
          // Another chair's concealed kong must arrive with zeros for its tiles; this chair's own
          // shows them.
          if (type == 6 && c != me_) {
            if (t != 0) return Fail("another chair's concealed kong shown");
          } else if (!Face(t)) {
            return Fail("meld tile");
          }
        }
      }
    }
    // The whole record is kept because Conserved counts the meld tiles again when the next hand
    // arrives.
    combos_ = d;
    return true;
  }

  bool Discards(const std::vector<uint8_t>& d) {
    int marks = 0;
    for (int c = 0; c < 4; ++c) {
      const int n = d[432 + c];
      if (n > 54) return Fail("discard count");
      for (int i = 0; i < 54; ++i) {
        const uint8_t t = d[c * 54 + i];
        // Rows are 54 tiles per chair, filled from the front: real tiles up to the count, 255
        // after it. The marks lie in a second block of the same shape from byte 216.
        if (i < n ? !Face(t) : t != 255) return Fail("discard row");
        marks += d[216 + c * 54 + i] != 0;
      }
    }
    if (marks > 1) return Fail("more than one marked discard");
    discards_ = d;
    return true;
  }

  // What this chair can see never holds a fifth tile of a kind. Checked when
  // the hand arrives: the server sends it last after every change.
  bool Conserved() {
    // The meld and discard records stay empty until they first arrive in a deal, hence the guards
    // before indexing. Hidden kongs carry zeros and are skipped by Face. A tile shown both in a
    // meld and in a discard row counts twice.
    std::array<int, 34> n{};
    for (uint8_t t : hand_) ++n[Kind(t)];
    if (!combos_.empty())
      for (int c = 0; c < 4; ++c)
        for (int j = 0; j < combos_[192 + c]; ++j)
          for (int i = 0; i < combos_[c * 48 + j * 12 + 4]; ++i) {
            const uint8_t t = combos_[c * 48 + j * 12 + 5 + i];
            if (Face(t)) ++n[Kind(t)];
          }
    if (!discards_.empty())
      for (int c = 0; c < 4; ++c)
        for (int i = 0; i < discards_[432 + c]; ++i) ++n[Kind(discards_[c * 54 + i])];
    for (int k = 0; k < 34; ++k)
      if (n[k] > 4) return Fail("a fifth tile of kind " + std::to_string(k));
    return true;
  }

  bool Offer(const std::vector<uint8_t>& d) {
    if (!clock_since_offer_) return Fail("an offer without a clock before it");
    clock_since_offer_ = false;
    offer_ = Get(d, 4);
    may_discard_ = d[0] != 0;
    if (d[12] > 4) return Fail("kong tile count");
    // Either of the bits 0x020 and 0x040 needs at least one kong tile listed.
    if ((offer_ & 0x060) && d[12] == 0) return Fail("a kong offer without tiles");
    if (offer_ & ~0x1FFu) return Fail("unknown action bits");
    if (offer_ == 0x080 && back_.size() != 2) return Fail("a replacement offer without the tiles");
    // Having been sent two replacement tiles, this chair must be offered exactly the choice
    // between them.
    if (replacement_pending_ && offer_ != 0x080) return Fail("replacement tiles for another chair");
    replacement_pending_ = false;
    if (may_discard_ && hand_.size() % 3 != 2) return Fail("may discard without a tile to spare");
    return true;
  }

  bool Played(const std::vector<uint8_t>& d) {
    if (d[0] >= 4 || !Face(d[1])) return Fail("played tile");
    // Other chairs' discards get only the range check, as their hands are unknown here.
    if (d[0] == me_) {
      if (!may_discard_) return Fail("discarded without being allowed");
      bool held = false;
      for (uint8_t t : hand_) held = held || t == d[1];
      if (!held) return Fail("discarded a tile not held");
      // The permission is spent, so a second discard fails until a new offer grants one. The hand
      // itself changes only with the next hand record.
      may_discard_ = false;
      offer_ = 0;
    }
    return true;
  }

  bool ActionType(const std::vector<uint8_t>& d) {
    const uint32_t a = Get(d, 4);
    // Exactly one bit may be set: 0x020 & 0x01F is 0 and passes, while 0x060 & 0x05F is 0x040 and
    // fails.
    if (d[0] >= 4 || a == 0 || (a & (a - 1)) != 0) return Fail("action type");
    if (d[0] == me_ && !(offer_ & a)) return Fail("performed an action that was not offered");
    // Remembered for Reveal and GameEnd, which treat a round without a winner as a draw.
    if (a == 0x100) winner_ = d[0];
    // Acting closes this chair's offer and its right to discard until the next offer.
    if (d[0] == me_) offer_ = 0, may_discard_ = false;
    return true;
  }

  bool BackTiles(const std::vector<uint8_t>& d) {
    if (!Face(d[0]) || !Face(d[1])) return Fail("replacement tiles");
    back_ = {d[0], d[1]};
    replacement_pending_ = true;
    return true;
  }

  bool Reveal(const std::vector<uint8_t>& d) {
    if (!in_round_) return Fail("a reveal outside a round");
    reveal_pending_ = true;
    // The revealed concealed tiles and the winner's meld count from the last meld record must
    // together form a win. In a draw there is no hand to prove.
    if (winner_ >= 0) {
      mjrules::Counts c{};
      const int n = d[216 + winner_];
      for (int i = 0; i < n; ++i) {
        if (!Face(d[winner_ * 14 + i])) return Fail("revealed tile");
        ++c[Kind(d[winner_ * 14 + i])];
      }
      if (!mjrules::reference::IsWinningHand(c, melds_[winner_])) return Fail("hu on a hand that does not win");
    }
    return true;
  }

  bool GameEnd(const std::vector<uint8_t>& d) {
    reveal_pending_ = false;
    in_round_ = false;
    int64_t sum = 0;
    std::array<int64_t, 4> s{};
    for (int c = 0; c < 4; ++c) {
      uint64_t v = 0;
      // Scores are signed 64-bit values, lowest byte first, so the loop starts at the highest. F8
      // followed by seven FF bytes reads as -8.
      for (int i = 7; i >= 0; --i) v = v << 8 | d[c * 8 + i];
      s[c] = static_cast<int64_t>(v);
      sum += s[c];
    }
    if (sum != 0) return Fail("scores do not sum to zero");
    if (d[62] > 14 || d[112] > 4) return Fail("game end counts");
    int bird_total = 0;
    for (int c = 0; c < 4; ++c) bird_total += static_cast<int>(Get(d, 132 + c * 4));
    if (bird_total != birds_) return Fail("birds in the record differ from the birds shown");
    // A winner must gain points and have at least one fan; without a winner all four scores must
    // be zero, not merely sum to zero.
    if (winner_ >= 0) {
      if (s[winner_] <= 0 || Get(d, 116 + winner_ * 4) < 1) return Fail("winner's score or fan");
      ++wins_;
    } else if (s != std::array<int64_t, 4>{}) {
      return Fail("a draw with scores");
    }
    // Reached only by a game end that passed the checks above, so rounds() counts accepted rounds.
    ++rounds_;
    return true;
  }

  int me_;
  std::string error_;
  bool in_round_ = false;
  bool reveal_pending_ = false;
  bool replacement_pending_ = false;
  std::vector<uint8_t> hand_, combos_, discards_, back_;
  // Meld counts from the last meld record, used for the hand size and the winning hand.
  std::array<int, 4> melds_{};
  std::array<int, 4> counts_{};
  uint32_t offer_ = 0;
  bool may_discard_ = false;
  bool clock_since_offer_ = false;
  int birds_ = 0;
  // The chair that won this round, or -1 while nobody has.
  int winner_ = -1;
  int rounds_ = 0;
  int wins_ = 0;
};

}  // namespace mjtest
