/*
 * Turns what the player can see into advice: which tile to discard, which tiles win, and whether a
 * claim helps. Both entry points first ask Ready for the evaluation tables and give an empty
 * answer until those are built. Hands are then counted per kind by OwnHand and measured in
 * shanten, the number of tiles still missing before the hand waits for its last one.
 * ComputeTableHint also counts the visible tiles through Seen, so that Improvers and FillWaits can
 * tell how many useful tiles are left.
 */
#include "Classes/table/TableHints.h"

#include <algorithm>

#include "rules/HandTables.h"
#include "rules/Tiles.h"

namespace {

using mjrules::Counts;
using mjrules::IsTileCode;
using mjrules::KindOf;
using mjrules::kKinds;

// The first call made too early starts the build and reports false; a later call finds the tables
// ready.
bool Ready() {
  if (mjrules::HandTablesReady()) return true;
  mjrules::BuildHandTablesInBackground();  // never blocks the frame loop for long
  return false;
}

// The count is clamped to the row's length, codes that are no tile are skipped, and a kind stops
// at four.
Counts OwnHand(const TableData& d, int me) {
  Counts c{};
  const int n = std::min<int>(d.hand_counts[me], kMaxHandTiles);
  for (int i = 0; i < n; ++i)
    if (IsTileCode(d.hands[me][i]) && c[KindOf(d.hands[me][i])] < 4) ++c[KindOf(d.hands[me][i])];
  return c;
}

// The own hand, every discard and every meld tile shown face up.
Counts Seen(const TableData& d, int me) {
  // Capping each kind at four here keeps 4 - seen[k] from going negative, even if one tile is
  // listed in two places.
  Counts s = OwnHand(d, me);
  auto add = [&](std::uint8_t t) {
    if (IsTileCode(t) && s[KindOf(t)] < 4) ++s[KindOf(t)];
  };
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < std::min<int>(d.discard_counts[c], kDiscardPlaces); ++i)
      add(d.discards[c][i]);
    for (int j = 0; j < std::min<int>(d.meld_counts[c], 4); ++j) {
      const tagComboMahjong& m = d.melds[c][j];
      for (int i = 0; i < std::min<int>(m.tile_count, 4); ++i) add(m.tiles[i]);
    }
  }
  return s;
}

int Melds(const TableData& d, int me) {
  return std::min<int>(d.meld_counts[me], 4);
}

// Unseen tiles that lower the shanten of a waiting hand.
int Improvers(const Counts& hand, int melds, const Counts& seen) {
  // with[k] is the shanten after adding one tile of kind k. A kind that lowers it adds its unseen
  // tiles: with three of it visible it adds 1, with four visible 0.
  const int base = mjrules::Shanten(hand, melds);
  mjrules::PerKind with;
  mjrules::ShantenWithEachTile(hand, melds, with);
  int n = 0;
  for (int k = 0; k < kKinds; ++k)
    if (hand[k] < 4 && with[k] < base) n += 4 - seen[k];
  return n;
}

// Expects a hand of 3n+1 tiles. Each kind is added in turn and tested as a complete hand; a
// winning kind with no unseen tile left is still listed, with 0 left.
void FillWaits(const Counts& hand, int melds, const Counts& seen, TableHint& h) {
  h.wait_count = 0;
  for (int k = 0; k < kKinds; ++k) {
    if (hand[k] >= 4) continue;
    Counts c = hand;
    ++c[k];
    if (!mjrules::IsWinningHand(c, melds)) continue;
    h.waits[h.wait_count] = mjrules::CodeOf(k);
    h.wait_left[h.wait_count] = static_cast<std::uint8_t>(4 - seen[k]);
    ++h.wait_count;
  }
}

}  // namespace

