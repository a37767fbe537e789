/*
 * Builds the tip panel that shows the logged-on account beside a masked password, with one button
 * to close and one to go on to the account change. create runs init, which places the panel, its
 * menu and, for a logged-on user, two labels filled from g_GlobalUnits. Both buttons end in
 * cancelMenuItemCallback; the modify button first hands the lobby, this layer's parent, to
 * AccountServices.
 */
#include "Classes/lobby/TipModifyLayer.h"

#include <cstring>

#include "Classes/lobby/AccountServices.h"
#include "Classes/net/TextField.h"
#include "Classes/shell/CGlobalUnits.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

TipModifyLayer* TipModifyLayer::create(eng::Node* listener) {
  auto* layer = eng::MakeAutoreleased<TipModifyLayer>();
  return layer->init(listener) ? layer : nullptr;
}

// UTF-8 continuation bytes have 10 as their top two bits and are skipped, so a three-byte
// character adds one star, not three. Null or empty text gives an empty string.
std::string TipModifyLayer::Masked(const char* text) {
  std::string stars;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) stars += '*';
  return stars;
}

bool TipModifyLayer::init(eng::Node* listener) {
  InitBackdrop(0, true);
  const float px = ProX(), py = ProY();
  panel_ = eng::Sprite::Create("tipmodifybg.png");
  if (panel_ == nullptr) return false;
  panel_->SetPosition(480 * px, 320 * py);
  AddChild(panel_);

  menu_ = eng::Menu::Create();
  menu_->SetPosition(0, 0);
  panel_->AddChild(menu_);
  auto* close = eng::MenuItemImage::Create("btModifyCloseNor.png", "btModifyCloseSel.png",
                                           [this](eng::Node* s) { menubtReturn(s); });
  auto* modify = eng::MenuItemImage::Create("btModifyNor.png", "btModifySel.png",
                                            [this](eng::Node* s) { menubtOk(s); });
  if (!close || !modify) return false;
  // Adding half the width puts the left edge at 710: at px = 1, a button 60 wide is centred at x
  // 740.
  close->SetPosition((close->ContentSize().width / 2 + 710) * px,
                     (490 - close->ContentSize().height / 2) * px);
  modify->SetPosition(480 * px, (215 - modify->ContentSize().height / 2) * px);
  menu_->AddChild(close);
  menu_->AddChild(modify);

  // With user_id 0 neither label is made, and both accessors return null.
  if (g_GlobalUnits.user_id != 0) {
    auto make = [&](float y, const std::string& text) {
      eng::Label* l =
          eng::Label::Create(text, "simhei", 28, {350, 35}, eng::HAlign::Left, eng::VAlign::Bottom);
      l->SetAnchorPoint({0, 0});
      l->SetPosition(365 * px, y * px);
      l->SetColor({255, 255, 0});
      panel_->AddChild(l);
      return l;
    };
    account_label_ = make(348, TextFieldUtf8(g_GlobalUnits.account));
    // The extra byte leaves room for a NUL when the password fills its field to the last byte.
    char password[sizeof g_GlobalUnits.password + 1];
    CopyTextField(password, sizeof password, g_GlobalUnits.password, sizeof g_GlobalUnits.password);
    password_label_ = make(302, Masked(password));
  }
  AddForwarded(menu_);
  initDialog(listener, nullptr);
  return true;
}

void TipModifyLayer::menubtOk(eng::Node* sender) {
  // Holds the layer through both calls, even if one of them takes it out of the tree. Parent() has
  // to be read before the cancel for the same reason.
  eng::Ref<eng::Node> keep(this);
  if (eng::Node* lobby = Parent()) AccountServices::menuUserInfoModify(lobby);
  cancelMenuItemCallback(sender);
}

void TipModifyLayer::menubtReturn(eng::Node* sender) {
  cancelMenuItemCallback(sender);
}
