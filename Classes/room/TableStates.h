#pragma once
// One game-running flag per table. Only table numbers below kMaxTables are kept;
// others read false and are never written.
#include <array>
#include <cstdint>

class CTableStates {
 public:
  static constexpr std::uint16_t kMaxTables = 100;

  bool GetPlayFlag(std::uint16_t table_id) const {
    return table_id < kMaxTables && flags_[table_id] != 0;
  }
  void SetPlayFlag(std::uint16_t table_id, bool playing) {
    if (table_id < kMaxTables) flags_[table_id] = playing ? 1 : 0;
  }
  void Clear() { flags_.fill(0); }

 private:
  std::array<std::uint8_t, kMaxTables> flags_{};
};
