/*
 * Builds two modal popups from one shared frame and turns their OK buttons into requests to the
 * server. A factory calls init, which must get a successful InitFrame first, because the text
 * boxes and the label are hung on the background made there. OK reads the boxes, stops with a
 * message when a required text is empty, and otherwise sends through the room and closes. A touch
 * outside the background is noted when it begins and acted on when it ends or is cancelled,
 * through a flag shared by the touch handlers.
 */
#include "Classes/room/PrivateTablePopups.h"

#include "Classes/room/CGameRoomScene.h"
#include "Classes/room/PrivateTables.h"
#include "Classes/shell/CGlobalScreen.h"
#include "engine/core/Touch.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Log.h"
#include "engine/ui/Menu.h"
#include "engine/ui/SystemMessageBox.h"

namespace {

// Scale from design points to screen points. A result that is not above zero becomes 1, so
// positions never collapse onto the origin.
float Prox() {
  const float p = CGlobalScreen::getProportionX(0);
  return p > 0 ? p : 1;
}

}  // namespace

// Must succeed before AddTextBox or anything else that uses background_. On false the popup may be
// half built, and the create functions then return null instead of handing it out.
bool PrivateTablePopup::InitFrame(CGameRoomScene* room) {
  room_ = room;
  if (!VisualLayer::init(room, nullptr)) return false;
  const float prox = Prox();
  background_ = eng::Sprite::Create("popcreatebg.png");
  if (background_ == nullptr) return false;
  // Design point 480, 320 scaled by prox; with a factor of 0.5 the background lands at 240, 160.
  background_->SetPosition(480 * prox, 320 * prox);
  AddChild(background_);

  menu_ = eng::Menu::Create();
  menu_->SetPosition(0, 0);
  // The buttons are children of a menu inside the background, so their points count from the
  // background's origin, not the screen's. A button that cannot be made is left out and the popup
  // still opens.
  if (auto* close = eng::MenuItemImage::Create("bt_closed_0.png", "bt_closed_1.png",
                                               [this](eng::Node* n) { CallBackButtonClose(n); })) {
    close->SetPosition(566 * prox, 308 * prox);
    menu_->AddChild(close);
  }
  if (auto* ok = eng::MenuItemImage::Create("btCreateOkNor.png", "btCreateOkSel.png",
                                            [this](eng::Node* n) { CallBackButtonOK(n); })) {
    ok->SetPosition(300 * prox, 90 * prox);
    menu_->AddChild(ok);
  }
  background_->AddChild(menu_, 1);
  // The menu sits below the background in the tree, so the popup is told explicitly to pass
  // touches on to it.
  AddTouchForward(menu_);
  SetBackKeyEnabled(true);
  return true;
}

// Returns null when the box cannot be made; both init functions treat that as failure. The box
// belongs to the background, and the returned pointer is for reading it later.
eng::TextBox* PrivateTablePopup::AddTextBox(float x, float y, const char* placeholder,
                                            bool hidden) {
  const float prox = Prox();
  // White text needs the dark tone of the box picture.
  eng::TextBox* box = eng::TextBox::Create({280, 40}, "EditBoxDarkbg.png");
  if (box == nullptr) return nullptr;
  box->SetPosition(x * prox, y * prox);
  box->SetFont("simhei", 24);
  box->SetPlaceholderFont("simhei", 24);
  box->SetFontColor({255, 255, 255});
  box->SetPlaceholderColor(kPlaceholderColor);
  box->SetPlaceholder(placeholder);
  box->SetMaxLength(16);
  box->SetInputMode(eng::InputMode::SingleLine);
  box->SetPasswordMode(hidden);
  box->SetDelegate(this);
  background_->AddChild(box);
  AddTouchForward(box);
  return box;
}

// Runs at the start of a touch and just records the decision. Points exactly on the edge count as
// inside.
void PrivateTablePopup::OnPopupTouchBegan(eng::Touch* t) {
  // A touch that begins outside the background closes the popup.
  const eng::Vec2 local = background_->ConvertTouchToNodeSpace(t);
  const eng::Size s = background_->ContentSize();
  if (local.x < 0 || local.y < 0 || local.x > s.width || local.y > s.height)
    close_after_touch_ = true;
}

