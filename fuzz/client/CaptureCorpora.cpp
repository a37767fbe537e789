// Captures the seed corpora of the client's dispatcher fuzz targets from real play against
// the local server: a guest logon (login), the tool server's four replies (tool), and a room
// visit with rounds played under trusteeship (room; its game and frame messages: table).
// Each packet is written as the socket handed it over, in the targets' input format.
// Usage: fuzz_client_capture <corpus directory>   (writes <dir>/<target>/captured-NNN)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/lobby/ToolServerRecords.h"
#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/CGameView.h"
#include "engine/core/Layer.h"
#include "engine/testing/Harness.h"
#include "fuzz/client/Records.h"
#include "tests/common/GuestLogon.h"
#include "tests/common/LocalServer.h"
#include "tests/room/RoomTestPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

// One received packet. The payload is a copy, so it does not depend on the socket's buffer after
// the callback.
struct Seen {
  CMD_Command command;
  std::vector<std::uint8_t> payload;
};

// Splits a packet stream into corpus files of at most `per_file` packets and ~6 KB.
void WriteCorpus(const std::filesystem::path& dir, std::span<const mjfuzz::Known> known,
                 const std::vector<Seen>& seen, std::size_t per_file) {
  std::filesystem::create_directories(dir);
  std::vector<std::uint8_t> file;
  std::size_t in_file = 0;
  int n = 0;
  // Writes the collected packets as the next numbered file and starts a new one. An empty buffer
  // writes nothing, so the final call adds no empty file when the last packet has just filled one.
  auto flush = [&] {
    if (file.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "captured-%03d", n++);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    file.clear();
    in_file = 0;
  };
  for (const Seen& s : seen) {
    mjfuzz::RecordReader::Append(file, known, s.command, s.payload.data(),
                                 static_cast<std::uint16_t>(s.payload.size()));
    // Both limits are tested after the packet is appended, so packets are never split and a file
    // may pass 6000 bytes by part of its last one. With per_file at 48, 100 small packets make
    // files of 48, 48 and 4.
    if (++in_file >= per_file || file.size() > 6000) flush();
  }
  flush();
  std::printf("%s: %zu packets in %d files\n", dir.c_str(), seen.size(), n);
}

// Runs the normal guest logon and keeps a copy of each packet. The copy is taken before the base
// class handles the data, which it receives through a non-const pointer and could change.
class LoginTap : public mjtest::GuestClientLogon {
 public:
  std::vector<Seen> seen;
  bool OnSocketRead(CMD_Command c, void* data, std::uint16_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    seen.push_back({c, std::vector<std::uint8_t>(p, p + size)});
    return GuestClientLogon::OnSocketRead(c, data, size);
  }
};

// Between a socket and its delegate: records what the socket hands over.
class Tap : public ClientTcpSocketDelegate {
 public:
  // Not owned. When null, packets are only recorded and reported as handled, which is how the tool
  // requests use it.
  ClientTcpSocketDelegate* inner = nullptr;
  std::vector<Seen> seen;
  bool OnSocketRead(CMD_Command c, void* data, std::uint16_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    seen.push_back({c, std::vector<std::uint8_t>(p, p + size)});
    return inner != nullptr ? inner->OnSocketRead(c, data, size) : true;
  }
  void OnSocketClose(ClientTcpSocketImpl* s, int e) override {
    if (inner != nullptr) inner->OnSocketClose(s, e);
  }
  void OnSocketConnect(ClientTcpSocketImpl* s, long code) override {
    if (inner != nullptr) inner->OnSocketConnect(s, code);
  }
};

