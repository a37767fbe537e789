#pragma once
// The tool server (port 9002, main 4): rank list, bank, name checks and
// account or nickname changes.
//
// The requests name a user id and carry no proof of it, and their layout is
// fixed; so a request is served only for a user id whose live logon session
// came from the same peer address. That is the limit of this protocol: anyone
// on the same host as a logged-on user can act for that user.
//
// Password checks and hashes run on the context's worker pool; the answer
// comes when they are done, or at once "busy" when the pool cannot take them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "server/ServiceContext.h"
#include "server/net/Peer.h"
#include "server/work/WorkerPool.h"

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
  void OnClose(Peer& peer) override;

 private:
  void Rank(Peer& peer, std::span<const uint8_t> payload);
  void Bank(Peer& peer, std::span<const uint8_t> payload);
  void CheckName(Peer& peer, std::span<const uint8_t> payload);
  void Modify(Peer& peer, std::span<const uint8_t> payload);
  // Sends the refusal itself when the request cannot be served.
  std::optional<Account> BankChecks(Peer& peer, uint32_t user_id, uint8_t mode, int32_t amount);
  void Transfer(Peer& peer, uint32_t user_id, bool withdraw, int32_t amount);
  void BankReply(Peer& peer, uint32_t user_id, int32_t code, const char* utf8, int64_t gold,
                 int64_t bank);
  void ModifyRefusal(Peer& peer, uint8_t form, const char* utf8);
  void FinishModify(Peer& peer, uint8_t form, uint32_t user_id, const std::string& name,
                    const std::string& hash, uint8_t gender);

  ServiceContext& ctx_;
  FailureLimiter failures_;
  WaitingPeers waiting_;
};

}  // namespace mjserver
