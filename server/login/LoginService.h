#pragma once
// The login server (port 9005): account and guest logon, registration and the
// account-name check. One request per connection; the connection is closed
// after the final reply.
//
// Replies to a successful logon or registration, in the order the client's
// handler expects: main 1 sub 100 (user record and blocks 3, 4, 307), the server
// list (main 2 subs 100 types, 101 kinds, 102 stations, 103 rooms, 104 end),
// then main 1 sub 102 (finished). A refusal is main 1 sub 101 with a text.
//
// Password hashes and checks run on the context's worker pool: the connection
// waits (its time limits held) and the answer comes when the work is done, or
// at once "busy" when the pool cannot take it.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "server/ServiceContext.h"
#include "server/net/Peer.h"
#include "server/work/WorkerPool.h"

namespace mjserver {

namespace login {
constexpr uint16_t kMainLogon = 1;
constexpr uint16_t kSubAccount = 1;
constexpr uint16_t kSubRegister = 3;
constexpr uint16_t kSubCheckAccount = 9;
constexpr uint16_t kSubGuest = 20;
constexpr uint16_t kSubCheckResult = 4;
constexpr uint16_t kSubSuccess = 100;
constexpr uint16_t kSubError = 101;
constexpr uint16_t kSubFinish = 102;
constexpr uint16_t kMainServerList = 2;

constexpr size_t kAccountLogonSize = 140;
constexpr size_t kGuestLogonSize = 88;
constexpr size_t kRegisterSize = 308;
constexpr size_t kCheckAccountSize = 32;
constexpr size_t kLogonSuccessSize = 324;
constexpr size_t kCheckResultSize = 136;
constexpr size_t kGameTypeSize = 38;
constexpr size_t kGameKindSize = 84;
constexpr size_t kGameStationSize = 40;
constexpr size_t kGameServerSize = 116;
}  // namespace login

class LoginService : public PacketHandler {
 public:
  explicit LoginService(ServiceContext& ctx);

  void OnPacket(Peer& peer, uint16_t main_cmd, uint16_t sub_cmd,
                std::span<const uint8_t> payload) override;
  void OnClose(Peer& peer) override;

  // The server-list records for a client that reached us on local_address.
  std::vector<uint8_t> TypeRecords() const;
  std::vector<uint8_t> KindRecords() const;
  std::vector<uint8_t> StationRecords() const;
  std::vector<uint8_t> ServerRecords(const std::string& local_address) const;

 private:
  void AccountLogon(Peer& peer, std::span<const uint8_t> payload);
  void GuestLogon(Peer& peer, std::span<const uint8_t> payload);
  void Register(Peer& peer, std::span<const uint8_t> payload);
  void CheckAccount(Peer& peer, std::span<const uint8_t> payload);
  void CreateGuest(Peer& peer, const std::vector<uint8_t>& key, const std::string& hash);
  void Refuse(Peer& peer, const char* utf8_text);
  void Succeed(Peer& peer, const Account& account);
  // Runs work off the loop, then then(peer, ran) on the loop if the peer is
  // still open, and closes it; "busy" at once when the pool refuses.
  void Defer(Peer& peer, std::function<void()> work, std::function<void(Peer&, bool ran)> then);

  ServiceContext& ctx_;
  LogonLimiter limiter_;
  WaitingPeers waiting_;
};

}  // namespace mjserver
