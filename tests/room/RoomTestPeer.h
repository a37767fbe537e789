#pragma once
// A scripted room server for tests on an ephemeral port (or a fixed one) of a loopback
// address of the test's own.
#include <cstdint>
#include <vector>

#include "tests/common/CipherPeer.h"

namespace roomtest {

using Bytes = std::vector<std::uint8_t>;
constexpr int kDeadlineMs = mjtest::kPeerDeadlineMs;
using Packet = mjtest::PeerPacket;
using mjtest::Addr;

class RoomPeer : public mjtest::CipherPeer {
 public:
  // port 0: an ephemeral port.
  explicit RoomPeer(std::uint16_t port = 0) { Listen(port); }
};

}  // namespace roomtest