TableHint ComputeTableHint(const TableData& d, int me) {
  TableHint h;
  if (me < 0 || me > 3 || !Ready()) return h;
  Counts hand = OwnHand(d, me);
  const int melds = Melds(d, me);
  const int n = mjrules::TileCount(hand);
  if (n == 0) return h;
  const Counts seen = Seen(d, me);
  h.ready = true;
  // 13, 10, 7, 4 or 1 tiles mean the player is waiting, so there is no discard to mark.
  if (n % 3 == 1) {
    h.shanten = mjrules::Shanten(hand, melds);
    h.improvers = Improvers(hand, melds, seen);
    if (h.shanten == 0) FillWaits(hand, melds, seen, h);
    return h;
  }
  if (n % 3 != 2) return h;
  int best_kind = -1;
  // Tries each held kind as the discard. Shanten starts at 99, so the first kind tried is taken;
  // later ones need a lower shanten, or the same with more improvers. If two kinds give shanten 1
  // with 8 and 12 improvers, the second wins, and on a full tie the lower kind stays.
  for (int k = 0; k < kKinds; ++k) {
    if (hand[k] == 0) continue;
    --hand[k];
    const int s = mjrules::Shanten(hand, melds);
    // Improvers is costly, so it runs only for a discard that can still win or tie. The tile taken
    // out stays counted in seen, since the player has seen it.
    const int imp = s <= h.shanten ? Improvers(hand, melds, seen) : 0;
    ++hand[k];
    if (s < h.shanten || (s == h.shanten && imp > h.improvers)) {
      best_kind = k;
      h.shanten = s;
      h.improvers = imp;
    }
  }
  if (best_kind < 0) return h;
  h.discard = mjrules::CodeOf(best_kind);
  if (h.shanten == 0) {
    // FillWaits needs the hand as it stands after the marked discard.
    --hand[best_kind];
    FillWaits(hand, melds, seen, h);
  }
  return h;
}

int ClaimHint(const TableData& d, int me, std::uint32_t action, std::uint8_t tile) {
  if (me < 0 || me > 3 || !IsTileCode(tile) || !Ready()) return 0;
  if (action & ACTION_HU) return 1;
  Counts hand = OwnHand(d, me);
  const int melds = Melds(d, me);
  const int before = mjrules::Shanten(hand, melds);
  const int k = KindOf(tile);
  int take = 0;  // tiles of the hand the meld uses
  // With several bits set, kong goes before peng and peng before chi.
  if (action & ACTION_KONG_DISCARD)
    take = 3;
  else if (action & ACTION_PENG)
    take = 2;
  if (take > 0) {
    if (hand[k] < take) return 0;
    hand[k] -= take;
  } else {
    // The variant is the claimed tile's place in the run, so low is the run's first kind. Claiming
    // kind 5 as the middle tile gives low 4 and needs kinds 4 and 6 in the hand.
    const int variant = (action & ACTION_CHI_LOW)      ? 0
                        : (action & ACTION_CHI_MIDDLE) ? 1
                        : (action & ACTION_CHI_HIGH)   ? 2
                                                       : -1;
    const int low = k - variant;
    // Runs exist only in the three suits of nine kinds, 0 to 26, and must stay inside one: kind 9
    // as the highest tile gives low 7, which lies in another suit.
    if (variant < 0 || k >= 27 || low < 0 || low / 9 != k / 9 || low % 9 > 6) return 0;
    for (int i = 0; i < 3; ++i) {
      // The claimed tile comes from the discards, so only the other two leave the hand.
      if (low + i == k) continue;
      if (hand[low + i] == 0) return 0;
      --hand[low + i];
    }
  }
  // After a kong the hand draws again; after a chi or peng it discards its best tile.
  int after = 99;
  if (take == 3) {
    after = mjrules::Shanten(hand, melds + 1);
  } else {
    // From 13 tiles, a chi or peng leaves 11, one too many to wait with, so the best result over
    // the possible discards counts. The new meld is counted as melds + 1.
    mjrules::PerKind without;
    mjrules::ShantenWithoutEachTile(hand, melds + 1, without);
    for (int i = 0; i < kKinds; ++i)
      if (hand[i] > 0) after = std::min<int>(after, without[i]);
  }
  return after < before ? 1 : after > before ? -1 : 0;
}
