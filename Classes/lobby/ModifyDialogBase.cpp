/*
 * Builds the form shared by the account and nickname dialogs and turns its contents into
 * tool-server requests. init lays out the panel, boxes, buttons and gender marks, and form_ then
 * decides how the name is encoded. Both requests check the input first, show a tip and stop at the
 * first failure, and otherwise send through the session found from the dialog's parent. The gender
 * is held in two flags that are changed together, so that one and only one is set.
 */
#include "Classes/lobby/ModifyDialogBase.h"

#include <cmath>

#include "Classes/lobby/ModifyLayer.h"
#include "Classes/lobby/ModifyUserInfoLayer.h"
#include "Classes/lobby/ToolServerRecords.h"
#include "Classes/lobby/ToolServerSession.h"
#include "Classes/net/MD5Encrypt.h"
#include "Classes/net/TextField.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/director/Director.h"

namespace {
void ShowTip(const wchar_t* text) { eng::ShowMessageBox(WStrToUTF8(text), WStrToUTF8(L"提示")); }
}  // namespace

bool CModifyDialogBase::init(eng::Node* listener, uint8_t form, bool gender_one) {
  form_ = form;
  InitBackdrop(100, true);
  const float px = ProX(), py = ProY();
  panel_ = eng::Sprite::Create("ModifyBg.png");
  // This and the later failures return before initDialog, so the listener is attached only to a
  // complete dialog. The create methods turn the false into a null pointer.
  if (panel_ == nullptr) return false;
  // The halves are taken in whole numbers so that the panel sits on a full pixel: a frame width of
  // 961 gives 480, not 480.5.
  panel_->SetPosition(static_cast<float>(static_cast<int>(PicWidth()) / 2),
                      static_cast<float>(static_cast<int>(PicHeight()) / 2));
  AddChild(panel_);
  const eng::Size ps = panel_->ContentSize();

  // Builds one text box as a child of the panel, y points above the panel's centre. It returns
  // null when the box cannot be made, which is checked once for both boxes.
  auto make_box = [&](float y, const wchar_t* placeholder) -> eng::TextBox* {
    eng::TextBox* box = eng::TextBox::Create({365, 50}, "EditBoxbg.png");
    if (box == nullptr) return nullptr;
    box->SetPosition(ps.width / 2 + 40, ps.height / 2 + y);
    box->SetFont("simhei", 30);
    box->SetPlaceholderFont("simhei", 30);
    // Typed text darker than its placeholder, so that it reads on the light box.
    box->SetFontColor(kTypedColor);
    box->SetPlaceholder(WStrToUTF8(placeholder));
    box->SetPlaceholderColor({69, 98, 122});
    box->SetMaxLength(16);
    box->SetDelegate(this);
    panel_->AddChild(box);
    return box;
  };
  name_box_ = make_box(155, L"4-16个字母数字组成");
  password_box_ = make_box(65, L"6-16个字母或数字");
  if (!name_box_ || !password_box_) return false;
  name_box_->SetReturnType(eng::ReturnKeyType::Done);
  password_box_->SetPasswordMode(true);
  password_box_->SetInputMode(eng::InputMode::SingleLine);

  menu_ = eng::Menu::Create();
  menu_->SetPosition(0, 0);
  panel_->AddChild(menu_, 2);
  auto* close = eng::MenuItemImage::Create("btReturn_Nor.png", "btReturn_Sel.png",
                                           [this](eng::Node* s) { QuiteMenuItemCallback(s); });
  auto* ok = eng::MenuItemImage::Create("btModifyOkNor.png", "btModifyOkSel.png",
                                        [this](eng::Node* s) { RequestRegister(s); });
  auto* check = eng::MenuItemImage::Create("btCheckName_Nor.png", "btCheckName_Sel.png",
                                           [this](eng::Node* s) { RequestCheckAccounts(s); });
  if (!close || !ok || !check) return false;
  const eng::Size cs = close->ContentSize();
  close->SetPosition((cs.width / 2 + 10) * px, (ps.height - cs.height / 2 - 10) * px);
  ok->SetPosition(480 * px, 100 * px);
  check->SetPosition(790 * px, 475 * px);
  menu_->AddChild(close);
  menu_->AddChild(ok);
  menu_->AddChild(check);

  gender_one_mark_ = eng::Sprite::Create("gou.png");
  gender_two_mark_ = eng::Sprite::Create("gou.png");
  if (!gender_one_mark_ || !gender_two_mark_) return false;
  gender_one_mark_->SetPosition(390 * px, 293 * py);
  gender_two_mark_->SetPosition(582 * px, 293 * py);
  panel_->AddChild(gender_one_mark_);
  panel_->AddChild(gender_two_mark_);
  // The touch areas are kept in the dialog's own frame, the one OnPopupTouchBegan converts to,
  // while the marks are children of the panel. At a proportion of 1 the first area runs from 365
  // to 415 across and from 270 to 320 up, around its mark at (390, 293).
  gender_one_area_ = eng::Rect(365 * px, std::floor(270 * px), 50 * px, 50 * px);
  gender_two_area_ = eng::Rect(560 * px, std::floor(270 * px), 50 * px, 50 * px);
  gender_one_ = gender_one;
  gender_two_ = !gender_one;
  // Needs both marks to exist, since ShowGender uses them unchecked.
  ShowGender();

  // The backdrop swallows touches, so the menu and the boxes get theirs only by being registered
  // here.
  AddForwarded(menu_);
  AddForwarded(name_box_);
  AddForwarded(password_box_);
  initDialog(listener, nullptr);
  return true;
}