void PrivateTablePopup::OnTouchEnded(eng::Touch* t) {
  // Closing can drop the last reference to this popup, so one is held until the function returns.
  // The base class handles the touch first, which lets a button under it fire.
  eng::Ref<PrivateTablePopup> keep(this);
  VisualLayer::OnTouchEnded(t);
  CloseAfterTouch();
}

void PrivateTablePopup::OnTouchCancelled(eng::Touch* t) {
  // A cancelled touch closes too; otherwise the flag would stay set and a later touch inside the
  // background would close the popup.
  eng::Ref<PrivateTablePopup> keep(this);
  VisualLayer::OnTouchCancelled(t);
  CloseAfterTouch();
}

void PrivateTablePopup::CloseAfterTouch() {
  if (!close_after_touch_) return;
  // Cleared before closing, so a second call does nothing.
  close_after_touch_ = false;
  // Without a parent the popup has already left the tree, for instance because the base handler
  // closed it, and must not be closed twice.
  if (Parent() != nullptr) cancelMenuItemCallback(nullptr);
}

// ---- create ----------------------------------------------------------------------------

PopCreateLayer* PopCreateLayer::create(CGameRoomScene* room) {
  // The layer is autoreleased: one whose init fails needs no explicit delete, and the caller must
  // add a good one to the tree to keep it.
  auto* layer = eng::MakeAutoreleased<PopCreateLayer>();
  return layer->init(room) ? layer : nullptr;
}

bool PopCreateLayer::init(CGameRoomScene* room) {
  if (!InitFrame(room)) return false;
  name_box_ = AddTextBox(360, 255, "请输入房间名称", false);
  password_box_ = AddTextBox(360, 180, "请输入房间密码", true);
  return name_box_ != nullptr && password_box_ != nullptr;
}

// With an empty name the popup stays open for another try. An empty password is accepted and means
// a table without one.
void PopCreateLayer::CallBackButtonOK(eng::Node*) {
  const std::string name = name_box_->Text();
  if (name.empty()) {
    eng::ShowMessageBox("请输入房间名称!", "提示");
    return;
  }
  if (room_ != nullptr) SendCreateTableRequest(*room_, name, password_box_->Text());
  cancelMenuItemCallback(nullptr);
}

// ---- password --------------------------------------------------------------------------

EnterPassLayer* EnterPassLayer::create(CGameRoomScene* room) {
  auto* layer = eng::MakeAutoreleased<EnterPassLayer>();
  return layer->init(room) ? layer : nullptr;
}

bool EnterPassLayer::init(CGameRoomScene* room) {
  if (!InitFrame(room)) return false;
  const float prox = Prox();
  name_label_ = eng::Label::Create("", "simhei", 24, {280, 40}, eng::HAlign::Center,
                                   eng::VAlign::Center);
  name_label_->SetColor({255, 255, 255});
  name_label_->SetPosition(360 * prox, 255 * prox);
  background_->AddChild(name_label_);
  password_box_ = AddTextBox(360, 180, "请输入房间密码", true);
  return password_box_ != nullptr;
}

void EnterPassLayer::SetTableName(const std::string& utf8_name) {
  // An empty name leaves the label as it was.
  if (!utf8_name.empty()) name_label_->SetString(utf8_name);
}

void EnterPassLayer::CallBackButtonOK(eng::Node*) {
  const std::string password = password_box_->Text();
  if (password.empty()) {
    eng::ShowMessageBox("请输入密码!", "提示");
    return;
  }
  // Until SetTableId has been called there is no table to sit at, so OK sends nothing and the
  // popup stays open.
  if (table_id_ == kNoTable) return;
  if (room_ != nullptr) SendSitDownWithPassword(*room_, table_id_, password);
  cancelMenuItemCallback(nullptr);
}
