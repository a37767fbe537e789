/*
 * Follows a round from its revealed seeds and works out what the hands held after each message.
 * Build calls Run, which rebuilds and deals the wall and plays the messages over it: wall messages
 * draw tiles into a waiting list, hand messages give them out, discards and melds take them away.
 * The own hand is read from the hand records instead. Run reports through Outcome how well all
 * this agreed, and Build repeats it with other choices where the messages leave one open.
 * HandsAfter reads the stored result.
 */
#include "Classes/table/ReplayFaceUp.h"

#include <algorithm>

#include "Classes/table/TableRecords.h"
#include "rules/FairShuffle.h"

namespace {

using Tiles = std::vector<std::uint8_t>;

// Removes one copy only. False means the followed hand cannot have made this move, which the
// callers treat as having lost track.
bool Take(Tiles& hand, std::uint8_t tile) {
  auto it = std::find(hand.begin(), hand.end(), tile);
  if (it == hand.end()) return false;
  hand.erase(it);
  return true;
}

int CountOf(const Tiles& t, std::uint8_t tile) {
  return static_cast<int>(std::count(t.begin(), t.end(), tile));
}

// The own hand of a hand record (sub 43).
Tiles OwnTiles(const std::vector<std::uint8_t>& b, int own) {
  // The record has the four hand sizes in bytes 0 to 3 and the own tiles from byte 4, 18 bytes in
  // all; the callers check that size first.
  Tiles t;
  const int n = std::min<int>(b[own], kMaxHandTiles);
  for (int i = 0; i < n; ++i) t.push_back(b[4 + i]);
  return t;
}

struct Meld {
  std::uint32_t type = 0;
  std::uint8_t tiles[4] = {};
  std::uint8_t count = 0;
};

Meld MeldAt(const std::vector<std::uint8_t>& b, int chair, int j) {
  // Each chair has 48 bytes, four melds of 12: the type in 4 bytes, low byte first, then the count
  // and the tiles. Chair 2's meld 1 starts at 108, with its count at 112 and its tiles at 113 to
  // 116.
  const std::size_t off = static_cast<std::size_t>(chair) * 48 + static_cast<std::size_t>(j) * 12;
  Meld m;
  m.type =
      b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<std::uint32_t>(b[off + 3]) << 24;
  m.count = std::min<std::uint8_t>(b[off + 4], 4);
  for (int k = 0; k < 4; ++k) m.tiles[k] = b[off + 5 + k];
  return m;
}

// Takes out of the hand the tiles a new meld (or a peng grown to a kong) came from.
bool TakeMeld(Tiles& hand, const Meld& m, bool grown, std::uint8_t claimed) {
  // Only the fourth tile leaves the hand, as the other three were taken out with the peng. The
  // last place names the kind when the first one is 0.
  if (grown) return Take(hand, m.tiles[0] != 0 ? m.tiles[0] : m.tiles[3]);
  if (m.type == MELD_KONG_CONCEALED) {
    if (m.tiles[0] != 0) {
      for (int k = 0; k < 4; ++k)
        if (!Take(hand, m.tiles[0])) return false;
      return true;
    }
    // Shown face down to the others: the kind the hand holds four of.
    for (std::uint8_t t : hand) {
      if (CountOf(hand, t) == 4) {
        const std::uint8_t kind = t;
        // The hand shrinks under the loop here, so it must return right after and not step on.
        for (int k = 0; k < 4; ++k) Take(hand, kind);
        return true;
      }
    }
    return false;
  }
  // One tile of the meld is the discard and never was in this hand, so it is passed over once. A
  // chow of 3, 4, 5 on a claimed 4 takes 3 and 5; a peng takes two. A meld without the claimed
  // tile is a failure.
  bool claimed_left = true;
  for (int k = 0; k < m.count; ++k) {
    if (claimed_left && m.tiles[k] == claimed) {
      claimed_left = false;
      continue;
    }
    if (!Take(hand, m.tiles[k])) return false;
  }
  return !claimed_left;
}

}  // namespace

bool ReplayFaceUp::Build(const ReplayRound& round) {
  valid_ = false;
  known_.clear();
  hands_.clear();
  if (!round.reveal || round.own_chair < 0 || round.own_chair > 3) return false;
  // Which of two replacement tiles another player kept, the messages do not say: try the
  // choices until one follows the whole round to the hands it shows.
  Outcome first;
  if (!Run(round, 0, &first)) return false;
  if (!first.whole) {
    // Each bit of the mask settles one open choice, so 2 choices give masks 1 to 3 after the 0
    // already tried. The cap of 6 keeps this to 64 runs at most.
    const unsigned tries = 1u << std::min(first.unsure, 6);
    for (unsigned mask = 1; mask < tries; ++mask) {
      Outcome o;
      if (Run(round, mask, &o) && o.whole) {
        valid_ = true;
        return true;
      }
    }
    // Run overwrites known_ and hands_ each time, so they now hold the last mask tried and have to
    // be filled again.
    Run(round, 0, &first);  // none did: the first, as far as it goes
  }
  valid_ = true;
  return true;
}

