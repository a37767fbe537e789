// The login link cut at every byte offset of a guest logon, toward the server and toward
// the client, between the real login scene and the local server (the chaos tests take a
// sample of these offsets). Each cut must be told (a message box, no lobby), and the next
// try must reach the lobby with every room once. A cut after the exchange's last byte may
// reach the lobby (the logon was whole). Counters: offsets tried, cuts told, tries that
// recovered, logons whole before their cut, and the faults (a lobby with rooms doubled or
// missing, after a cut or after the retry; 0).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "Classes/lobby/CLobbyScene.h"
#include "Classes/lobby/TipModifyLayer.h"
#include "Classes/login/LoginScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "engine/core/Layer.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Menu.h"
#include "protocol/Ports.h"
#include "server/base/ServerConfig.h"
#include "tests/common/FaultProxy.h"
#include "tests/common/FindNode.h"
#include "tests/common/LocalServer.h"
#include "tests/login/LoginTestPeer.h"

namespace {

using mjtest::FindIn;
using mjtest::Toward;

struct Counts {
  int offsets = 0, told = 0, recovered = 0, whole_before_cut = 0, rooms_wrong = 0;
};

std::size_t Rooms() {
  std::size_t rooms = 0;
  for (const mjserver::RoomConfig& r : mjserver::DefaultRooms())
    if (r.kind_id == 17 && (r.server_type == 2 || r.server_type == 4 || r.server_type == 256))
      ++rooms;
  return rooms;
}

bool RoomsOnce() {
  std::set<std::pair<std::uint16_t, std::uint16_t>> seen;
  for (std::size_t i = 0; i < g_GlobalUnits.server_list.GetServerCount(); ++i) {
    const tagGameServer& s = g_GlobalUnits.server_list.EnumServerItem(i)->GetItemInfo();
    if (!seen.insert({s.kind_id, s.server_id}).second) return false;
  }
  return seen.size() == Rooms();
}

// Every offset in one direction until a logon goes through without being cut.
void CutEveryOffset(Toward toward, Counts& c) {
  logintest::UseTempKeyFile();
  logintest::ResetGlobalUnits();
  logintest::UseSerial("BENCH-LOGIN-CUT-" + std::to_string(getpid()));
  auto harness = std::make_unique<eng::testing::Harness>(eng::testing::HarnessOptions{
      .width = 960, .height = 640, .asset_dir = MJ_SOURCE_DIR "/assets"});
  mjserver::ServerOptions o = mjtest::LocalServerOptions();
  o.logon_pause_ms = 0;
  auto proxy = std::make_unique<mjtest::FaultProxy>(mjtest::UniqueLoopback(), o.address);
  o.advertised_address = proxy->address();
  mjtest::LocalServer server;
  std::string error;
  if (!server.Start(o, "mj-bench-login-cut", &error) ||
      !proxy->Start({mjproto::kLoginPort}, &error))
    return;
  LoginScene::SetLoginHost(proxy->address());
  harness->Run(
      LoginScene::scene([] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); }));
  harness->Advance(1.0);
  auto running = [] { return eng::Director::Shared().RunningScene(); };
  auto lobby = [&] { return FindIn<CLobbyScene>(running()); };
  auto tap_guest = [&] {
    LoginScene* login = FindIn<LoginScene>(running());
    harness->TapNode(login->background()
                         ->GetChildByTag(LoginScene::kTagMenu)
                         ->GetChildByTag(LoginScene::kButtonGuest));
  };
  auto forget_boxes = [&] {
    harness->GetDirector().MessageBoxes().Clear();
    harness->GetDirector().MessageBoxes().ClearHistory();
  };
  auto back_to_login = [&] {
    harness->Step(2);
    if (FindIn<TipModifyLayer>(lobby()) != nullptr) harness->PressBack();
    lobby()->menuReturn(nullptr);
    logintest::StepUntil(*harness, [&] { return lobby() == nullptr; });
    forget_boxes();
  };
  for (std::size_t offset = 0;; ++offset) {
    const int cuts = proxy->Cuts();
    mjtest::Fault cut;
    cut.toward = toward;
    cut.cut_at = offset;
    proxy->ArmNext(mjproto::kLoginPort, cut);
    tap_guest();
    if (!logintest::StepUntil(
            *harness, [&] { return lobby() != nullptr || !harness->MessageBoxes().empty(); }))
      break;
    if (proxy->Cuts() == cuts) {  // the whole exchange went through: past the last offset
      if (lobby() != nullptr) back_to_login();
      break;
    }
    ++c.offsets;
    if (lobby() != nullptr) {
      if (RoomsOnce() && g_GlobalUnits.user_id != 0)
        ++c.whole_before_cut;
      else
        ++c.rooms_wrong;
      back_to_login();
      continue;
    }
    ++c.told;
    forget_boxes();
    harness->Step();
    tap_guest();
    if (logintest::StepUntil(*harness, [&] { return lobby() != nullptr; })) {
      ++c.recovered;
      if (!RoomsOnce()) ++c.rooms_wrong;
      back_to_login();
    }
  }
  harness.reset();
  proxy.reset();
  server.Stop();
  CGlobalUnits::SetSerialBridgeFactoryForTesting({});
  LoginScene::SetLoginHost("");
  logintest::ResetGlobalUnits();
}

void BM_LoginCutAtEveryOffset(benchmark::State& state) {
  const Toward toward = state.range(0) == 0 ? Toward::kServer : Toward::kClient;
  for (auto _ : state) {
    Counts c;
    CutEveryOffset(toward, c);
    state.counters["offsets"] = c.offsets;
    state.counters["told"] = c.told;
    state.counters["recovered"] = c.recovered;
    state.counters["whole_before_cut"] = c.whole_before_cut;
    state.counters["rooms_wrong"] = c.rooms_wrong;
  }
}
// 0: toward the server, 1: toward the client.
BENCHMARK(BM_LoginCutAtEveryOffset)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