void CModifyDialogBase::ShowGender() {
  gender_one_mark_->SetVisible(gender_one_);
  gender_two_mark_->SetVisible(gender_two_);
}

void CModifyDialogBase::OnPopupTouchBegan(eng::Touch* t) {
  const eng::Vec2 p = ConvertToNodeSpace(t->Location());
  // A touch on the option already chosen changes nothing, so an option can be left only by
  // choosing the other.
  if (gender_one_area_.Contains(p) && !gender_one_) {
    gender_one_ = true;
    gender_two_ = false;
    ShowGender();
  } else if (gender_two_area_.Contains(p) && !gender_two_) {
    gender_one_ = false;
    gender_two_ = true;
    ShowGender();
  }
}

std::string CModifyDialogBase::PasswordText() const { return password_box_->Text(); }

bool CModifyDialogBase::NameForWire(const std::string& typed, std::string* out) const {
  // Only the nickname form converts the name; the account form passes it on as typed and cannot
  // fail here.
  if (form_ != kFormNickname) {
    *out = typed;
    return true;
  }
  // A nickname with no GB2312 form would travel as an empty name.
  *out = u2a(typed.c_str());
  return !out->empty();
}

void CModifyDialogBase::RequestCheckAccounts(eng::Node*) {
  const std::string name = name_box_->Text();
  if (name.empty()) return ShowTip(L"帐号不能为空");
  // The length is that of the typed text in bytes, before any conversion: 4 and 16 pass, 3 and 17
  // do not.
  if (name.size() < 4 || name.size() > 16) return ShowTip(L"帐号需为4-16个字母数字组成");
  std::string wire;
  if (!NameForWire(name, &wire)) return ShowTip(L"昵称含有不能使用的字符!");
  CMD_GR_CheckName request;
  request.form = form_;
  CGlobalUnits::CopyText(request.name, wire);
  const auto bytes = request.Encode();
  // The session is looked up from the parent, so the dialog must already be added to its node.
  // With no session nothing is sent.
  if (CToolServerSession* session = CToolServerSession::Of(Parent()))
    session->SendRequest(SUB_GR_CHECK_NAME, bytes.data(), static_cast<uint16_t>(bytes.size()));
}

void CModifyDialogBase::RequestRegister(eng::Node*) {
  const std::string name = name_box_->Text();
  const std::string password = password_box_->Text();
  if (name.empty() || password.empty()) return ShowTip(L"帐号与密码不能为空");
  if (name.size() < 4 || name.size() > 16) return ShowTip(L"帐号需为4-16个字母数字组成");
  std::string wire;
  if (!NameForWire(name, &wire)) return ShowTip(L"昵称含有不能使用的字符!");
  if (password.size() < 6 || password.size() > 16) return ShowTip(L"密码需为6-16个字母或数字组成");
  // User id 0 means nobody is logged on, and the request needs an account to change.
  if (g_GlobalUnits.user_id == 0) return ShowTip(L"请先登录！");
  CMD_GR_ModifyAccount request;
  request.form = form_;
  request.user_id = g_GlobalUnits.user_id;
  CGlobalUnits::CopyText(request.name, wire);
  // The record takes the MD5 of the password, not the typed text.
  CMD5Encrypt::EncryptData(password.c_str(), request.password_md5);
  // On the wire the first option is 1 and the second 2, which agrees with the test for gender 1 in
  // ModifyUserInfoLayer::create.
  request.gender = gender_one_ ? 1 : 2;
  const auto bytes = request.Encode();
  if (CToolServerSession* session = CToolServerSession::Of(Parent()))
    session->SendRequest(SUB_GR_MODIFY_ACCOUNT, bytes.data(), static_cast<uint16_t>(bytes.size()));
}

void CModifyDialogBase::QuiteMenuItemCallback(eng::Node* sender) { cancelMenuItemCallback(sender); }

// ---- the two forms -------------------------------------------------------------------------
ModifyLayer* ModifyLayer::create(eng::Node* listener) {
  auto* layer = eng::MakeAutoreleased<ModifyLayer>();
  // The account form starts with the first gender option chosen, whatever the user's present
  // gender.
  return layer->init(listener, kFormAccount, true) ? layer : nullptr;
}

ModifyUserInfoLayer* ModifyUserInfoLayer::create(eng::Node* listener) {
  if (g_GlobalUnits.user_id == 0) return nullptr;
  auto* layer = eng::MakeAutoreleased<ModifyUserInfoLayer>();
  // A gender other than 1 selects the second option. init must succeed before the next step,
  // because it creates the name box that receives the present nickname.
  if (!layer->init(listener, kFormNickname, g_GlobalUnits.gender == 1)) return nullptr;
  layer->name_box_->SetText(TextFieldUtf8(g_GlobalUnits.nickname));
  return layer;
}
