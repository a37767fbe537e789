// CDataQueue against a plain FIFO: every input is a program of inserts and removals.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "Classes/net/DataQueue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Long programs add little beyond a few thousand operations and cost much.
  if (size > 4096) size = 4096;
  CDataQueue q;
  std::deque<std::vector<uint8_t>> model;
  std::deque<uint16_t> types;
  uint16_t next_type = 1;
  static uint8_t out[0x10000];
  size_t i = 0;
  while (i < size) {
    const uint8_t op = data[i++];
    if (op & 1) {
      // Sizes mostly small and of a few kinds, so ring positions meet exactly.
      uint16_t n = static_cast<uint16_t>((op >> 1) * 4);
      if (op >= 0xF0 && i + 1 < size) {
        n = static_cast<uint16_t>(data[i] | (data[i + 1] << 8)) % 2100;
        i += 2;
      }
      std::vector<uint8_t> rec(n, static_cast<uint8_t>(next_type));
      if (n != 0) rec[n - 1] = static_cast<uint8_t>(next_type >> 8);
      if (!q.InsertData(next_type, rec.data(), n)) std::abort();
      model.push_back(std::move(rec));
      types.push_back(next_type++);
    } else if (op == 0x80) {
      q.RemoveData();
      model.clear();
      types.clear();
    } else {
      const uint16_t out_size = (op & 0x40) ? static_cast<uint16_t>(op) : 0xFFFF;
      tagDataHead head{0xAAAA, 0xAAAA};
      const bool got = q.DistillData(head, out, out_size);
      if (got != !model.empty()) std::abort();
      if (!got) {
        if (head.size != 0xAAAA || head.type != 0xAAAA) std::abort();
        continue;
      }
      if (head.type != types.front()) std::abort();
      const auto& want = model.front();
      if (want.size() > out_size) {
        if (head.size != 0) std::abort();
      } else if (head.size != want.size() ||
                 (head.size && std::memcmp(out, want.data(), head.size) != 0)) {
        std::abort();
      }
      model.pop_front();
      types.pop_front();
    }
    if (q.GetPacketCount() != model.size()) std::abort();
  }
  return 0;
}
