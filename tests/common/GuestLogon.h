/*
 * Sends one logon request to port 9005 and polls the socket on the calling thread until a final
 * reply, a dead socket or the time-out. Replies reach OnSocketRead, which writes into
 * g_GlobalUnits and sets the flags that end Run's loop. RoomOnPort then searches the server list
 * those replies filled, so it is of use only after a successful Run.
 */
#pragma once
// The login exchange of a guest as the login scene speaks it, for end-to-end tests that
// start in a room: it fills g_GlobalUnits (user, room token and server list).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Classes/net/ClientTcpSocket.h"
#include "Classes/net/MD5Encrypt.h"
#include "Classes/net/PacketHelper.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/ServerListManager.h"

namespace mjtest {

// One object serves one logon: the two flags are never cleared, so a second Run would skip its
// receive loop.
class GuestClientLogon : public ClientTcpSocketDelegate {
 public:
  // The request as the login scene builds it.
  bool Run(std::uint32_t address, const std::string& serial) {
    std::vector<std::uint8_t> request(88, 0);
    const std::uint32_t version = g_GlobalUnits.client_version;
    std::memcpy(request.data(), &version, 4);
    char digest[33];
    CMD5Encrypt::EncryptData(serial.c_str(), digest);
    std::memcpy(request.data() + 4, digest, 33);
    // At most 32 bytes from offset 37 end at 68, so byte 69 stays zero and ends even a cut serial;
    // the digest still covers the whole serial.
    std::memcpy(request.data() + 37, serial.c_str(), std::min<std::size_t>(serial.size(), 32));
    request[82] = 2;
    return Run(address, request);
  }
  bool Run(std::uint32_t address, std::vector<std::uint8_t> request) {
    using Clock = std::chrono::steady_clock;
    socket_ = __createClientTcpSocket();
    if (socket_ == nullptr || !socket_->Connect(address, 9005, false, 5)) return false;
    socket_->setDelegate(this);
    socket_->SendData(1, 20, request.data(), static_cast<std::uint16_t>(request.size()));
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!finished_ && !failed_ && Clock::now() < end && !socket_->isInvlidSocket()) {
      socket_->didReciveData();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    socket_->CloseSocket(true);
    delete socket_;
    // The end message alone is not enough. The user id must be 0 beforehand, as ResetGlobalUnits
    // leaves it, for this to show that a logon reply came.
    return finished_ && g_GlobalUnits.user_id != 0;
  }

  bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (command.main_cmd == 1 && command.sub_cmd == 100 && size >= 324) {
      std::memcpy(&g_GlobalUnits.user_id, p + 8, 4);
      CRecvPacketHelper blocks(p + 324, static_cast<std::uint16_t>(size - 324));
      tagDataDescribe d;
      for (const void* b = blocks.GetData(d); d.type != DTP_NULL; b = blocks.GetData(d)) {
        if (d.type == DTP_SERVER_PASSWORD && d.size <= 33) {
          // Clearing first keeps the tail of a longer, earlier token from surviving behind a
          // shorter one.
          std::memset(g_GlobalUnits.server_password, 0, 33);
          std::memcpy(g_GlobalUnits.server_password, b, d.size);
          g_GlobalUnits.server_password[32] = '\0';
        }
      }
    } else if (command.main_cmd == 1 && command.sub_cmd == 101) {
      failed_ = true;
    } else if (command.main_cmd == 1 && command.sub_cmd == 102) {
      finished_ = true;
    } else if (command.main_cmd == 2) {
      OnServerListMessage(g_GlobalUnits.server_list, command.sub_cmd, data, size);
    }
    return true;
  }

 private:
  ClientTcpSocketImpl* socket_ = nullptr;
  bool finished_ = false;
  bool failed_ = false;
};

// The last room of the logon's server list on that port, or none.
inline CListServer* RoomOnPort(std::uint16_t port) {
  CListServer* found = nullptr;
  for (std::size_t i = 0; i < g_GlobalUnits.server_list.GetServerCount(); ++i) {
    CListServer* s = g_GlobalUnits.server_list.EnumServerItem(i);
    if (s->GetItemInfo().server_port == port) found = s;
  }
  return found;
}

}  // namespace mjtest
