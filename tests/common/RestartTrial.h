#pragma once
// One trial of a server killed with SIGKILL and started again: the local server runs as
// its own program on a database file, the client sits at a table (optionally playing a
// round), the server is killed, started again after a pause, and the client is timed from
// the restarted server's listening to being back at its table and chair.
// Shared by the chaos tests and the restart benchmark.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/CGameView.h"
#include "engine/director/Director.h"
#include "engine/testing/Harness.h"
#include "server/store/Database.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/GlobalUnitsReset.h"
#include "tests/common/GuestLogon.h"
#include "tests/common/Loopback.h"
#include "tests/common/TempDir.h"
#include "tests/server/TestClient.h"

namespace mjtest {

struct RestartResult {
  bool ok = false;
  std::string why;                // when not ok
  double back_after_s = -1;       // from listening again to back at the table
  bool same_seat = false;         // the server has the client at its old table and chair
  bool neighbour_seated = false;  // and the player who did not come back at theirs
  bool stayed_in_room = false;    // no message box, no return to the lobby
  int64_t gold_before = 0, gold_after = 0;
  int64_t rounds_before = 0, rounds_after = 0;  // stored rounds of the player
};

class RestartTrial {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::uint16_t kRoomPort = 4130;

  // server: the mahjong-server program.
  explicit RestartTrial(std::string server) : server_(std::move(server)), dir_("mj-restart") {
    address_ = UniqueLoopback();
  }
  ~RestartTrial() {
    room_ref_.reset();
    harness_.reset();
    ResetGlobalUnits();
    child_.reset();
  }

  RestartResult Run(double pause_s, bool in_round) {
    RestartResult r;
    if (!StartServer(&r)) return r;
    eng::testing::HarnessOptions h;
    h.width = 960;
    h.height = 640;
    h.asset_dir = MJ_SOURCE_DIR "/assets";
    harness_ = std::make_unique<eng::testing::Harness>(h);
    // Someone at the first table, so the client's quick start sits elsewhere: a quick
    // start after the restart, with that seat forgotten, would not find the same chair.
    if (!SeatNeighbour()) return Fail(&r, "the neighbour found no seat");
    g_GlobalUnits.server_list.InitServerListManager();
    GuestClientLogon logon;
    if (!logon.Run(Addr(), "restart-" + std::to_string(getpid()) + "-" + address_))
      return Fail(&r, "no logon");
    CListServer* room = RoomOnPort(kRoomPort);
    if (room == nullptr) return Fail(&r, "no room in the list");
    g_GlobalUnits.current_server = room;
    harness_->Run(eng::Scene::Create());
    eng::Scene* scene = CGameRoomScene::scene(CGameRoomScene::ViewFactory<CGameView>());
    if (scene == nullptr) return Fail(&r, "no room scene");
    room_ = static_cast<CGameRoomScene*>(scene->Children().front());
    room_ref_ = eng::Ref<eng::Node>(room_);
    harness_->GetDirector().PushScene(scene);
    if (!StepUntil([&] { return AtTheTable(); }, 60)) return Fail(&r, "never at the table");
    const std::uint16_t table = room_->GetOwnUser()->table_id;
    const std::uint16_t chair = room_->GetOwnUser()->chair_id;
    if (table == 0) return Fail(&r, "the neighbour's table was free");
    if (in_round) {
      harness_->TapNode(View()->StartButton());
      if (!StepUntil([&] { return View()->GetGameStatus() == CGameView::kStatusPlaying; }, 60))
        return Fail(&r, "the round never started");
    }
    Stored(&r.gold_before, &r.rounds_before);

    kill(child_->pid, SIGKILL);
    waitpid(child_->pid, nullptr, 0);
    child_->pid = -1;
    // The client runs on while the server is away.
    const auto restart_at = Clock::now() + std::chrono::duration<double>(pause_s);
    StepUntil([&] { return Clock::now() >= restart_at; }, 30);
    if (!StartServer(&r)) return r;
    const auto listening = Clock::now();
    const int attempts = room_->GetReconnectAttempts();
    if (!StepUntil(
            [&] {
              return room_->GetReconnectAttempts() > attempts && SeatedAt(table, chair) &&
                     AtTheTable();
            },
            30))
      return Fail(&r, "not back at the table (reconnects " +
                          std::to_string(room_->GetReconnectAttempts()) + ")");
    r.back_after_s = std::chrono::duration<double>(Clock::now() - listening).count();
    // As the server has it, seen by someone else coming into the room: the client's own
    // record could still show the seat it had.
    r.same_seat = ServerSeatOf(g_GlobalUnits.user_id) == std::make_pair(table, chair);
    r.neighbour_seated =
        ServerSeatOf(neighbour_id_) == std::make_pair<std::uint16_t, std::uint16_t>(0, 0);
    r.stayed_in_room = harness_->MessageBoxes().empty() && !room_->IsExitRequested();
    Stored(&r.gold_after, &r.rounds_after);
    r.ok = true;
    return r;
  }

