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

}  // namespace

int BestDiscardShanten(const Counts& hand, int melds) {
  PerKind after;
  ShantenWithoutEachTile(hand, melds, after);
  int best = INT_MAX;
  for (int k = 0; k < kKinds; ++k)
    if (hand[k] > 0) best = std::min<int>(best, after[k]);
  return best;
}

int Improvers(const Counts& hand, int melds, const Counts& seen) {
  const int base = Shanten(hand, melds);
  PerKind with;
  ShantenWithEachTile(hand, melds, with);
  int n = 0;
  for (int k = 0; k < kKinds; ++k) {
    const int left = 4 - seen[k];
    if (left > 0 && hand[k] < 4 && with[k] < base) n += left;
  }
  return n;
}

uint8_t ChooseDiscard(const View& v) {
  Counts h = v.hand;
  int best_kind = -1, best_s = INT_MAX, best_imp = -1, best_keep = INT_MAX;
  PerKind shanten;
  ShantenWithoutEachTile(h, v.melds, shanten);
  for (int k = 0; k < kKinds; ++k)
    if (h[k] > 0 && shanten[k] < best_s) best_s = shanten[k];
  for (int k = 0; k < kKinds; ++k) {
    if (h[k] == 0 || shanten[k] != best_s) continue;
    --h[k];
    const int imp = Improvers(h, v.melds, v.seen);
    ++h[k];
    const int keep = Keepness(k);
    if (imp > best_imp || (imp == best_imp && keep < best_keep)) {
      best_kind = k;
      best_imp = imp;
      best_keep = keep;
    }
  }
  return best_kind < 0 ? kNoTile : CodeOf(best_kind);
}

bool WantsKong(const View& v, int kind, bool concealed) {
  const int before = BestDiscardShanten(v.hand, v.melds);
  Counts h = v.hand;
  h[kind] -= concealed ? 4 : 1;
  const int after = Shanten(h, concealed ? v.melds + 1 : v.melds);
  return after <= before;
}

bool WantsPeng(const View& v, int kind) {
  if (v.hand[kind] < 2) return false;
  const int before = Shanten(v.hand, v.melds);
  Counts h = v.hand;
  h[kind] -= 2;
  return BestDiscardShanten(h, v.melds + 1) <= before;
}

bool WantsKongOnDiscard(const View& v, int kind) {
  if (v.hand[kind] < 3) return false;
  const int before = Shanten(v.hand, v.melds);
  Counts h = v.hand;
  h[kind] -= 3;
  return Shanten(h, v.melds + 1) <= before;
}

uint32_t ChooseChi(const View& v, int kind, uint32_t offered) {
  const int before = Shanten(v.hand, v.melds);
  uint32_t best_bit = 0;
  Choice best;
  for (int variant = 0; variant < 3; ++variant) {
    const uint32_t bit = 1u << variant;
    if (!(offered & bit)) continue;
    const int low = kind - variant;  // the run starts here
    if (low < 0 || IsHonourKind(low) || SuitOfKind(low) != SuitOfKind(kind) ||
        RankOfKind(low) > 7)
      continue;
    Counts h = v.hand;
    bool ok = true;
    for (int d = 0; d < 3; ++d) {
      if (low + d == kind) continue;
      if (h[low + d] == 0) ok = false;
      else --h[low + d];
    }
    if (!ok) continue;
    const Choice c = BestAfterDiscard(h, v.melds + 1, v.seen);
    if (c.shanten > before) continue;
    if (c.shanten < best.shanten || (c.shanten == best.shanten && c.improvers > best.improvers)) {
      best = c;
      best_bit = bit;
    }
  }
  return best_bit;
}

int ChooseReplacement(const View& v, uint8_t first, uint8_t second) {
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