// Sends one request over a connection of its own and collects what comes back in tap, for at most
// three seconds. A failed connection adds nothing to tap and is not reported, so the corpus then
// simply lacks that reply.
template <std::size_t N>
void ToolRequest(std::uint32_t address, std::uint16_t sub, const std::array<std::uint8_t, N>& r,
                 Tap& tap) {
  ClientTcpSocketImpl* s = __createClientTcpSocket();
  if (!s->Connect(address, kToolServerPort, false, 5)) {
    delete s;
    return;
  }
  s->setDelegate(&tap);
  std::array<std::uint8_t, N> copy = r;
  s->SendData(MDM_GR_TOOL, sub, copy.data(), static_cast<std::uint16_t>(N));
  // The same tap serves several requests, so a reply is recognised by the list growing beyond this
  // count, not by the list being non-empty.
  const std::size_t before = tap.seen.size();
  const auto end = Clock::now() + std::chrono::seconds(3);
  // Rank rows come until the end row; the other requests have one reply.
  while (Clock::now() < end && !s->isInvlidSocket()) {
    s->didReciveData();
    // A rank query does not stop at the first packet; its loop runs until the socket turns invalid
    // or the time is up.
    if (tap.seen.size() > before && sub != SUB_GR_QUERY_USER_RANK) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  s->CloseSocket(true);
  delete s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  mjserver::ServerOptions options = mjtest::LocalServerOptions();
  // With no waiting or thinking time for the computer players, the rounds below have a better
  // chance to finish within their time limits.
  options.computer_wait_ms = 0;
  options.computer_think_ms = 0;
  mjtest::LocalServer server;
  std::string error;
  if (!server.Start(options, "mj-capture", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::uint32_t address = roomtest::Addr(options.address);

  LoginTap login;
  g_GlobalUnits.server_list.InitServerListManager();
  // The process id gives captures that run at the same time different guest serials.
  if (!login.Run(address, "capture-serial-" + std::to_string(getpid()))) {
    std::fprintf(stderr, "guest logon failed\n");
    return 1;
  }
  WriteCorpus(out / "fuzz_client_login", mjfuzz::LoginKnown(), login.seen, 64);

  Tap tool;
  CMD_GR_QueryUserRank rank;
  // The id is that of the guest who has just logged on, so the tool requests must follow the
  // logon.
  rank.user_id = g_GlobalUnits.user_id;
  ToolRequest(address, SUB_GR_QUERY_USER_RANK, rank.Encode(), tool);
  CMD_GR_BankOperate bank;
  bank.mode = 0;
  bank.user_id = g_GlobalUnits.user_id;
  bank.amount = 1;
  ToolRequest(address, SUB_GR_BANK_OPERATE, bank.Encode(), tool);
  // The record is reused: the second bank request keeps the user id and amount from above and
  // changes only the mode and the password field.
  bank.mode = 1;
  std::snprintf(bank.password_md5, sizeof bank.password_md5, "%s",
                "00000000000000000000000000000000");
  ToolRequest(address, SUB_GR_BANK_OPERATE, bank.Encode(), tool);
  CMD_GR_CheckName check;
  std::snprintf(check.name, sizeof check.name, "%s", "capture-name");
  ToolRequest(address, SUB_GR_CHECK_NAME, check.Encode(), tool);
  CMD_GR_ModifyAccount modify;
  modify.user_id = g_GlobalUnits.user_id;
  std::snprintf(modify.name, sizeof modify.name, "%s", "capture-nick");
  ToolRequest(address, SUB_GR_MODIFY_ACCOUNT, modify.Encode(), tool);
  // Few packets per file here, as most requests bring a single reply.
  WriteCorpus(out / "fuzz_client_tool", mjfuzz::ToolKnown(), tool.seen, 8);

  // A room visit: seated with three computer players, rounds under trusteeship.
  std::vector<Seen> room_seen, table_seen;
  {
    // The room and its harness live only in this block. The two vectors are declared outside it,
    // so the packets are still there when the files are written below.
    eng::testing::HarnessOptions h;
    h.asset_dir = MJ_SOURCE_DIR "/assets";
    eng::testing::Harness harness(h);
    g_GlobalUnits.current_server = mjtest::RoomOnPort(4130);
    if (g_GlobalUnits.current_server == nullptr) return 1;
    harness.Run(eng::Scene::Create());
    eng::Scene* scene = CGameRoomScene::scene(CGameRoomScene::ViewFactory<CGameView>());
    auto* room = static_cast<CGameRoomScene*>(scene->Children().front());
    // Holds the room for as long as the raw pointers below, tap.inner among them, are used.
    eng::Ref<eng::Node> keep_room(room);
    harness.GetDirector().PushScene(scene);
    Tap tap;
    tap.inner = static_cast<CRoomSession*>(room);
    // Looked up again on each call, because the node may not exist yet while the room loads; the
    // result is null until it is a CGameView.
    auto view = [&] { return dynamic_cast<CGameView*>(room->GetGameViewNode()); };
    // Runs frames until the condition holds or the time is up, and returns its final state. The
    // tap is set again before each step, since the room may open its socket during a step and the
    // tap has to be in place before that socket is read.
    auto step_until = [&](const std::function<bool()>& cond, int seconds) {
      const auto end = Clock::now() + std::chrono::seconds(seconds);
      while (!cond() && Clock::now() < end) {
        if (ClientTcpSocketImpl* s = room->GetRoomSocket()) s->setDelegate(&tap);
        harness.Step();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      return cond();
    };
    if (!step_until(
            [&] {
              // The null test comes first, as the first frames may pass before there is a view.
              return view() != nullptr && view()->LoadingFinished() &&
                     view()->StartButton()->IsVisible();
            },
            30))
      return 1;
    CGameView* v = view();
    eng::Ref<eng::Node> keep_view(v);
    // Each round starts the game, waits for play, hands the seat to trusteeship and waits until
    // the table is free again. The results of the waits are ignored, so a round that runs out of
    // time still leaves its packets in the capture.
    for (int round = 0; round < 2; ++round) {
      v->menubtGameStart();
      step_until([&] { return v->GetGameStatus() == CGameView::kStatusPlaying; }, 30);
      v->menubtTrusteeship();
      step_until([&] { return v->GetGameStatus() == CGameView::kStatusFree; }, 120);
    }
    // The room target sees the whole link; the table target its game and frame messages.
    room_seen = tap.seen;
    // Packets with main command 100 or 101 end up in both lists, the others only in room_seen;
    // their order is kept.
    for (const Seen& s : tap.seen)
      if (s.command.main_cmd == 100 || s.command.main_cmd == 101) table_seen.push_back(s);
  }
  WriteCorpus(out / "fuzz_client_room", mjfuzz::RoomKnown(), room_seen, 48);
  WriteCorpus(out / "fuzz_client_table", mjfuzz::TableKnown(), table_seen, 48);
  // Stopped last, after the logon, the tool requests and the room visit have all used it.
  server.Stop();
  return 0;
}
