// The client's tool-server dispatcher: replies of the tool server (rank rows, bank results,
// name checks, account changes) into the lobby's session, with the rank, bank and modify
// dialogs open so the replies reach them. A dialog a reply closed opens again before the
// next input. Drawn into the recording renderer.
#include <cstdint>

#include "Classes/lobby/AccountServices.h"
#include "Classes/lobby/ToolServerSession.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/CGlobalUnits.h"
#include "engine/core/Layer.h"
#include "fuzz/client/EngineOnce.h"
#include "fuzz/client/Records.h"
#include "tests/common/Loopback.h"

namespace {
eng::Layer* g_lobby = nullptr;
CToolServerSession* g_session = nullptr;

void LogOnUser() {
  g_GlobalUnits.user_id = 4242;
  g_GlobalUnits.game_id = 880001;
  g_GlobalUnits.gold = 12345;
  g_GlobalUnits.bank_deposit = 600;
  CGlobalUnits::CopyText(g_GlobalUnits.account, "fuzz-guest");
  CGlobalUnits::CopyText(g_GlobalUnits.password, "0123456789abcdef");
}

void OpenDialogs() {
  if (g_lobby->GetChildByTag(kTagBankDialog) == nullptr) AccountServices::menuBank(g_lobby);
  if (g_lobby->GetChildByTag(kTagModifyDialog) == nullptr)
    AccountServices::menuUserInfoModify(g_lobby);
  // The rank dialog sends its query to a host where nothing listens: refused at once.
  if (g_lobby->GetChildByTag(kTagRankDialog) == nullptr) AccountServices::menuGamePhb(g_lobby);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eng::testing::Harness& h = mjfuzz::Engine();
  mjfuzz::DrawIntoRecorder();
  CGlobalScreen::ResetForTesting();
  CGlobalScreen::SetFromPicture(960, 640);
  CToolServerSession::SetHost(mjtest::UniqueLoopback());
  LogOnUser();
  eng::Scene* scene = eng::Scene::Create();
  g_lobby = eng::Layer::Create();
  scene->AddChild(g_lobby);
  g_session = AccountServices::Install(g_lobby, [] {});
  h.Run(scene);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LogOnUser();
  OpenDialogs();
  mjfuzz::RecordReader reader(data, size, mjfuzz::ToolKnown());
  mjfuzz::Packet p;
  while (reader.Next(p)) {
    g_session->OnSocketRead(p.command, p.payload.empty() ? nullptr : p.payload.data(),
                            static_cast<std::uint16_t>(p.payload.size()));
  }
  mjfuzz::Engine().Step();
  mjfuzz::ForgetWhatTheInputLeft();
  return 0;
}
