// The commands each client dispatcher knows, with their records' sizes: the fuzzer's picks.
#include <array>

#include "fuzz/client/Records.h"

namespace mjfuzz {

// Each function returns a view of a static table of main, sub and record size, valid after the
// return. RecordReader takes a row by its index and Append writes that index into captured inputs,
// so row order is part of the corpus format: moving a row changes what saved inputs mean.
std::span<const Known> LoginKnown() {
  // Logon success (fixed part and blocks), error, finish, account check; the server list.
  static constexpr std::array<Known, 10> k{{{1, 100, 324 + 48},
                                            {1, 101, 4 + 64},
                                            {1, 102, 0},
                                            {1, 4, 136},
                                            {2, 100, 36},
                                            {2, 101, 40},
                                            {2, 102, 40},
                                            {2, 103, 80},
                                            {2, 104, 0},
                                            {3, 100, 12}}};
  return k;
}

std::span<const Known> ToolKnown() {
  // Four rows make the pick a remainder by 5: byte 6 gives row 1, {4, 166}, and byte 4 a command
  // spelled out in the input. A fifth row would take over byte 4.
  static constexpr std::array<Known, 4> k{
      {{4, 164, 48}, {4, 166, 272}, {4, 175, 136}, {4, 177, 200}}};
  return k;
}

std::span<const Known> RoomKnown() {
  // Row 4 in mode 0 gives 148 + 40 = 188 bytes, enough for the room target to read the player's id
  // at offset 4.
  static constexpr std::array<Known, 30> k{{
      {1, 101, 8 + 64}, {1, 102, 0},       {1, 103, 8},         {1, 104, 8},    {2, 100, 148 + 40},
      {2, 101, 12},     {2, 102, 48},      {2, 103, 8 + 64},    {2, 104, 8},    {2, 105, 8},
      {2, 106, 64},     {2, 108, 0},       {2, 200, 64},        {2, 308, 48},   {3, 100, 24},
      {4, 100, 2 + 16}, {4, 101, 16},      {7, 408, 832},       {7, 409, 8},    {7, 410, 12},
      {8, 502, 4},      {10, 100, 9 + 40}, {10, 105, 12},       {11, 100, 16},  {100, 41, 2},
      {101, 1, 4},      {101, 100, 4},     {101, 101, 2 + 100}, {101, 300, 40}, {102, 1, 8},
  }};
  return k;
}

// Game messages (main 100) and the frame messages the view sees (main 101).
std::span<const Known> TableKnown() {
  // For a spelled-out command the table target folds other mains by their lowest bit: 7 becomes
  // 101.
  static constexpr std::array<Known, 25> k{{
      {100, 2, 168}, {100, 6, 3},    {100, 10, 8},   {100, 41, 2},   {100, 42, 2},
      {100, 43, 18}, {100, 45, 196}, {100, 47, 1},   {100, 48, 220}, {100, 49, 8},
      {100, 50, 16}, {100, 51, 2},   {100, 54, 2},   {100, 55, 2},   {100, 56, 4},
      {100, 57, 12}, {100, 58, 8},   {100, 65, 436}, {100, 200, 76}, {100, 120, 40},
      {101, 100, 4}, {101, 101, 64}, {101, 102, 24}, {101, 103, 0},  {101, 200, 76},
  }};
  return k;
}

}  // namespace mjfuzz
