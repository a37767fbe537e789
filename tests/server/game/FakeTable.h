#pragma once
// A TableSink that records every packet, and helpers for fixed deals.
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/Tiles.h"
#include "server/game/MahjongTable.h"
#include "server/room/TableGame.h"
#include "tests/common/Bytes.h"

namespace mjtest {

struct Packet {
  int to;  // chair, or -1 for the whole table
  uint16_t main, sub;
  std::vector<uint8_t> data;
};

class FakeSink : public mjserver::TableSink {
 public:
  std::array<mjserver::ChairInfo, 4> chairs{};
  std::vector<Packet> packets;
  std::vector<std::pair<int, uint8_t>> statuses;
  std::vector<bool> playing_flags;
  std::vector<std::array<int64_t, 4>> scores;
  std::array<int64_t, 4> tickets{};
  bool refuse_storage = false;
  std::vector<int> stand_ups;  // chairs the game asked to stand up
  // What the room would pay of a round; empty: all of it.
  std::function<std::array<int64_t, 4>(const std::array<int64_t, 4>&)> settle;

  void SendToChair(int chair, uint16_t main_cmd, uint16_t sub_cmd,
                   std::span<const uint8_t> payload) override {
    packets.push_back({chair, main_cmd, sub_cmd, {payload.begin(), payload.end()}});
  }
  void SendToTable(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload) override {
    packets.push_back({-1, main_cmd, sub_cmd, {payload.begin(), payload.end()}});
  }
  mjserver::ChairInfo Chair(int chair) const override { return chairs.at(chair); }
  void SetUserStatus(int chair, uint8_t status) override { statuses.emplace_back(chair, status); }
  void SetTablePlaying(bool playing) override { playing_flags.push_back(playing); }
  std::array<int64_t, 4> Settle(const std::array<int64_t, 4>& delta) const override {
    return settle ? settle(delta) : delta;
  }
  void StandUp(int chair) override { stand_ups.push_back(chair); }
  bool ApplyScores(const std::array<int64_t, 4>& delta) override {
    scores.push_back(delta);
    return !refuse_storage;
  }
  bool AwardTickets(int chair, int64_t n) override {
    if (refuse_storage) return false;
    tickets.at(chair) += n;
    return true;
  }

  void SeatPeople(int people) {
    for (int c = 0; c < 4; ++c) {
      chairs[c].occupied = true;
      chairs[c].computer = c >= people;
      chairs[c].connected = c < people;
      chairs[c].user_id = 1000 + c;
      chairs[c].nickname = std::string(1, 'p');
      chairs[c].nickname += static_cast<char>('0' + c);
    }
  }
  // Packets that reach a chair (its own and the table's), from index `from` on.
  std::vector<Packet> For(int chair, size_t from = 0) const {
    std::vector<Packet> out;
    for (size_t i = from; i < packets.size(); ++i)
      if (packets[i].to == chair || packets[i].to == -1) out.push_back(packets[i]);
    return out;
  }
  const Packet* Last(int chair, uint16_t sub, uint16_t main = 100) const {
    for (auto it = packets.rbegin(); it != packets.rend(); ++it)
      if ((it->to == chair || it->to == -1) && it->sub == sub && it->main == main) return &*it;
    return nullptr;
  }
  size_t Count(uint16_t sub, uint16_t main = 100) const {
    size_t n = 0;
    for (auto& p : packets) n += p.sub == sub && p.main == main;
    return n;
  }
};

// "123m456p789s11z" -> tile codes (m, p, s the numbered suits 1-3, z honours).
inline std::vector<uint8_t> Tiles(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      digits += ch;
      continue;
    }
    if (ch == ' ') continue;
    const int suit = ch == 'm' ? 1 : ch == 'p' ? 2 : ch == 's' ? 3 : ch == 'z' ? 4 : 0;
    if (suit == 0) throw std::invalid_argument(text);
    for (char d : digits) out.push_back(static_cast<uint8_t>(suit * 16 + (d - '0')));
    digits.clear();
  }
  return out;
}

inline mjrules::Counts CountsOf(const std::string& text) {
  mjrules::Counts c{};
  for (uint8_t t : Tiles(text)) ++c[mjrules::KindOf(t)];
  return c;
}

// A wall that deals `hands[i]` (13 tiles) to the i-th chair from the banker,
// then `front` as the next draws (the banker's 14th first) and `back` as the
// kong replacements, the rest in a fixed order.
inline std::array<uint8_t, 136> RiggedWall(const std::array<std::string, 4>& hands,
                                           const std::string& front, const std::string& back = "") {
  std::array<uint8_t, 136> places{};
  std::array<bool, 136> used{};
  std::array<int, 34> left{};
  left.fill(4);
  auto take = [&](int place, uint8_t t) {
    const int k = mjrules::KindOf(t);
    if (--left[k] < 0) throw std::invalid_argument("more than four of a tile");
    places[place] = t;
    used[place] = true;
  };
  int p = 0;
  for (const auto& h : hands) {
    auto t = Tiles(h);
    if (t.size() != 13) throw std::invalid_argument("a hand of 13: " + h);
    for (uint8_t x : t) take(p++, x);
  }
  for (uint8_t x : Tiles(front)) take(p++, x);
  int e = 134;
  for (uint8_t x : Tiles(back)) {
    take(e, x);
    e = e % 2 == 0 ? e + 1 : e - 3;
  }
  int k = 0;
  for (int i = 0; i < 136; ++i) {
    if (used[i]) continue;
    while (left[k] == 0) ++k;
    --left[k];
    places[i] = mjrules::CodeOf(k);
  }
  return places;
}

inline int64_t Get64(const std::vector<uint8_t>& d, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | d[at + i];
  return static_cast<int64_t>(v);
}
inline std::vector<uint8_t> ActionRecord(uint32_t action, uint8_t tile) {
  return {static_cast<uint8_t>(action), static_cast<uint8_t>(action >> 8), 0, 0, tile, 0, 0, 0};
}

}  // namespace mjtest
