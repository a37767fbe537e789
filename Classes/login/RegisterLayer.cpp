/*
 * Builds the registration popup and passes its input on to the login scene. init lays the picture,
 * two text boxes, the menu and the gender marks on one background sprite, and the menu items call
 * the two request methods. A tap or the focus hooks choose a gender through SetGender, which keeps
 * the flags and the marks in step. The requests read the boxes, check lengths, and then call the
 * listener, if it is a LoginScene.
 */
#include "Classes/login/RegisterLayer.h"

#include "Classes/login/LoginScene.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/Encoding.h"
#include "Classes/ui/FocusChoice.h"
#include "engine/director/Director.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/ui/SystemMessageBox.h"

namespace {
// Both strings are turned from wide text into UTF-8 before they reach the message box.
void Tell(const wchar_t* text) {
  eng::ShowMessageBox(WStrToUTF8(text), WStrToUTF8(L"提示"));
}
}  // namespace

RegisterLayer* RegisterLayer::create(LoginScene* listener) {
  // The object is autoreleased, so when init fails the null return needs no delete.
  auto* layer = eng::MakeAutoreleased<RegisterLayer>();
  return layer->init(listener) ? layer : nullptr;
}

bool RegisterLayer::init(LoginScene* listener) {
  if (!VisualLayer::init(listener, nullptr)) return false;
  const float prox = CGlobalScreen::getProportionX(0);
  const float proy = CGlobalScreen::getProportionY(0);
  const eng::Size frame = ContentSize();

  background_ = eng::Sprite::Create("registerbg.png");
  if (background_ == nullptr) return false;
  // The casts drop the fraction so that the picture sits on whole units: a width of 1135 gives
  // 567, not 567.5.
  background_->SetPosition(static_cast<float>(static_cast<int>(frame.width) / 2),
                           static_cast<float>(static_cast<int>(frame.height) / 2));
  AddChild(background_, 0, kTagBackground);
  const eng::Size bs = background_->ContentSize();

  // Builds one box, dy units above the middle of the picture. A null result has not been added to
  // the background, so the caller must test it before use.
  auto make_box = [&](float dy, const wchar_t* hint, int tag) {
    eng::TextBox* box = eng::TextBox::Create({365, 50}, "EditBoxbg.png");
    if (box == nullptr) return box;
    box->SetPosition((bs.width / 2 + 40) * prox, (bs.height / 2 + dy) * prox);
    box->SetFont("simhei", 30);
    box->SetPlaceholderFont("simhei", 30);
    box->SetFontColor({129, 143, 154});
    box->SetPlaceholder(WStrToUTF8(hint));
    box->SetPlaceholderColor({69, 98, 122});
    box->SetMaxLength(16);
    box->SetDelegate(this);
    background_->AddChild(box, 1, tag);
    return box;
  };
  account_box_ = make_box(155, L"4-16个字母数字组成", kTagAccountBox);
  password_box_ = make_box(65, L"6-16个字母或数字", kTagPasswordBox);
  if (account_box_ == nullptr || password_box_ == nullptr) return false;
  // This stands after the null check because make_box can return null for either box.
  password_box_->SetPasswordMode(true);

  menu_ = eng::Menu::Create();
  menu_->SetPosition(0, 0);
  eng::MenuItemImage* ret = eng::MenuItemImage::Create(
      "btReturn_Nor.png", "btReturn_Sel.png", [this](eng::Node* s) { cancelMenuItemCallback(s); });
  eng::MenuItemImage* reg = eng::MenuItemImage::Create(
      "btRegister_Nor.png", "btRegister_Sel.png", [this](eng::Node* s) { RequestRegister(s); });
  eng::MenuItemImage* check =
      eng::MenuItemImage::Create("btCheckName_Nor.png", "btCheckName_Sel.png",
                                 [this](eng::Node* s) { RequestCheckAccounts(s); });
  if (!ret || !reg || !check) return false;
  const eng::Size rs = ret->ContentSize();
  ret->SetPosition((10 + rs.width / 2) * prox, (bs.height - 10 - rs.height / 2) * prox);
  reg->SetPosition(480 * prox, 100 * prox);
  check->SetPosition(790 * prox, 475 * prox);
  menu_->AddChild(ret, 0, kButtonReturn);
  menu_->AddChild(reg, 0, kButtonRegister);
  menu_->AddChild(check, 0, kButtonCheckName);
  background_->AddChild(menu_, 2, kTagMenu);

  // This mark is optional: without its sprite the popup still opens, whereas a missing left or
  // right mark makes init fail.
  if (eng::Sprite* mark = eng::Sprite::Create("gou.png")) {
    mark->SetPosition(408 * prox, 235 * proy);
    mark->SetScale(0.8f);
    background_->AddChild(mark, 1);
  }
  left_mark_ = eng::Sprite::Create("gou.png");
  right_mark_ = eng::Sprite::Create("gou.png");
  if (!left_mark_ || !right_mark_) return false;
  left_mark_->SetPosition(390 * prox, 293 * proy);
  right_mark_->SetPosition(582 * prox, 293 * proy);
  background_->AddChild(left_mark_, 1);
  background_->AddChild(right_mark_, 1);
  // Both areas share a bottom edge cut to a whole number: with prox 0.75, 270 becomes 202.5 and
  // then 202. They are kept in the background's own coordinates, as OnPopupTouchBegan expects.
  const float y = static_cast<float>(static_cast<int>(270 * prox));
  left_rect_ = eng::Rect(365 * prox, y, 50 * prox, 50 * prox);
  right_rect_ = eng::Rect(560 * prox, y, 50 * prox, 50 * prox);
  // SetGender uses both marks without a test, so it can run only after they exist. It also hides
  // the right one, leaving a single mark shown at the start.
  SetGender(true);
  // The two genders are places on the picture: Enter on one chooses it, as a tap does.
  for (bool left : {true, false}) {
    FocusChoice::Hooks hooks;
    hooks.count = 1;
    // The area is converted to world coordinates at each call, so it follows the background if
    // that moves. left is captured by value because the loop variable does not outlive its round.
    hooks.box = [this, left](int) {
      return background_->NodeToWorld().ApplyToRect(left ? left_rect_ : right_rect_);
    };
    hooks.pick = [this, left](int) { SetGender(left); };
    background_->AddChild(FocusChoice::create(std::move(hooks)));
  }

  AddTouchForward(menu_);
  AddTouchForward(account_box_);
  AddTouchForward(password_box_);
  return initDialog(listener, nullptr);
}

