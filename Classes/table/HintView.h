#pragma once
// Draws a TableHint on the table: a mark over the own hand's suggested discard, the
// waits with their unseen counts when the hand is one tile from winning, and whether a
// claim on offer brings the hand closer. Nothing of it is computed here.
#include <cstdint>
#include <string>
#include <vector>

#include "Classes/table/TableHints.h"

namespace eng {
class Node;
class Sprite;
}  // namespace eng

namespace hintview {

// The tile's name as players say it ("三万", "东").
std::string TileName(std::uint8_t code);
// "听: 三万×2 六万×3" for the hint's waits; empty without waits.
std::string WaitsText(const TableHint& h);
// "碰后离和牌更近" and its kin for ClaimHint's answer on that claim.
std::string ClaimText(std::uint32_t action, int closer);

// Fills `layer` (emptied first) with the hint, in the coordinates of the own hand's tile
// pictures (`hand`, in hand order, their codes in `tiles`). `claim_text` is shown above
// the claim buttons when not empty. `px` is the screen proportion.
void Draw(eng::Node* layer, const TableHint& h, const std::vector<eng::Sprite*>& hand,
          const std::uint8_t* tiles, const std::string& claim_text, float px);

}  // namespace hintview
