// The client's login dispatcher: packets of the login link into the login scene as its
// socket hands them over (logon answers, the server list, system records). The server list
// starts empty for each input.
#include <cstdint>
#include <memory>

#include "Classes/login/LoginScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "engine/base/Object.h"
#include "engine/core/Layer.h"
#include "fuzz/client/EngineOnce.h"
#include "fuzz/client/Records.h"

namespace {
LoginScene* g_login = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eng::testing::Harness& h = mjfuzz::Engine();
  // No lobby: a finished logon stays on the login scene.
  eng::Scene* scene = LoginScene::scene([]() -> eng::Scene* { return nullptr; });
  if (scene == nullptr) __builtin_trap();
  g_login = static_cast<LoginScene*>(scene->Children().front());
  g_login->Retain();
  mjfuzz::BeforeEngineEnds().push_back([] { g_login->Release(); });
  h.Run(scene);
  h.Advance(1.0);  // loaded
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty list with its root for each input (the list itself only ever gains items).
  std::destroy_at(&g_GlobalUnits.server_list);
  std::construct_at(&g_GlobalUnits.server_list);
  g_GlobalUnits.server_list.InitServerListManager();
  g_GlobalUnits.user_id = 0;
  mjfuzz::RecordReader reader(data, size, mjfuzz::LoginKnown());
  mjfuzz::Packet p;
  while (reader.Next(p)) {
    g_login->OnSocketRead(p.command, p.payload.empty() ? nullptr : p.payload.data(),
                          static_cast<std::uint16_t>(p.payload.size()));
  }
  mjfuzz::Engine().Step();
  mjfuzz::ForgetWhatTheInputLeft();
  return 0;
}
