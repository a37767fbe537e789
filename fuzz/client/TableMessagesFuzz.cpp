// The table view's game messages through the frame bridge: a real room scene with the real
// table view, seated with three others, its link accepted by a server that only drains what
// the client sends. Each input's game (main 100) and frame (main 101) messages go into the
// room's dispatcher, which hands them to the view; the view starts from a reset table. If
// an input took the view away, the room is built again. Drawn into the recording renderer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/ListItem.h"
#include "Classes/table/CGameView.h"
#include "engine/base/Object.h"
#include "engine/core/Layer.h"
#include "fuzz/client/EngineOnce.h"
#include "fuzz/client/Records.h"
#include "tests/common/Loopback.h"
#include "tests/room/RoomTestRecords.h"

namespace {

constexpr std::uint32_t kMe = 1001;
constexpr std::uint16_t kMyChair = 1;
constexpr std::uint16_t kPort = 4130;

// Accepts every link and throws away what arrives.
class DrainServer {
 public:
  explicit DrainServer(const std::string& address) : address_(address) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kPort);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0)
      __builtin_trap();
    thread_ = std::thread([this] { Loop(); });
    thread_.detach();
  }
  std::uint32_t address() const {
    in_addr a{};
    inet_pton(AF_INET, address_.c_str(), &a);
    return a.s_addr;
  }

 private:
  void Loop() {
    std::vector<pollfd> fds{{fd_, POLLIN, 0}};
    char buf[65536];
    for (;;) {
      if (poll(fds.data(), fds.size(), 100) <= 0) continue;
      for (std::size_t i = fds.size(); i-- > 0;) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        if (i == 0) {
          const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (c >= 0) fds.push_back({c, POLLIN, 0});
        } else if (read(fds[i].fd, buf, sizeof buf) <= 0) {
          close(fds[i].fd);
          fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
    }
  }
  std::string address_;
  int fd_ = -1;
  std::thread thread_;
};

DrainServer* g_server = nullptr;
CListServer* g_list_item = nullptr;
CGameRoomScene* g_room = nullptr;
eng::Ref<eng::Node> g_room_ref;

void Deliver(std::uint16_t main, std::uint16_t sub, std::vector<std::uint8_t> b) {
  CMD_Command c{main, sub};
  g_room->OnSocketRead(c, b.empty() ? nullptr : b.data(), static_cast<std::uint16_t>(b.size()));
}

CGameView* View() {
  return g_room != nullptr ? dynamic_cast<CGameView*>(g_room->GetGameViewNode()) : nullptr;
}

// The room on screen, the player and three others seated at table 5, the view loaded.
void BuildRoom() {
  eng::testing::Harness& h = mjfuzz::Engine();
  g_room_ref.reset();
  g_room = nullptr;
  h.Run(eng::Scene::Create());
  g_GlobalUnits.user_id = kMe;
  g_GlobalUnits.current_server = g_list_item;
  eng::Scene* s = CGameRoomScene::scene(CGameRoomScene::ViewFactory<CGameView>());
  if (s == nullptr) __builtin_trap();
  g_room = static_cast<CGameRoomScene*>(s->Children().front());
  g_room_ref = eng::Ref<eng::Node>(g_room);
  h.GetDirector().PushScene(s);
  h.Step();
  Deliver(3, 100, roomtest::RoomConfig(60, 2, 0, 0));
  for (std::uint16_t chair = 0; chair < 4; ++chair) {
    roomtest::UserFields u;
    u.user_id = chair == kMyChair ? kMe : 2000 + chair;
    u.table = 5;
    u.chair = chair;
    u.status = 2;
    u.nickname = "player" + std::to_string(chair);
    if (chair == kMyChair) {  // enters standing, then sits down
      u.table = 0xFFFF;
      u.chair = 0xFFFF;
      u.status = 1;
    }
    Deliver(2, 100, roomtest::UserEnter(u));
  }
  Deliver(2, 101, roomtest::UserStatus(kMe, 5, kMyChair, 2));
  for (int i = 0; i < 600 && (View() == nullptr || !View()->LoadingFinished()); ++i) h.Step();
  if (View() == nullptr || !View()->LoadingFinished()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mjfuzz::DrawIntoRecorder();
  const std::string address = mjtest::UniqueLoopback();
  g_server = new DrainServer(address);
  tagGameServer info{};
  info.kind_id = 17;
  info.server_id = 3;
  info.server_port = kPort;
  info.server_addr = g_server->address();
  g_list_item = new CListServer(nullptr, nullptr, info);
  BuildRoom();
  mjfuzz::BeforeEngineEnds().push_back([] {
    g_room_ref.reset();
    g_room = nullptr;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CGameView* view = View();
  if (view == nullptr || !view->LoadingFinished() || g_room->IsReconnecting()) {
    BuildRoom();
    view = View();
  }
  eng::Ref<eng::Node> keep(view);
  view->ResetTable();
  view->SetGameStatus(CGameView::kStatusFree);
  mjfuzz::RecordReader reader(data, size, mjfuzz::TableKnown());
  mjfuzz::Packet p;
  while (reader.Next(p)) {
    // Only what reaches the view: game and frame messages.
    if (p.command.main_cmd != 100 && p.command.main_cmd != 101)
      p.command.main_cmd = static_cast<std::uint16_t>(100 + (p.command.main_cmd & 1));
    g_room->OnSocketRead(p.command, p.payload.empty() ? nullptr : p.payload.data(),
                         static_cast<std::uint16_t>(p.payload.size()));
  }
  Deliver(2, 108, {});  // the heartbeat's answer, as a live server gives it
  mjfuzz::Engine().Step();
  mjfuzz::ForgetWhatTheInputLeft();
  return 0;
}
