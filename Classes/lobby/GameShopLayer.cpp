/*
 * Puts a dialog over the lobby with a return button and a button that opens the payment address
 * through the platform bridge. The address lives in one process-wide string that SetPaymentUrl
 * replaces and PaymentUrl reads.
 */
#include "Classes/lobby/GameShopLayer.h"

#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"
#include "platform/WebViewImpl.h"

#ifndef MJ_DEFAULT_PAYMENT_URL
// A build can define the macro to supply its own starting address; SetPaymentUrl can still replace
// it at run time.
#define MJ_DEFAULT_PAYMENT_URL "http://127.0.0.1/"
#endif

namespace {
// The function-local static is built on first use, so it is ready even for a caller that runs
// during static initialisation.
std::string& PaymentUrlSetting() {
  static std::string url = MJ_DEFAULT_PAYMENT_URL;
  return url;
}
}  // namespace

void GameShopLayer::SetPaymentUrl(std::string url) { PaymentUrlSetting() = std::move(url); }
const std::string& GameShopLayer::PaymentUrl() { return PaymentUrlSetting(); }

GameShopLayer* GameShopLayer::create(eng::Node* listener) {
  auto* layer = eng::MakeAutoreleased<GameShopLayer>();
  return layer->init(listener) ? layer : nullptr;
}

bool GameShopLayer::init(eng::Node* listener) {
  InitBackdrop(0, true);
  const float px = ProX(), py = ProY();
  panel_ = eng::Sprite::Create("ShopBg.png");
  if (panel_ == nullptr) return false;
  panel_->SetPosition(480 * px, 320 * py);
  AddChild(panel_);
  menu_ = eng::Menu::Create();
  menu_->SetPosition(0, 0);
  panel_->AddChild(menu_);
  auto* back = eng::MenuItemImage::Create("btReturn_Nor.png", "btReturn_Sel.png",
                                          [this](eng::Node* s) { menubtReturn(s); });
  auto* topup = eng::MenuItemImage::Create("btGuanWangCZNor.png", "btGuanWangCZSel.png",
                                           [this](eng::Node* s) { menubtgotoUrl(s); });
  if (!back || !topup) return false;
  back->SetPosition((back->ContentSize().width / 2 + 18) * px, (628 - back->ContentSize().height / 2) * px);
  topup->SetPosition(480 * px, 320 * py);
  menu_->AddChild(back);
  menu_->AddChild(topup);
  AddForwarded(menu_);
  initDialog(listener, nullptr);
  return true;
}

// The address is read at the press, so a change made while the dialog is open still applies.
void GameShopLayer::menubtgotoUrl(eng::Node*) { OpenURLThroughBridge(PaymentUrl().c_str()); }

void GameShopLayer::menubtReturn(eng::Node* sender) { cancelMenuItemCallback(sender); }
