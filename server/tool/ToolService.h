#pragma once
// The tool server (port 9002, main 4): rank list, bank, name checks and
// account or nickname changes.
//
// The requests name a user id and carry no proof of it, and their layout is
// fixed; so a request is served only for a user id whose live logon session
// came from the same peer address. That is the limit of this protocol: anyone
// on the same host as a logged-on user can act for that user.
#include <cstdint>
#include <span>

#include "server/ServiceContext.h"
#include "server/net/Peer.h"

namespace mjserver {

namespace tool {
constexpr uint16_t kMain = 4;
constexpr uint16_t kSubRankQuery = 163;
constexpr uint16_t kSubRankItem = 164;
constexpr uint16_t kSubBank = 165;
constexpr uint16_t kSubBankResult = 166;
constexpr uint16_t kSubCheckName = 174;
constexpr uint16_t kSubCheckNameResult = 175;
constexpr uint16_t kSubModify = 176;
constexpr uint16_t kSubModifyResult = 177;

constexpr size_t kRankQuerySize = 8;
constexpr size_t kRankItemSize = 48;
constexpr size_t kBankSize = 52;
constexpr size_t kBankResultSize = 272;
constexpr size_t kCheckNameSize = 33;
constexpr size_t kCheckNameResultSize = 136;
constexpr size_t kModifySize = 80;
constexpr size_t kModifyResultSize = 200;
constexpr int kRankRows = 20;
}  // namespace tool

class ToolService : public PacketHandler {
 public:
  explicit ToolService(ServiceContext& ctx);
  void OnPacket(Peer& peer, uint16_t main_cmd, uint16_t sub_cmd,
                std::span<const uint8_t> payload) override;

 private:
  void Rank(Peer& peer, std::span<const uint8_t> payload);
  void Bank(Peer& peer, std::span<const uint8_t> payload);
  void CheckName(Peer& peer, std::span<const uint8_t> payload);
  void Modify(Peer& peer, std::span<const uint8_t> payload);

  ServiceContext& ctx_;
  FailureLimiter failures_;
};

}  // namespace mjserver
