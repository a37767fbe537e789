#include "Classes/table/WallCheck.h"

#include <sodium.h>

namespace {

using mjrules::Counts;

constexpr std::size_t kMaxSeen = 4096;  // a round has a few hundred wall and hand records

std::uint64_t Bit(std::uint8_t code) {
  return std::uint64_t{1} << mjrules::KindOf(code);
}

}  // namespace

mjrules::FairBytes WallCheck::OnCommit(const mjext::ShuffleCommit& commit) {
  commit_ = commit;
  value_ = has_next_value_ ? next_value_ : mjrules::FairRandom();
  has_next_value_ = false;
  outcome_ = Outcome::kPending;
  reason_.clear();
  banker_ = me_ = -1;
  seen_.clear();
  return value_;
}

void WallCheck::OnBanker(int chair) {
  if (outcome_ == Outcome::kPending && chair >= 0 && chair < 4) banker_ = chair;
}

void WallCheck::OnWall(std::uint8_t begin, std::uint8_t end) {
  if (outcome_ != Outcome::kPending || seen_.size() >= kMaxSeen) return;
  seen_.push_back(Seen{Kind::kWall, begin, end});
}

void WallCheck::OnOwnHand(int me, std::span<const std::uint8_t> tiles) {
  if (outcome_ != Outcome::kPending || seen_.size() >= kMaxSeen || me < 0 || me > 3) return;
  if (me_ >= 0 && me != me_) return;  // the first hand after the commitment names the chair
  me_ = me;
  Seen s{Kind::kHand};
  for (std::uint8_t t : tiles) {
    if (!mjrules::IsTileCode(t)) {
      s.valid = false;
      continue;
    }
    ++s.hand[mjrules::KindOf(t)];
    ++s.count;
  }
  seen_.push_back(s);
}

void WallCheck::OnBackTiles(std::uint8_t first, std::uint8_t second) {
  if (outcome_ != Outcome::kPending || seen_.size() >= kMaxSeen) return;
  seen_.push_back(Seen{Kind::kBack, first, second});
}

void WallCheck::OnBird(std::uint8_t place, std::uint8_t tile) {
  if (outcome_ != Outcome::kPending || seen_.size() >= kMaxSeen) return;
  seen_.push_back(Seen{Kind::kBird, place, tile});
}

WallCheck::Outcome WallCheck::OnReveal(const mjext::ShuffleReveal& reveal) {
  if (outcome_ != Outcome::kPending) return outcome_;
  // Never seated with a hand this round (a watcher, or back mid-round): nothing to check.
  if (me_ < 0) {
    outcome_ = Outcome::kNone;
  } else {
    outcome_ = Check(reveal) ? Outcome::kVerified : Outcome::kFailed;
  }
  seen_.clear();
  return outcome_;
}

bool WallCheck::Fail(const char* why) {
  reason_ = why;
  return false;
}