bool ReplayFaceUp::Run(const ReplayRound& round, unsigned mask, Outcome* outcome) {
  const std::size_t n = round.messages.size();
  known_.assign(n, false);
  hands_.assign(n, Hands{});
  *outcome = Outcome{};
  const int own = round.own_chair;
  mjrules::FairBytes seed;
  mjrules::FairValues values;
  std::copy(round.reveal->server_seed.begin(), round.reveal->server_seed.end(), seed.begin());
  for (std::size_t c = 0; c < 4; ++c)
    std::copy(round.reveal->values[c].begin(), round.reveal->values[c].end(), values[c].begin());
  const mjrules::FairWall wall = mjrules::BuildFairWall(seed, values);

  int banker = -1;
  bool dealt = false, fits = false, broken = false;
  mjrules::WallDraws w;
  Hands h;
  // pending holds the tiles drawn from the wall whose owner is not known yet; the next hand record
  // settles that.
  Tiles own_hand, pending;
  std::vector<std::uint8_t> melds(CMD_S_ComboMah::kSize, 0);
  std::uint8_t claimed = 0;

  // Follows the wall to the ends a wall message gives; false when no draw gets there.
  auto sync = [&](std::size_t i, std::uint8_t begin, std::uint8_t end) {
    // Each pass draws at most one tile, so the guard ends the search when the ends asked for are
    // never met.
    for (int guard = 0; guard < 2 * mjrules::kWallPlaces; ++guard) {
      if (w.Begin() == begin && w.End() == end) return true;
      // The front is brought into line first; only then are tiles drawn from the back, so the
      // order in pending follows from the ends alone.
      if (w.Begin() != begin) {
        if (w.Remaining() == 0) return false;
        pending.push_back(w.DrawFront());
        continue;
      }
      if (w.CanPutBack() && pending.size() >= 2) {
        // One of the two replacement tiles went back: the one not kept.
        mjrules::WallDraws t = w;
        t.PutBack(pending.back());
        if (t.Begin() == begin && t.End() == end) {
          const std::uint8_t first = pending[pending.size() - 2], second = pending.back();
          // Unless something below speaks against it, the second tile goes back and the first is
          // kept.
          std::uint8_t back = second;
          // The next hand record shows who drew: if the own hand grew, it was the own player,
          // otherwise somebody else.
          for (std::size_t k = i + 1; k < round.messages.size(); ++k) {
            const ReplayRound::Message& m = round.messages[k];
            if (m.main != 100 || m.sub != SUB_S_HAND_MAH || m.bytes.size() != 18) continue;
            const Tiles next = OwnTiles(m.bytes, own);
            if (next.size() > own_hand.size()) {
              // The player's own choice: the tile the own hand gained.
              if (CountOf(next, second) > CountOf(own_hand, second) &&
                  CountOf(next, first) == CountOf(own_hand, first))
                back = first;
            } else if (first != second) {
              // Somebody else's: tried as keeping the second where the mask says so.
              if ((mask >> std::min(outcome->unsure, 31)) & 1u) back = first;
              // Counts the open choices and so numbers their bits: mask 5 puts the first tile back
              // in choices 0 and 2 and the second in choice 1. Two equal tiles leave nothing to
              // choose and use no bit.
              ++outcome->unsure;
            }
            break;
          }
          w.PutBack(back);
          // The tile put back leaves the list: the last entry if it was the second, else the one
          // before it. The kept tile waits for the hand record.
          pending.erase(pending.end() - (back == second ? 1 : 2));
          return true;
        }
      }
      if (w.Remaining() == 0) return false;
      pending.push_back(w.DrawBack());
    }
    return false;
  };

  for (std::size_t i = 0; i < n && !broken; ++i) {
    const ReplayRound::Message& m = round.messages[i];
    const std::vector<std::uint8_t>& b = m.bytes;
    if (m.main == 100) {
      switch (m.sub) {
        case SUB_S_GAME_START:
          dealt = false;
          banker = -1;
          pending.clear();
          std::fill(melds.begin(), melds.end(), std::uint8_t{0});
          break;
        case SUB_S_BANKER:
          if (b.size() == 1 && b[0] < 4) banker = b[0];
          break;
        case SUB_S_WALL_MAH:
          if (b.size() != 2) break;
          if (!dealt) {
            // The deal depends on the banker, so a wall message that comes before a valid banker
            // cannot be followed.
            if (banker < 0) {
              broken = true;
              break;
            }
            mjrules::FairDeal deal = mjrules::DealFairWall(wall, banker);
            for (int c = 0; c < 4; ++c) h[c] = deal.hands[c];
            w = deal.rest;
            dealt = true;
            // The seeds belong to this round only if its first wall is theirs.
            if (w.Begin() != b[0] || w.End() != b[1]) return false;
            fits = true;
          }
          broken = !sync(i, b[0], b[1]);
          break;
        case SUB_S_HAND_MAH:
          if (b.size() != 18 || !dealt) break;
          own_hand = OwnTiles(b, own);
          for (int c = 0; c < 4 && !broken; ++c) {
            if (c == own) continue;
            // A chair whose hand is shorter than its reported size gets the waiting tiles in the
            // order drawn: with 13 followed and 14 reported it takes one.
            while (h[c].size() < b[c] && !pending.empty()) {
              h[c].push_back(pending.front());
              pending.erase(pending.begin());
            }
            // Too many tiles is as wrong as too few: either way the following has lost the round.
            broken = h[c].size() != b[c];
          }
          // Tiles still waiting are dropped, because the own hand comes from the record and needs
          // none of them.
          pending.clear();
          break;
        case SUB_S_PLAYING_MAH:
          if (b.size() != 2 || b[0] > 3 || !dealt) break;
          // Kept for the own discards too, since another chair may claim them.
          claimed = b[1];
          if (b[0] != own) broken = !Take(h[b[0]], b[1]);
          break;
        case SUB_S_COMBO_MAH:
          if (b.size() != CMD_S_ComboMah::kSize || !dealt) break;
          for (int c = 0; c < 4 && !broken; ++c) {
            if (c == own) continue;
            // The number of melds of chair c is at 192 + c, behind the four blocks of 48.
            const int now = std::min<int>(b[192 + c], 4), before = std::min<int>(melds[192 + c], 4);
            for (int j = 0; j < now && !broken; ++j) {
              const Meld nm = MeldAt(b, c, j), om = MeldAt(melds, c, j);
              // A meld of the same type in the same place was there before, and its tiles have
              // already left the hand.
              if (j < before && nm.type == om.type) continue;
              const bool grown = j < before && om.type == MELD_PENG && nm.type == MELD_KONG_ADDED;
              broken = !TakeMeld(h[c], nm, grown, claimed);
            }
          }
          // The next record is compared with this one; without it the same melds would be taken
          // out twice.
          melds = b;
          break;
        case SUB_S_MING_MAH:
          if (b.size() != CMD_S_MingMah::kSize) break;
          for (int c = 0; c < 4; ++c) {
            // Chair c shows its tiles from c * 14, with their number at 216 + c; a number above 14
            // cannot be a hand and is passed over.
            if (c == own || b[216 + c] > 14) continue;
            // What was followed must be what is shown (a winner's shown hand has one more).
            Tiles shown(b.begin() + c * 14, b.begin() + c * 14 + b[216 + c]), told = h[c];
            std::sort(shown.begin(), shown.end());
            std::sort(told.begin(), told.end());
            // Both sides are sorted because includes needs that, and it counts duplicates. With 13
            // tiles followed, 14 shown are accepted if they contain all 13. A difference does not
            // stop the run, it only makes Build try other choices.
            if (!std::includes(shown.begin(), shown.end(), told.begin(), told.end()) ||
                shown.size() > told.size() + 1)
              outcome->mismatch = true;
            // From here on the shown hand counts, whatever was followed.
            h[c].assign(b.begin() + c * 14, b.begin() + c * 14 + std::min<int>(b[216 + c], 14));
          }
          break;
        default:
          break;
      }
    }
    // Stored after the message has taken effect. The message that breaks the run and those after
    // it stay unknown, as do those before the deal.
    if (dealt && !broken) {
      known_[i] = true;
      hands_[i] = h;
      hands_[i][own] = own_hand;
      for (Tiles& t : hands_[i]) std::sort(t.begin(), t.end());
    }
  }
  outcome->whole = fits && !broken && !outcome->mismatch;
  // True as soon as the first wall matched the seeds, even if the round was lost later; the hands
  // up to that point can still be used.
  return fits;
}

bool ReplayFaceUp::HandsAfter(std::size_t index, Hands* out) const {
  // On false the caller's hands are left untouched.
  if (!valid_ || index >= known_.size() || !known_[index]) return false;
  *out = hands_[index];
  return true;
}
