#pragma once
// Test support for the login and lobby scenes: a scripted login server (the server's side of
// the cipher on port 9005 of a loopback address of the test's own), a fixed device serial,
// a clean global state and a frame stepper that waits for the peer with generous deadlines.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/ServerListRecords.h"
#include "engine/testing/Harness.h"
#include "platform/ClientSerialData.h"
#include "protocol/PacketCipher.h"
#include "tests/common/Bytes.h"
#include "tests/common/CipherPeer.h"
#include "tests/common/GlobalUnitsReset.h"
#include "tests/common/TempDir.h"

namespace logintest {

using Bytes = std::vector<std::uint8_t>;
constexpr int kDeadlineMs = mjtest::kPeerDeadlineMs;
using Packet = mjtest::PeerPacket;

// The login server (port 9005); listen=false leaves the listening to the test.
class LoginPeer : public mjtest::CipherPeer {
 public:
  explicit LoginPeer(std::uint16_t port = 9005, bool listen = true) {
    if (listen) Listen(port);
  }
};

// A device-identity bridge that answers with a fixed serial (empty: the host has none).
class FixedSerial : public CClientSerialDataImpl {
 public:
  explicit FixedSerial(std::string serial) : serial_(std::move(serial)) {}
  int ClientSerialData(char* buffer, int size) override { return Fill(buffer, size, serial_); }
  int DeviceName(char* buffer, int size) override { return Fill(buffer, size, "test"); }
  int DeviceDetailName(char* buffer, int size) override { return Fill(buffer, size, "test"); }
  int PhoneNumber(char* buffer, int size) override { return Fill(buffer, size, ""); }

 private:
  static int Fill(char* buffer, int size, const std::string& s) {
    if (buffer == nullptr || size < 1) return 0;
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", s.c_str());
    return 1;
  }
  std::string serial_;
};

inline void UseSerial(const std::string& serial) {
  CGlobalUnits::SetSerialBridgeFactoryForTesting([serial] { return new FixedSerial(serial); });
}

// Everything a logon writes, back to the start (the server list is rebuilt empty).
using mjtest::ResetGlobalUnits;

// A key file of the process's own, so no test touches the real config directory; its
// directory goes when the process ends.
inline void UseTempKeyFile() {
  static const mjtest::TempDir dir("mj-login-key");
  ::setenv("MJ_KEY_FILE", dir.file("secret.key").c_str(), 1);
}

// Steps frames until pred holds; false after a generous real-time deadline.
inline bool StepUntil(eng::testing::Harness& h, const std::function<bool()>& pred,
                      int timeout_ms = kDeadlineMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    h.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Little-endian record building.
using mjtest::AppendBlock;
using mjtest::Put16;
using mjtest::Put32;
using mjtest::PutText;
inline Bytes TextBytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

struct UserRecord {
  std::uint8_t gender = 2;
  std::uint32_t user_id = 1001;
  std::int32_t gold = 5000;
  std::int32_t lobby_counter = 7;
  std::int32_t tickets = 3;
  std::int32_t charm = 9;
  std::int32_t deposit = 200;
  std::string account = "alice";
  std::string nickname = "Alice";  // GB2312
};

// CMD_LogonSuccess with a nickname block (and more blocks appended by the caller).
inline Bytes LogonSuccess(const UserRecord& u) {
  Bytes b(324, 0);
  b[4] = u.gender;
  b[5] = 1;
  Put32(b, 8, u.user_id);
  Put32(b, 12, u.user_id + 50000);
  Put32(b, 16, 77);
  Put32(b, 28, static_cast<std::uint32_t>(u.lobby_counter));
  Put32(b, 32, static_cast<std::uint32_t>(u.gold));
  Put32(b, 36, static_cast<std::uint32_t>(u.tickets));
  PutText(b, 40, u.account);
  Put32(b, 72, static_cast<std::uint32_t>(u.charm));
  Put32(b, 76, static_cast<std::uint32_t>(u.deposit));
  Bytes nick = TextBytes(u.nickname);
  nick.push_back(0);
  AppendBlock(b, 3, nick);
  return b;
}

struct Room {
  std::uint16_t server_id = 1;
  std::uint16_t sort_id = 1;
  std::uint16_t port = 4130;
  std::uint16_t type = 2;
  std::uint32_t online = 10;
  std::string name = "room";
};

// The server list records for kind 17 with these rooms.
inline Bytes TypeRecords() {
  tagGameType t{};
  t.type_id = 1;
  Bytes b(kGameTypeSize);
  WriteGameType(t, b.data());
  return b;
}
inline Bytes KindRecords() {
  tagGameKind k{};
  k.type_id = 1;
  k.kind_id = 17;
  Bytes b(kGameKindSize);
  WriteGameKind(k, b.data());
  return b;
}
inline Bytes ServerRecords(const std::vector<Room>& rooms) {
  Bytes b;
  for (const Room& r : rooms) {
    tagGameServer s{};
    s.sort_id = r.sort_id;
    s.kind_id = 17;
    s.server_id = r.server_id;
    s.server_port = r.port;
    s.server_type = r.type;
    s.online_count = r.online;
    std::snprintf(s.server_name, sizeof s.server_name, "%s", r.name.c_str());
    Bytes one(kGameServerSize);
    WriteGameServer(s, one.data());
    b.insert(b.end(), one.begin(), one.end());
  }
  return b;
}

}  // namespace logintest

#include "Classes/shell/ServerListManager.h"

namespace logintest {
// The server list of a logon with these rooms, as the login server sends it.
inline void FillRooms(const std::vector<Room>& rooms) {
  CServerListManager& list = g_GlobalUnits.server_list;
  if (list.GetInsideCount() == 0) list.InitServerListManager();
  const Bytes t = TypeRecords(), k = KindRecords(), s = ServerRecords(rooms);
  OnServerListMessage(list, SUB_GP_LIST_TYPE, t.data(), t.size());
  OnServerListMessage(list, SUB_GP_LIST_KIND, k.data(), k.size());
  if (!s.empty()) OnServerListMessage(list, SUB_GP_LIST_SERVER, s.data(), s.size());
}
}  // namespace logintest
