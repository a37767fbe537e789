/*
 * Builds lobby dialogs on demand and passes tool-server calls to the session attached to the lobby
 * node. The openers share one path: create the dialog with the lobby as listener, then let Open
 * place it and add it as a child. Install has to run before a request can succeed, because the
 * request functions look the session up on the node and return false without one.
 */
#include "Classes/lobby/AccountServices.h"

#include "Classes/lobby/BankLayer.h"
#include "Classes/lobby/GameRankLayer.h"
#include "Classes/lobby/GameShopLayer.h"
#include "Classes/lobby/ModifyLayer.h"
#include "Classes/lobby/ModifyUserInfoLayer.h"
#include "Classes/lobby/TipModifyLayer.h"
#include "Classes/lobby/ToolServerSession.h"
#include "Classes/lobby/UserInfoLayer.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/CGlobalUnits.h"
#include "engine/director/Director.h"

namespace AccountServices {
namespace {
// A null dialog, from a failed create or a null lobby, passes through as null, so the openers need
// no check of their own before the call.
template <class T>
T* Open(eng::Node* lobby, T* dialog, int tag = eng::Node::kNoTag) {
  if (lobby == nullptr || dialog == nullptr) return nullptr;
  const eng::Size win = eng::Director::Shared().WinSize();
  const CGlobalScreen::Layout layout =
      CGlobalScreen::LayoutFor(static_cast<int>(win.width), static_cast<int>(win.height));
  dialog->SetPosition(-layout.offset_x, -layout.offset_y);
  lobby->AddChild(dialog, 1, tag);
  return dialog;
}
}  // namespace

CToolServerSession* Install(eng::Node* lobby_layer, std::function<void()> draw_user_info) {
  CToolServerSession* session = CToolServerSession::AttachTo(lobby_layer);
  if (session != nullptr) session->SetDrawUserInfo(std::move(draw_user_info));
  return session;
}

UserInfoLayer* menuUserInfoCenter(eng::Node* lobby) {
  return Open(lobby, lobby ? UserInfoLayer::create(lobby) : nullptr);
}

GameShopLayer* menuShop(eng::Node* lobby) {
  return Open(lobby, lobby ? GameShopLayer::create(lobby) : nullptr);
}

BankLayer* menuBank(eng::Node* lobby) {
  BankLayer* bank = Open(lobby, lobby ? BankLayer::create(lobby) : nullptr, kTagBankDialog);
  // With user_id 0 there are no balances to show, so the labels keep the empty text they were
  // created with.
  if (bank != nullptr && g_GlobalUnits.user_id != 0)
    bank->SetUserScoreInfo(g_GlobalUnits.gold, g_GlobalUnits.bank_deposit);
  return bank;
}

GameRankLayer* menuGamePhb(eng::Node* lobby) {
  GameRankLayer* rank = Open(lobby, lobby ? GameRankLayer::create(lobby) : nullptr, kTagRankDialog);
  // The dialog is on the lobby under its tag before the query goes out. A failed send is ignored:
  // the dialog is still returned and stays open.
  if (rank != nullptr) SendRequestRank(lobby);
  return rank;
}

ModifyLayer* menuUserInfoModify(eng::Node* lobby) {
  return Open(lobby, lobby ? ModifyLayer::create(lobby) : nullptr, kTagModifyDialog);
}

ModifyUserInfoLayer* ShowModifyUserInfoLayer(eng::Node* lobby) {
  return Open(lobby, lobby ? ModifyUserInfoLayer::create(lobby) : nullptr, kTagModifyDialog);
}

TipModifyLayer* ShowTipModifyIfAsked(eng::Node* lobby) {
  if (!g_GlobalUnits.show_modify_tip) return nullptr;
  TipModifyLayer* tip = Open(lobby, lobby ? TipModifyLayer::create(lobby) : nullptr);
  // Cleared only after the tip was added; if it could not be built, the flag survives until the
  // next call.
  if (tip != nullptr) g_GlobalUnits.show_modify_tip = false;
  return tip;
}

bool CreateConnectToToolServer(eng::Node* lobby) {
  CToolServerSession* session = CToolServerSession::Of(lobby);
  return session != nullptr && session->CreateConnectToToolServer();
}

bool SendRequestRank(eng::Node* lobby) {
  CToolServerSession* session = CToolServerSession::Of(lobby);
  return session != nullptr && session->SendRequestRank();
}

}  // namespace AccountServices
