#include "server/game/Bot.h"

#include <algorithm>
#include <climits>

#include "server/game/Rules.h"

namespace mjserver::game::bot {
namespace {

// Honours, then terminals, are the first to go when everything else ties.
int Keepness(int kind) {
  if (IsHonourKind(kind)) return 0;
  const int r = RankOfKind(kind);
  return (r == 1 || r == 9) ? 1 : (r == 2 || r == 8) ? 2 : 3;
}

struct Choice {
  int shanten = INT_MAX;
  int improvers = -1;
};

// Shanten and improvers of the hand after discarding the best tile.
Choice BestAfterDiscard(Counts hand, int melds, const Counts& seen) {
  Choice best;
  PerKind after;
  ShantenWithoutEachTile(hand, melds, after);
  for (int k = 0; k < kKinds; ++k)
    if (hand[k] > 0) best.shanten = std::min<int>(best.shanten, after[k]);
  for (int k = 0; k < kKinds; ++k) {
    if (hand[k] == 0 || after[k] != best.shanten) continue;
    --hand[k];
    best.improvers = std::max(best.improvers, Improvers(hand, melds, seen));
    ++hand[k];
  }
  return best;
}

int Unseen(const Counts& seen, int kind) {
  return std::max(0, 4 - static_cast<int>(seen[kind]));
}

// Calls each(kind, unseen) for every kind that would bring the hand closer to
// winning and still has unseen copies.
template <typename Each>
void ForEachImprover(const Counts& hand, int melds, const Counts& seen, Each each) {
  const int base = Shanten(hand, melds);
  PerKind with;
  ShantenWithEachTile(hand, melds, with);
  for (int k = 0; k < kKinds; ++k) {
    const int left = Unseen(seen, k);
    if (left > 0 && hand[k] < 4 && with[k] < base) each(k, left);
  }
}

// The expert's count of a ready hand's winning tiles still unseen: honours count
// double and terminals half again, as everyone lets those go first.
int WaitValue(const Counts& hand, int melds, const Counts& seen) {
  int n = 0;
  ForEachImprover(hand, melds, seen, [&](int k, int left) {
    const int keep = Keepness(k);
    n += left * (keep == 0 ? 4 : keep == 1 ? 3 : 2);
  });
  return n;
}

// A tile that makes a pung of a pair comes from any chair's discard, not only from
// the wall: the expert counts it twice.
int Reach(const Counts& hand, int kind) {
  return hand[kind] >= 2 ? 2 : 1;
}

// The expert's improvers: unseen tiles that lower the shanten, by their reach.
int ReachableImprovers(const Counts& hand, int melds, const Counts& seen) {
  int n = 0;
  ForEachImprover(hand, melds, seen, [&](int k, int left) { n += left * Reach(hand, k); });
  return n;
}

// The expert's look two tiles ahead: for every unseen improving tile (weighted by
// how many remain and their reach), the improvers the hand then keeps after its
// best discard.
int SecondStep(const Counts& hand, int melds, const Counts& seen) {
  if (Shanten(hand, melds) <= 0) return 0;
  int total = 0;
  ForEachImprover(hand, melds, seen, [&](int k, int left) {
    Counts h = hand;
    ++h[k];
    Counts s = seen;
    s[k] = static_cast<uint8_t>(std::min(4, s[k] + 1));
    total += left * Reach(hand, k) * std::max(0, BestAfterDiscard(h, melds, s).improvers);
  });
  return total;
}

// A claim the hand takes: intermediate when it is no worse after it, the expert
// when it gets closer (a claim that only keeps the distance costs the hand's
// flexibility; the strength benchmark shows it), or, on the next chair's discard,
// when it keeps the distance with no fewer improvers: that claim skips two
// opponents' draws.
bool ClaimHelps(const View& v, const Choice& after, Strength s, bool skips_two = false) {
  const int before = Shanten(v.hand, v.melds);
  if (after.shanten > before) return false;
  if (s != Strength::kExpert || after.shanten < before) return true;
  return skips_two && after.improvers >= Improvers(v.hand, v.melds, v.seen);
}

// About one offer in three goes by a beginner.
bool MissesClaim(const View& v, Strength s) {
  return s == Strength::kBeginner && v.roll % 3 == 0;
}

}  // namespace

std::optional<Strength> StrengthFromName(std::string_view name) {
  if (name == "初级") return Strength::kBeginner;
  if (name == "中级") return Strength::kIntermediate;
  if (name == "高级") return Strength::kExpert;
  return std::nullopt;
}

const char* StrengthName(Strength s) {
  switch (s) {
    case Strength::kBeginner:
      return "初级";
    case Strength::kIntermediate:
      return "中级";
    case Strength::kExpert:
      return "高级";
    case Strength::kReference:
      break;
  }
  return "reference";
}

int BestDiscardShanten(const Counts& hand, int melds) {
  PerKind after;
  ShantenWithoutEachTile(hand, melds, after);
  int best = INT_MAX;
  for (int k = 0; k < kKinds; ++k)
    if (hand[k] > 0) best = std::min<int>(best, after[k]);
  return best;
}

int Improvers(const Counts& hand, int melds, const Counts& seen) {
  int n = 0;
  ForEachImprover(hand, melds, seen, [&](int, int left) { n += left; });
  return n;
}

int Danger(const View& v, int kind) {
  if (kind < 0 || kind >= kKinds) return 0;
  const auto u = [&](int k) { return Unseen(v.seen, k); };
  int total = 0;
  for (int o = 0; o < 4; ++o) {
    if (o == v.me) continue;
    // Three melds down leave four concealed tiles: close to winning. Two, late in
    // the wall, are a threat too.
    const int threat = v.open_melds[o] >= 3                         ? 2
                       : (v.open_melds[o] == 2 && v.wall_left < 40) ? 1
                                                                    : 0;
    if (threat == 0) continue;
    int w = 3 * u(kind);  // a single or a pair of it waiting
    if (!IsHonourKind(kind)) {
      const int r = RankOfKind(kind);
      if (r >= 3) w += u(kind - 2) * u(kind - 1);
      if (r >= 2 && r <= 8) w += u(kind - 1) * u(kind + 1);
      if (r <= 7) w += u(kind + 1) * u(kind + 2);
    }
    if (v.discarded[o][kind] > 0) w /= 2;  // let go once already
    total += w * threat;
  }
  return total;
}

uint8_t ChooseDiscard(const View& v, Strength s) {
  Counts h = v.hand;
  PerKind shanten;
  ShantenWithoutEachTile(h, v.melds, shanten);
  int best_s = INT_MAX;
  for (int k = 0; k < kKinds; ++k)
    if (h[k] > 0 && shanten[k] < best_s) best_s = shanten[k];
  if (best_s == INT_MAX) return kNoTile;

  if (s == Strength::kReference || s == Strength::kBeginner) {
    int tied[kKinds], n = 0, best_keep = INT_MAX;
    for (int k = 0; k < kKinds; ++k) {
      if (h[k] == 0 || shanten[k] != best_s) continue;
      tied[n++] = k;
      best_keep = std::min(best_keep, Keepness(k));
    }
    if (s == Strength::kBeginner) return CodeOf(tied[v.roll % n]);
    for (int i = 0; i < n; ++i)
      if (Keepness(tied[i]) == best_keep) return CodeOf(tied[i]);
  }

  if (s == Strength::kExpert) {
    // Two or more tiles from winning after the discard, and someone looks close:
    // of the discards that keep the hand as close, the safest goes. (Breaking the
    // hand for a safer tile lost more than it saved in the strength benchmark.)
    bool threatened = false;
    for (int o = 0; o < 4; ++o) threatened = threatened || (o != v.me && v.open_melds[o] >= 3);
    if (threatened && best_s >= 1) {
      int best_kind = -1, best_danger = INT_MAX, best_imp = -1;
      for (int k = 0; k < kKinds; ++k) {
        if (h[k] == 0 || shanten[k] != best_s) continue;
        const int d = Danger(v, k);
        if (d > best_danger) continue;
        --h[k];
        const int imp = Improvers(h, v.melds, v.seen);
        ++h[k];
        if (d < best_danger || imp > best_imp) {
          best_kind = k;
          best_danger = d;
          best_imp = imp;
        }
      }
      return CodeOf(best_kind);
    }
  }

  int best_kind = -1, best_imp = -1, best_second = -1, best_danger = INT_MAX, best_keep = INT_MAX;
  for (int k = 0; k < kKinds; ++k) {
    if (h[k] == 0 || shanten[k] != best_s) continue;
    --h[k];
    const bool expert = s == Strength::kExpert;
    // The expert ranks by the look two tiles ahead first, then by reach; ready, by
    // its waits.
    const int imp = !expert       ? Improvers(h, v.melds, v.seen)
                    : best_s == 0 ? WaitValue(h, v.melds, v.seen)
                                  : SecondStep(h, v.melds, v.seen);
    const int second = expert && best_s > 0 ? ReachableImprovers(h, v.melds, v.seen) : 0;
    ++h[k];
    const int danger = expert ? Danger(v, k) : 0;
    const int keep = Keepness(k);
    bool better = imp > best_imp;
    if (imp == best_imp) {
      if (second != best_second)
        better = second > best_second;
      else if (danger != best_danger)
        better = danger < best_danger;
      else
        better = keep < best_keep;
    }
    if (better) {
      best_kind = k;
      best_imp = imp;
      best_second = second;
      best_danger = danger;
      best_keep = keep;
    }
  }
  return best_kind < 0 ? kNoTile : CodeOf(best_kind);
}

bool WantsKong(const View& v, int kind, bool concealed, Strength) {
  const int before = BestDiscardShanten(v.hand, v.melds);
  Counts h = v.hand;
  h[kind] -= concealed ? 4 : 1;
  const int after = Shanten(h, concealed ? v.melds + 1 : v.melds);
  return after <= before;
}

bool WantsPeng(const View& v, int kind, Strength s) {
  if (v.hand[kind] < 2 || MissesClaim(v, s)) return false;
  Counts h = v.hand;
  h[kind] -= 2;
  if (s != Strength::kExpert) return BestDiscardShanten(h, v.melds + 1) <= Shanten(v.hand, v.melds);
  const bool skips_two = v.from >= 0 && v.from == ((v.me + 1) & 3);
  return ClaimHelps(v, BestAfterDiscard(h, v.melds + 1, v.seen), s, skips_two);
}

bool WantsKongOnDiscard(const View& v, int kind, Strength) {
  if (v.hand[kind] < 3) return false;
  const int before = Shanten(v.hand, v.melds);
  Counts h = v.hand;
  h[kind] -= 3;
  return Shanten(h, v.melds + 1) <= before;
}

uint32_t ChooseChi(const View& v, int kind, uint32_t offered, Strength s) {
  if (MissesClaim(v, s)) return 0;
  uint32_t best_bit = 0;
  Choice best;
  for (int variant = 0; variant < 3; ++variant) {
    const uint32_t bit = 1u << variant;
    if (!(offered & bit)) continue;
    const int low = kind - variant;  // the run starts here
    if (low < 0 || IsHonourKind(low) || SuitOfKind(low) != SuitOfKind(kind) || RankOfKind(low) > 7)
      continue;
    Counts h = v.hand;
    bool ok = true;
    for (int d = 0; d < 3; ++d) {
      if (low + d == kind) continue;
      if (h[low + d] == 0)
        ok = false;
      else
        --h[low + d];
    }
    if (!ok) continue;
    const Choice c = BestAfterDiscard(h, v.melds + 1, v.seen);
    if (!ClaimHelps(v, c, s)) continue;
    if (c.shanten < best.shanten || (c.shanten == best.shanten && c.improvers > best.improvers)) {
      best = c;
      best_bit = bit;
    }
  }
  return best_bit;
}

int ChooseReplacement(const View& v, uint8_t first, uint8_t second, Strength) {
  Choice c[2];
  const uint8_t tiles[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    if (!IsTileCode(tiles[i])) continue;
    Counts h = v.hand;
    if (++h[KindOf(tiles[i])] > 4) continue;
    if (IsWinningHand(h, v.melds)) return i;
    c[i] = BestAfterDiscard(h, v.melds, v.seen);
  }
  if (c[1].shanten < c[0].shanten ||
      (c[1].shanten == c[0].shanten && c[1].improvers > c[0].improvers))
    return 1;
  return 0;
}

}  // namespace mjserver::game::bot
