#pragma once
// A computer player's choices. It decides only from what its chair may see: its
// own hand and melds, every discard and open meld on the table, and the wall's
// count. View holds nothing else, so no choice can depend on a hidden tile.
//
// Strengths: 初级 (beginner) looks one tile ahead only (the discard that leaves
// the hand closest to winning, ties by chance) and lets about a third of its chi
// and peng offers go; 中级 (intermediate) also counts the unseen tiles that would
// improve the hand; 高级 (expert) weighs those by how many remain unseen, looks
// two tiles ahead (a tile that makes a pung of a pair counts twice: any chair's
// discard brings it), claims only what brings it closer (on the next chair's
// discard also a peng that keeps it as close: that skips two opponents' draws),
// and defends: two or more tiles from winning it keeps back tiles that may
// complete an opponent's visible waits; ready, it prefers waits on honours and
// terminals, the tiles everyone lets go first. kReference is the
// benchmarks' yardstick: the discard closest to winning, fixed tie-break.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "server/game/Rules.h"

namespace mjserver::game::bot {

enum class Strength : uint8_t { kBeginner = 0, kIntermediate = 1, kExpert = 2, kReference = 3 };

// "初级", "中级", "高级" (UTF-8); nothing for any other text.
std::optional<Strength> StrengthFromName(std::string_view name);
const char* StrengthName(Strength s);

struct View {
  Counts hand{};  // concealed tiles
  int melds = 0;  // melds laid down
  // Every tile shown on the table: all discards, the open melds' tiles, and the
  // own hand and melds (concealed kongs of others are not shown).
  Counts seen{};
  // What shows of each other chair (the own chair's entries stay 0).
  std::array<int, 4> open_melds{};  // melds laid down, concealed kongs among them
  std::array<Counts, 4> discarded{};
  int me = 0;
  int wall_left = 136;
  int from = -1;  // on a claim offer: the chair whose discard it is
  // A number drawn for this decision from the round's seed (never from hidden tiles):
  // the beginner's chance.
  uint32_t roll = 0;
};

// Shanten after the best discard of a hand that holds one tile too many.
int BestDiscardShanten(const Counts& hand, int melds);
// Tiles still unseen that would lower the shanten of a hand waiting to draw.
int Improvers(const Counts& hand, int melds, const Counts& seen);
// How likely a discard of kind completes a visible wait of some opponent (0: none
// of them looks close to winning, or no wait on it can be made of unseen tiles).
int Danger(const View& v, int kind);

// The tile to discard (intermediate: lowest shanten, then most improvers, then
// honours and terminals before middle tiles).
uint8_t ChooseDiscard(const View& v, Strength s = Strength::kIntermediate);
// On the own turn (hand with the drawn tile): a concealed or added kong of kind.
bool WantsKong(const View& v, int kind, bool concealed, Strength s = Strength::kIntermediate);
// On another's discard (hand waiting to draw). Intermediate takes a claim when the
// hand is not worse after it.
bool WantsPeng(const View& v, int kind, Strength s = Strength::kIntermediate);
bool WantsKongOnDiscard(const View& v, int kind, Strength s = Strength::kIntermediate);
// The chi bit to claim among `offered` (0x001/0x002/0x004), or 0.
uint32_t ChooseChi(const View& v, int kind, uint32_t offered, Strength s = Strength::kIntermediate);
// Which of two replacement tiles to keep (0 or 1).
int ChooseReplacement(const View& v, uint8_t first, uint8_t second,
                      Strength s = Strength::kIntermediate);

}  // namespace mjserver::game::bot