// The one place that changes the gender: the two flags stay opposite and exactly one mark is
// visible.
void RegisterLayer::SetGender(bool left) {
  gender_left_ = left;
  gender_right_ = !left;
  left_mark_->SetVisible(gender_left_);
  right_mark_->SetVisible(gender_right_);
}

void RegisterLayer::OnPopupTouchBegan(eng::Touch* t) {
  // The touch is brought into the background's space, where the two areas were defined. They
  // cannot overlap, since the left one ends at 415 and the right one starts at 560 before scaling.
  // A tap on the gender already chosen changes nothing.
  const eng::Vec2 p = background_->ConvertToNodeSpace(t->Location());
  if (left_rect_.Contains(p) && !gender_left_) {
    SetGender(true);
  } else if (right_rect_.Contains(p) && !gender_right_) {
    SetGender(false);
  }
}

// Null when the listener is missing or is no LoginScene, so both callers test the result.
LoginScene* RegisterLayer::Login() const {
  return dynamic_cast<LoginScene*>(getListener());
}

void RegisterLayer::RequestCheckAccounts(eng::Node*) {
  const std::string& account = account_box_->Text();
  if (account.empty()) return Tell(L"帐号不能为空");
  // size() counts bytes, so two Chinese characters at three bytes each make 6 and pass this check.
  if (account.size() < 4 || account.size() > 16) return Tell(L"帐号需为4-16个字母数字组成");
  if (LoginScene* login = Login()) login->CheckAccounts(account.c_str());
}

void RegisterLayer::RequestRegister(eng::Node* sender) {
  const std::string account = account_box_->Text();
  const std::string password = password_box_->Text();
  if (account.empty() || password.empty()) return Tell(L"帐号与密码不能为空");
  if (account.size() < 4 || account.size() > 16) return Tell(L"帐号需为4-16个字母数字组成");
  if (password.size() < 6 || password.size() > 16) return Tell(L"密码需为6-16个字母或数字组成");
  // Holds a reference to the layer until the method ends, so the member call after RegestUser
  // still has a live object even if the other references go away meanwhile.
  eng::Ref<RegisterLayer> keep(this);
  if (LoginScene* login = Login())
    login->RegestUser(account.c_str(), password.c_str(), gender_left_ ? 1 : 2);
  // Runs the return button's callback as soon as the request is handed over, without waiting for
  // an answer, and also when there was no login scene to ask.
  cancelMenuItemCallback(sender);
}