 private:
  std::uint32_t Addr() const {
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(address_.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    return a | b << 8 | c << 16 | d << 24;
  }
  RestartResult Fail(RestartResult* r, std::string why) {
    r->ok = false;
    r->why = std::move(why);
    return *r;
  }
  bool StartServer(RestartResult* r) {
    child_ = std::make_unique<Child>();
    if (!child_->Start({server_, "--address", address_, "--db", dir_.file("server.db"), "--control",
                        "-", "--password-cost", "min", "--hash-workers", "1", "--computer-wait-ms",
                        "0", "--computer-think-ms", "0"},
                       {})) {
      Fail(r, "cannot start the server");
      return false;
    }
    // Its start-up line comes once every port is bound.
    if (!child_->WaitFor("serving on", std::chrono::seconds(30))) {
      Fail(r, "the server did not start: " + child_->seen);
      return false;
    }
    return true;
  }
  // A guest of its own logged on and in the room; its user id, or 0.
  std::uint32_t GuestInRoom(TestClient& c, const std::string& serial,
                            std::vector<Packet>* room_packets) {
    if (!c.Connect(address_, 9005)) return 0;
    if (!c.Send(1, 20, GuestLogon("5f4dcc3b5aa765d61d8327deb882cf99", serial))) return 0;
    auto first = c.Receive();
    if (!first || !first->Is(1, 100) || first->payload.size() < 324) return 0;
    const std::uint32_t user_id = first->U32(8);
    std::string token;
    for (std::size_t at = 324; at + 4 <= first->payload.size();) {
      const std::uint16_t size = first->U16(at), type = first->U16(at + 2);
      if (type == 4) token = first->Text(at + 4, size);
      at += 4 + size;
    }
    c.Close();
    if (!c.Connect(address_, kRoomPort) || !c.Send(1, 2, RoomLogon(user_id, token)) ||
        !c.WaitFor(1, 102, room_packets))
      return 0;
    return user_id;
  }
  // The table and chair the room's user list gives the user.
  std::pair<std::uint16_t, std::uint16_t> ServerSeatOf(std::uint32_t user_id) {
    TestClient c;
    std::vector<Packet> packets;
    if (GuestInRoom(c, "observer-" + std::to_string(++observers_) + "-" + address_, &packets) == 0)
      return {0xFFFF, 0xFFFF};
    for (const Packet& p : packets)
      if (p.Is(2, 100) && p.U32(4) == user_id) return {p.U16(32), p.U16(34)};
    return {0xFFFF, 0xFFFF};
  }
  bool SeatNeighbour() {
    neighbour_ = std::make_unique<TestClient>();
    TestClient& c = *neighbour_;
    const std::uint32_t user_id = GuestInRoom(c, "neighbour-" + address_, nullptr);
    if (user_id == 0) return false;
    neighbour_id_ = user_id;
    const std::vector<std::uint8_t> sit = {0, 0, 0, 0, 0};  // table 0, chair 0, no password
    if (!c.Send(2, 1, sit)) return false;
    // Seated once the table is in play or its computer players have come.
    for (;;) {
      auto p = c.Receive(10000);
      if (!p) return false;
      if (p->Is(2, 101) && p->U32(0) == user_id && p->U16(4) == 0) return true;
    }
  }
  void Stored(int64_t* gold, int64_t* rounds) {
    std::string error;
    auto db = mjserver::Database::Open(dir_.file("server.db"), &error);
    if (!db) return;
    if (auto a = db->FindById(g_GlobalUnits.user_id)) *gold = a->gold;
    *rounds = db->RoundsOf(g_GlobalUnits.user_id);
  }
  // On the real clock: the pauses measured are the client's own, and the heartbeat
  // counts no faster than it would for a person.
  bool StepUntil(const std::function<bool()>& cond, int seconds) {
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    const double virtual_start = harness_->Now();
    while (!cond()) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const double real = std::chrono::duration<double>(Clock::now() - start).count();
      if (harness_->Now() - virtual_start < real) harness_->Step();
    }
    return true;
  }
  CGameView* View() const {
    return room_ != nullptr ? dynamic_cast<CGameView*>(room_->GetGameViewNode()) : nullptr;
  }
  bool AtTheTable() const {
    CGameView* view = View();
    if (view == nullptr || !view->LoadingFinished() || room_->IsReconnecting()) return false;
    if (room_->GetRoomSocket() == nullptr || room_->GetRoomSocket()->isInvlidSocket()) return false;
    for (std::uint16_t c = 0; c < 4; ++c)
      if (view->GetUserInfo(c) == nullptr) return false;
    return view->StartButton()->IsVisible();
  }
  bool SeatedAt(std::uint16_t table, std::uint16_t chair) const {
    const tagUserData* me = room_->GetOwnUser();
    return me != nullptr && me->table_id == table && me->chair_id == chair;
  }

  std::string server_;
  TempDir dir_;
  std::string address_;
  std::unique_ptr<Child> child_;
  std::unique_ptr<TestClient> neighbour_;
  std::uint32_t neighbour_id_ = 0;
  int observers_ = 0;
  std::unique_ptr<eng::testing::Harness> harness_;
  CGameRoomScene* room_ = nullptr;
  eng::Ref<eng::Node> room_ref_;
};

}  // namespace mjtest
