#pragma once
// The structured input of the client's dispatcher fuzz targets: a sequence of packets as the
// socket hands them over, each one
//   [pick u8][mode u8] ([main u16][sub u16] when pick names no known command) [length] payload
// pick % (known + 1) chooses a known command (the last value: the main and sub follow);
// mode % 4 chooses the payload length: 0 the command's record size, 1 that size plus a signed
// byte, 2 a u16 that follows, 3 a u8 that follows. Payload bytes the input lacks are zeros,
// so a short input still makes records of their real sizes. Captured corpora use mode 2.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/PacketCipher.h"

namespace mjfuzz {

struct Known {
  std::uint16_t main, sub;
  std::uint16_t size;  // the record's size (or its fixed part)
};

struct Packet {
  CMD_Command command{};
  std::vector<std::uint8_t> payload;
};

class RecordReader {
 public:
  RecordReader(const std::uint8_t* data, std::size_t size, std::span<const Known> known)
      : d_(data), n_(size), known_(known) {}

  // The next packet; false at the end of the input.
  bool Next(Packet& p) {
    if (pos_ >= n_) return false;
    const std::size_t pick = U8() % (known_.size() + 1);
    const std::uint8_t mode = U8();
    std::size_t base = 0;
    if (pick < known_.size()) {
      p.command.main_cmd = known_[pick].main;
      p.command.sub_cmd = known_[pick].sub;
      base = known_[pick].size;
    } else {
      p.command.main_cmd = U16();
      p.command.sub_cmd = U16();
    }
    std::size_t len = base;
    switch (mode % 4) {
      case 1: {
        const int delta = static_cast<std::int8_t>(U8());
        len = static_cast<std::size_t>(std::max(0, static_cast<int>(base) + delta));
        break;
      }
      case 2:
        len = U16();
        break;
      case 3:
        len = U8();
        break;
      default:
        break;
    }
    len = std::min<std::size_t>(len, MAX_PAYLOAD_SIZE);
    p.payload.assign(len, 0);
    const std::size_t have = std::min(len, n_ - std::min(pos_, n_));
    if (have > 0) std::copy_n(d_ + pos_, have, p.payload.begin());
    pos_ += have;
    return true;
  }

  // One packet in this format, as the capture writes it (mode 2, the exact length).
  static void Append(std::vector<std::uint8_t>& out, std::span<const Known> known,
                     CMD_Command command, const void* data, std::uint16_t size) {
    std::size_t pick = known.size();
    for (std::size_t i = 0; i < known.size(); ++i)
      if (known[i].main == command.main_cmd && known[i].sub == command.sub_cmd) pick = i;
    out.push_back(static_cast<std::uint8_t>(pick));
    out.push_back(2);
    if (pick == known.size()) {
      PutU16(out, command.main_cmd);
      PutU16(out, command.sub_cmd);
    }
    PutU16(out, size);
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (p != nullptr) out.insert(out.end(), p, p + size);
  }

 private:
  std::uint8_t U8() { return pos_ < n_ ? d_[pos_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
  static void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }

  const std::uint8_t* d_;
  std::size_t n_;
  std::size_t pos_ = 0;
  std::span<const Known> known_;
};

// The known commands of each target, shared with the capture.
std::span<const Known> LoginKnown();
std::span<const Known> ToolKnown();
std::span<const Known> RoomKnown();
std::span<const Known> TableKnown();

}  // namespace mjfuzz
