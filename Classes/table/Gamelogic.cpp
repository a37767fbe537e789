/*
 * Works in place on byte arrays the caller owns and keeps no state of its own between calls. The
 * two group counts go through SwitchToIndex, which turns a row into one counter per code, and then
 * scan the counters. The list form of DeleteMah repeats the single form on a row that it treats as
 * one shorter after each removal.
 */
#include "Classes/table/Gamelogic.h"

#include <cstdlib>
#include <ctime>
#include <utility>

void Gamelogic::RandMah(std::uint8_t* tiles, std::uint16_t count) const {
  // The modulo below would divide by zero for an empty array.
  if (count == 0) return;
  srand48(static_cast<long>(std::time(nullptr)));
  for (int n = 0; n < 1000; ++n) {
    const long i = lrand48() % count;
    const long j = lrand48() % count;
    std::swap(tiles[i], tiles[j]);
  }
}

void Gamelogic::SortMah(std::uint8_t* tiles, std::uint16_t count) const {
  for (int n = count - 1; n >= 1; --n)
    for (int i = 0; i < n; ++i)
      if (tiles[i] > tiles[i + 1]) std::swap(tiles[i], tiles[i + 1]);
}

bool Gamelogic::DeleteMah(std::uint8_t* tiles, std::uint16_t count, std::uint8_t tile) const {
  for (int i = 0; i < count; ++i) {
    if (tiles[i] != tile) continue;
    // Deleting 5 from {3, 5, 7, 9} leaves {3, 7, 9, 9}; the caller has to lower its own count.
    for (int j = i; j + 1 < count; ++j) tiles[j] = tiles[j + 1];
    return true;
  }
  return false;
}

bool Gamelogic::DeleteMah(std::uint8_t* tiles, std::uint16_t count, const std::uint8_t* list,
                          std::uint16_t list_count) const {
  if (count < list_count) return false;
  // count - i leaves out the stale places at the end; otherwise a tile already removed could be
  // found there again.
  for (std::uint16_t i = 0; i < list_count; ++i)
    if (!DeleteMah(tiles, static_cast<std::uint16_t>(count - i), list[i])) return false;
  return true;
}

std::uint16_t Gamelogic::GetMahCount(const std::uint8_t* tiles, std::uint16_t count, std::uint8_t tile) const {
  std::uint16_t n = 0;
  for (int i = 0; i < count; ++i)
    if (tiles[i] == tile) ++n;
  return n;
}

void Gamelogic::SwitchToIndex(const std::uint8_t* tiles, std::uint16_t count,
                              std::uint16_t (&index)[kIndexCount]) const {
  for (auto& c : index) c = 0;
  for (int i = 0; i < count; ++i)
    if (tiles[i] < kIndexCount) ++index[tiles[i]];
}

std::uint16_t Gamelogic::GetGangNum(const std::uint8_t* tiles, std::uint16_t count) const {
  std::uint16_t index[kIndexCount];
  SwitchToIndex(tiles, count, index);
  std::uint16_t n = 0;
  // Exactly four: a code counted five times would not be included.
  for (auto c : index)
    if (c == 4) ++n;
  return n;
}

std::uint16_t Gamelogic::GetDoubleCount(const std::uint8_t* tiles, std::uint16_t count) const {
  std::uint16_t index[kIndexCount];
  SwitchToIndex(tiles, count, index);
  std::uint16_t n = 0;
  for (auto c : index)
    if (c >= 2) ++n;
  return n;
}
