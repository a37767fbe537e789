#pragma once
// Tile codes as they travel (suit * 16 + rank) and the dense kind index (0..33)
// the rules work with: 0..8, 9..17, 18..26 the numbered suits, 27..33 honours.
#include <array>
#include <cstdint>
#include <span>

namespace mjrules {

constexpr int kKinds = 34;
constexpr int kTilesInSet = 136;
constexpr uint8_t kNoTile = 255;
constexpr uint8_t kFaceDown = 0;

// Count of each kind; a hand, a wall remainder or any multiset of tiles.
using Counts = std::array<uint8_t, kKinds>;

constexpr bool IsTileCode(uint8_t code) {
  const int suit = code >> 4, rank = code & 0x0F;
  if (suit >= 1 && suit <= 3) return rank >= 1 && rank <= 9;
  return suit == 4 && rank >= 1 && rank <= 7;
}
// Kind index of a valid code (check IsTileCode first).
constexpr int KindOf(uint8_t code) {
  const int suit = code >> 4, rank = code & 0x0F;
  return suit <= 3 ? (suit - 1) * 9 + rank - 1 : 27 + rank - 1;
}
constexpr uint8_t CodeOf(int kind) {
  return kind < 27 ? static_cast<uint8_t>((kind / 9 + 1) * 16 + kind % 9 + 1)
                   : static_cast<uint8_t>(0x40 + kind - 27 + 1);
}
constexpr bool IsHonourKind(int kind) { return kind >= 27; }
constexpr int SuitOfKind(int kind) { return kind / 9; }  // 3 for honours
constexpr int RankOfKind(int kind) { return kind < 27 ? kind % 9 + 1 : kind - 27 + 1; }

int TileCount(const Counts& c);
// Codes of the counted tiles in ascending order.
int ListTiles(const Counts& c, std::span<uint8_t> out);

}  // namespace mjrules
