#pragma once
// A computer player's choices. It sees only what its chair may see: its own
// hand and melds, and the tiles shown on the table (`seen` includes its hand).
#include <cstdint>

#include "server/game/Rules.h"

namespace mjserver::game::bot {

struct View {
  Counts hand{};  // concealed tiles
  int melds = 0;  // melds laid down
  Counts seen{};  // every tile this chair has seen, its own hand included
};

// Shanten after the best discard of a hand that holds one tile too many.
int BestDiscardShanten(const Counts& hand, int melds);
// Tiles still unseen that would lower the shanten of a hand waiting to draw.
int Improvers(const Counts& hand, int melds, const Counts& seen);

// The tile to discard: lowest shanten, then most improvers, then honours and
// terminals before middle tiles.
uint8_t ChooseDiscard(const View& v);
// On the own turn (hand with the drawn tile): a concealed or added kong of kind.
bool WantsKong(const View& v, int kind, bool concealed);
// On another's discard (hand waiting to draw). The claim is taken when the hand
// is not worse after it.
bool WantsPeng(const View& v, int kind);
bool WantsKongOnDiscard(const View& v, int kind);
// The chi bit to claim among `offered` (0x001/0x002/0x004), or 0.
uint32_t ChooseChi(const View& v, int kind, uint32_t offered);
// Which of two replacement tiles to keep (0 or 1).
int ChooseReplacement(const View& v, uint8_t first, uint8_t second);

}  // namespace mjserver::game::bot
