#pragma once
// Stateless operations on tile arrays (tile codes as in TileModel.h). Every operation takes
// the array and the number of places to look at.

#include <cstdint>

class Gamelogic {
 public:
  static constexpr int kIndexCount = 90;

  // Shuffles in place: seeds the 48-bit generator from the clock (seconds), then swaps 1000
  // random pairs. Nothing happens for count 0.
  void RandMah(std::uint8_t* tiles, std::uint16_t count) const;
  // Ascending by byte value, so 255 (no tile) goes last.
  void SortMah(std::uint8_t* tiles, std::uint16_t count) const;
  // Removes the first copy of tile by moving every later place one to the front; the last
  // place keeps its old value. False (nothing changed) when the tile is absent.
  bool DeleteMah(std::uint8_t* tiles, std::uint16_t count, std::uint8_t tile) const;
  // Removes each tile of the list in turn. False when count < list_count (nothing removed)
  // or at the first tile not found (the removals before it stay done).
  bool DeleteMah(std::uint8_t* tiles, std::uint16_t count, const std::uint8_t* list,
                 std::uint16_t list_count) const;
  std::uint16_t GetMahCount(const std::uint8_t* tiles, std::uint16_t count, std::uint8_t tile) const;
  // index[code] = occurrences of code, for codes below kIndexCount; bytes of 90 and above
  // (255 is common in hand rows) are not counted.
  void SwitchToIndex(const std::uint8_t* tiles, std::uint16_t count,
                     std::uint16_t (&index)[kIndexCount]) const;
  // Codes held four times / two or more times.
  std::uint16_t GetGangNum(const std::uint8_t* tiles, std::uint16_t count) const;
  std::uint16_t GetDoubleCount(const std::uint8_t* tiles, std::uint16_t count) const;
};