// Replays the round's wall: each wall record is explained by the draws that lead to it,
// each tile seen is held against what the rebuilt wall can have at its place.
bool WallCheck::Check(const mjext::ShuffleReveal& reveal) {
  if (!mjrules::CheckShuffleCommitment(commit_.commitment, reveal.server_seed))
    return Fail("the seed does not match its commitment");
  if (sodium_memcmp(reveal.values[me_].data(), value_.data(), value_.size()) != 0)
    return Fail("the own value was not used");
  if (banker_ < 0) return Fail("no banker was named");
  if (seen_.size() >= kMaxSeen) return Fail("too many records to check");
  const mjrules::FairWall wall = mjrules::BuildFairWall(reveal.server_seed, reveal.values);
  const mjrules::FairDeal deal = mjrules::DealFairWall(wall, banker_);
  // The kinds a place may hold: one, until a replacement chosen by another player leaves
  // either of its two tiles there.
  std::array<std::uint64_t, mjrules::kWallPlaces> may{};
  for (int p = 0; p < mjrules::kWallPlaces; ++p) may[p] = Bit(wall.places[p]);
  mjrules::WallDraws sim = deal.rest;

  bool dealt = false;
  Counts last{};
  int last_count = 0;
  int drawn_place = -1;    // a single draw not yet found in the own hand
  int pair[2] = {-1, -1};  // the two places of a replacement choice
  bool offered = false;    // ... shown to this player
  std::uint8_t offer[2] = {};
  int chosen_place = -1;  // where the tile this player did not choose went back

  for (const Seen& s : seen_) {
    switch (s.kind) {
      case Kind::kWall: {
        auto same = [&](const mjrules::WallDraws& w) { return w.Begin() == s.a && w.End() == s.b; };
        if (same(sim)) break;  // sent again, nothing drawn
        int p1 = -1, p2 = -1;
        mjrules::WallDraws t = sim;
        t.DrawFront(&p1);
        if (same(t)) {
          sim = t, drawn_place = p1, pair[0] = pair[1] = -1;
          break;
        }
        t = sim;
        t.DrawBack(&p1);
        if (same(t)) {
          sim = t, drawn_place = p1, pair[0] = pair[1] = -1;
          break;
        }
        t.DrawBack(&p2);
        if (same(t)) {
          sim = t, drawn_place = -1, pair[0] = p1, pair[1] = p2, offered = false;
          break;
        }
        if (pair[1] >= 0 && sim.CanPutBack()) {
          t = sim;
          t.PutBack(mjrules::kNoTile);
          if (same(t)) {
            sim = t;
            if (offered)
              chosen_place = pair[1];
            else
              may[pair[1]] |= may[pair[0]];
            pair[0] = pair[1] = -1;
            break;
          }
        }
        return Fail("the wall changed in a way no draw explains");
      }
      case Kind::kHand: {
        if (!s.valid) return Fail("the hand holds a code that is no tile");
        if (!dealt) {
          Counts want{};
          for (std::uint8_t t : deal.hands[me_]) ++want[mjrules::KindOf(t)];
          if (want != s.hand) return Fail("the dealt tiles are not the wall's");
          dealt = true;
        } else if (s.count == last_count + 1) {
          int added = -1;
          for (int k = 0; k < mjrules::kKinds; ++k) {
            if (s.hand[k] == last[k] + 1)
              added = added == -1 ? k : -2;
            else if (s.hand[k] != last[k])
              added = -2;
          }
          const std::uint64_t bit = added >= 0 ? std::uint64_t{1} << added : 0;
          if (chosen_place >= 0) {
            const std::uint64_t a = Bit(offer[0]), b = Bit(offer[1]);
            if (bit != a && bit != b) return Fail("the replacement kept is not one offered");
            may[chosen_place] = bit == a ? b : a;
            chosen_place = -1;
          } else if (drawn_place >= 0) {
            if ((may[drawn_place] & bit) == 0) return Fail("a drawn tile is not the wall's");
          }
          drawn_place = -1;
        } else if (s.count != last_count || s.hand != last) {
          drawn_place = -1;
        }
        last = s.hand;
        last_count = s.count;
        break;
      }
      case Kind::kBack:
        if (pair[1] < 0) return Fail("replacement tiles offered without a draw from the end");
        if (!mjrules::IsTileCode(s.a) || !mjrules::IsTileCode(s.b) ||
            (may[pair[0]] & Bit(s.a)) == 0 || (may[pair[1]] & Bit(s.b)) == 0)
          return Fail("a replacement tile offered is not the wall's");
        offered = true;
        offer[0] = s.a, offer[1] = s.b;
        break;
      case Kind::kBird:
        if (s.a >= mjrules::kWallPlaces || !mjrules::IsTileCode(s.b) || !sim.Present(s.a) ||
            (may[s.a] & Bit(s.b)) == 0)
          return Fail("a bird is not the wall's");
        break;
    }
  }
  return true;
}
