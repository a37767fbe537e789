// Each input is a script of client records for a table of two people and two
// computer players: chair, kind, sub command, payload, and a clock step. Most
// records are steered towards what the table is waiting for, so the rounds go
// deep instead of stopping at the first refusal.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "server/game/MahjongTable.h"

namespace {

class Sink : public mjserver::TableSink {
 public:
  void SendToChair(int chair, uint16_t, uint16_t, std::span<const uint8_t>) override {
    if (chair < 0 || chair > 3) std::abort();
  }
  void SendToTable(uint16_t, uint16_t, std::span<const uint8_t>) override {}
  mjserver::ChairInfo Chair(int c) const override {
    mjserver::ChairInfo i;
    i.occupied = true;
    i.computer = c >= 2;
    i.connected = c < 2;
    i.user_id = 10 + static_cast<uint32_t>(c);
    return i;
  }
  void SetUserStatus(int chair, uint8_t) override {
    if (chair < 0 || chair > 3) std::abort();
  }
  void SetTablePlaying(bool) override {}
  bool ApplyScores(const std::array<int64_t, 4>& d) override {
    if (d[0] + d[1] + d[2] + d[3] != 0) std::abort();
    return true;
  }
  bool AwardTickets(int, int64_t) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sink sink;
  mjserver::TableGameOptions o;
  o.computer_think_ms = 0;
  o.seed = 1 + (size > 0 ? data[0] : 0);
  mjserver::game::MahjongTable table(sink, o);
  int64_t now = 0;
  for (int c = 0; c < 4; ++c) table.OnSit(c, now);
  table.OnFrameMessage(0, 2, {}, now);
  table.OnFrameMessage(1, 2, {}, now);
  table.Tick(now);
  size_t i = 1;
  while (i + 3 <= size) {
    const uint8_t head = data[i], len_byte = data[i + 1], step = data[i + 2];
    i += 3;
    const int chair = head & 1 ? 1 : 0;
    const size_t len = std::min<size_t>(len_byte % 80, size - i);
    std::vector<uint8_t> payload(data + i, data + i + len);
    i += len;
    static const uint16_t kGameSubs[] = {51, 52, 59, 11, 200, 3, 0};
    static const uint16_t kFrameSubs[] = {1, 2, 102, 100};
    if (head & 2) {
      table.OnFrameMessage(chair, kFrameSubs[(head >> 2) & 3], payload, now);
    } else {
      const uint16_t sub = kGameSubs[((head >> 2) & 7) % 7];
      // Steer sizes to the real records half of the time.
      if (head & 0x80) {
        const size_t want = sub == 51 ? 1 : sub == 52 || sub == 59 ? 8 : sub == 11 ? 4 : sub == 200 ? 76 : len;
        payload.resize(want);
        if (sub == 51 && table.phase() == mjserver::game::Phase::kTurn) {
          // A tile the chair holds, most of the time.
          const auto& h = table.Hand(chair);
          for (int k = payload[0] % 34, n = 0; n < 34; ++n, k = (k + 1) % 34)
            if (h[k]) {
              payload[0] = mjrules::CodeOf(k);
              break;
            }
        }
      }
      table.OnGameMessage(chair, sub, payload, now);
    }
    if (step & 1) {
      if (step & 2) table.OnDisconnect(chair, now);
      else table.OnReconnect(chair, now);
    }
    now += (step >> 2) * 250;
    table.Tick(now);
  }
  // Play whatever is left out on the clock; it must end.
  for (int n = 0; n < 20000 && table.Playing(); ++n) table.Tick(now += 5000);
  if (table.Playing()) std::abort();
  return 0;
}
