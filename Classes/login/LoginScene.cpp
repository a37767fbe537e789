/*
 * Shows the logon screen and carries out the logon, guest, register and account-check exchanges
 * with the login server. init puts up a loading overlay and schedules LoadingStep, which builds
 * background, buttons and text boxes in turn before FinishLoading opens the screen to input. An
 * action fills the entered_ fields and logon_mode_, then ConnectToLoginServer connects, sends the
 * matching request and schedules a poll whose replies arrive in OnSocketRead. A finished logon
 * pushes the lobby scene. EndExchange stops the timers and closes the socket; its object is
 * deleted at the next connect or with the scene.
 */
#include "Classes/login/LoginScene.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Classes/login/LogonRecords.h"
#include "Classes/login/RegisterLayer.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/CGlobalSettings.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/DeferredDelete.h"
#include "Classes/shell/Encoding.h"
#include "Classes/ui/FocusChoice.h"
#include "Classes/ui/LoadingLayer.h"
#include "Classes/ui/ModalDialogLayer.h"
#include "engine/director/Director.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Log.h"
#include "engine/ui/Menu.h"
#include "engine/ui/SystemMessageBox.h"
#include "engine/ui/TextBox.h"
#include "platform/WebViewImpl.h"

namespace {

constexpr const char* kLoadingKey = "login_loading";
constexpr const char* kPollKey = "LoginServerLoop";
constexpr const char* kTimeoutKey = "login_timeout";
constexpr const char* kResetPath = "/index/resetPwd.htm";

std::string& HostSetting() {
  static std::string host;
  return host;
}
std::string& ResetSetting() {
  static std::string url;
  return url;
}

const char* Title() {
  // Kept in a static because the returned pointer must outlive the call.
  static const std::string t = WStrToUTF8(L"提示");
  return t.c_str();
}

}  // namespace

// ---- settings -------------------------------------------------------------------------

void LoginScene::SetLoginHost(std::string host) {
  HostSetting() = std::move(host);
}
const std::string& LoginScene::LoginHost() {
  // Static because a reference is returned; a temporary would be gone before the caller used it.
  static const std::string local = "127.0.0.1";
  return HostSetting().empty() ? local : HostSetting();
}
void LoginScene::SetResetPasswordUrl(std::string url) {
  ResetSetting() = std::move(url);
}
// A setting with a path of its own is returned unchanged. A bare host, with or without a final
// slash, gets kResetPath. An empty setting gives an empty string, which OnResetButton takes as no
// page.
std::string LoginScene::ResetPasswordPage() {
  std::string url = ResetSetting();
  if (url.empty()) return {};
  const size_t scheme = url.find("://");
  // Skips the three characters of the scheme separator, so that its slashes are not mistaken for
  // the start of the path. Without a scheme the search starts at 0.
  const size_t host_start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t path = url.find('/', host_start);
  if (path == std::string::npos || path + 1 == url.size()) {
    // kResetPath begins with a slash, so one at the end is dropped first to avoid a double one.
    if (!url.empty() && url.back() == '/') url.pop_back();
    url += kResetPath;
  }
  return url;
}

// ---- building ---------------------------------------------------------------------------

eng::Scene* LoginScene::scene(LobbyFactory lobby, std::function<void()> ready) {
  LoginScene* layer = create(std::move(lobby), std::move(ready));
  // A layer that failed to build gives no scene, so the caller has to handle null.
  if (layer == nullptr) return nullptr;
  eng::Scene* s = eng::Scene::Create();
  s->AddChild(layer);
  return s;
}

LoginScene* LoginScene::create(LobbyFactory lobby, std::function<void()> ready) {
  auto* layer = eng::MakeAutoreleased<LoginScene>();
  // Both callbacks are stored before init, because the loading steps it schedules end in ready_.
  layer->lobby_factory_ = std::move(lobby);
  layer->ready_ = std::move(ready);
  return layer->init() ? layer : nullptr;
}

LoginScene::~LoginScene() {
  if (login_socket_ != nullptr) {
    // Closed at once, while the object itself is left to DeleteLater.
    login_socket_->CloseSocket(true);
    DeleteLater(login_socket_);
  }
}

bool LoginScene::init() {
  // Touches and the back key stay off until FinishLoading, since the controls they act on do not
  // exist yet.
  SetBackKeyEnabled(false);
  SetTouchEnabled(false);
  remember_password_ = auto_logon_ = false;

  LoadingLayer* loading = LoadingLayer::create();
  // The overlay holds the step counter that LoadingStep reads, so the scene cannot be built
  // without it.
  if (loading == nullptr) return false;
  AddChild(loading, LoadingLayer::kZOrder, LoadingLayer::kTag);
  const eng::Size pic = loading->middle()->ContentSize();
  // Sets the shared screen measures from the loading picture. This must come before LayoutFor and
  // before BuildBackground, which both depend on CGlobalScreen.
  CGlobalScreen::SetFromPicture(pic.width, pic.height);
  const eng::Size px = eng::Director::Shared().WinSizeInPixels();
  const CGlobalScreen::Layout layout =
      CGlobalScreen::LayoutFor(static_cast<int>(px.width), static_cast<int>(px.height));
  SetScale(layout.scale_x, layout.scale_y);
  // Kept because BuildBackground subtracts the offsets from positions in this layer, and
  // OnRegisterButton shifts its popup by them.
  offset_x_ = layout.offset_x;
  offset_y_ = layout.offset_y;

  SetTouchPriority(kTouchPriority);
  SetTouchSwallow(true);
  SetTouchCallbacks({.began = [this](eng::Touch* t) { return OnTouch(t); }});

  Schedule(
      kLoadingKey, [this](float dt) { LoadingStep(dt); }, kLoadingStepSeconds);
  return true;
}

void LoginScene::LoadingStep(float) {
  auto* loading = dynamic_cast<LoadingLayer*>(GetChildByTag(LoadingLayer::kTag));
  if (loading == nullptr) {
    // Once: the steps cannot go on without their counter.
    Unschedule(kLoadingKey);
    eng::ShowMessageBox("Loading", "Error!");
    return;
  }
  // One part is built per call, so the overlay can be drawn between parts. The background has to
  // come first: BuildButtons and BuildTextBoxes attach to it and do nothing without it.
  switch (loading->step()) {
    case 0:
      BuildBackground();
      break;
    case 1:
      if (!BuildButtons()) ENG_LOGE("login: a button picture is missing");
      break;
    case 2:
      BuildTextBoxes();
      break;
    default:
      break;
  }
  // The counter moves on after the work, even when a part failed, so a missing picture cannot hold
  // up the loading. FinishLoading comes last because it removes the overlay that loading points
  // to.
  loading->set_step(static_cast<uint8_t>(loading->step() + 1));
  if (loading->step() >= kLoadingSteps) FinishLoading();
}

void LoginScene::BuildBackground() {
  const float prox = CGlobalScreen::getProportionX(0);
  const float proy = CGlobalScreen::getProportionY(0);
  const int hei = CGlobalScreen::getPicScreenHeight(0);
  background_ = eng::Sprite::Create("bg.png");
  // The remaining parts, the check box areas and the remembered flags all depend on this picture;
  // without it they are skipped and loading still goes on.
  if (background_ == nullptr) return;
  background_->SetPosition(480 * prox - offset_x_, 320 * proy - offset_y_);
  AddChild(background_, 0, kTagBackground);

  logo_ = eng::Sprite::Create("logo.png");
  if (logo_) {
    logo_->SetPosition(246, 326);
    background_->AddChild(logo_, 1, kTagLogo);
  }
  if (eng::Sprite* flower = eng::Sprite::Create("flower.png")) {
    flower->SetAnchorPoint({0, 1});
    flower->SetPosition(0, background_->ContentSize().height);
    background_->AddChild(flower, 1);
  }
  if (eng::Sprite* dialog = eng::Sprite::Create("logindlg.png")) {
    dialog->SetPosition(700, 320);
    background_->AddChild(dialog, 1);
  }
  remember_mark_ = eng::Sprite::Create("gou.png");
  auto_logon_mark_ = eng::Sprite::Create("gou.png");
  if (remember_mark_) {
    remember_mark_->SetPosition(540, 140);
    background_->AddChild(remember_mark_, 3, kTagRememberMark);
  }
  if (auto_logon_mark_) {
    auto_logon_mark_->SetPosition(732, 140);
    background_->AddChild(auto_logon_mark_, 3, kTagAutoLogonMark);
  }
  // The touch areas are in this layer's coordinates, not the background's, to match the point
  // OnTouch converts. With a picture height of 640, prox 1 and no offsets, y is 320 - 200 = 120,
  // so the first area covers x 515 to 660 and y 120 to 158.
  const float y = static_cast<float>(static_cast<int>(hei / 2.0f - 200 * prox)) - offset_y_;
  remember_rect_ = eng::Rect(515 * prox - offset_x_, y, 145 * prox, 38 * prox);
  auto_logon_rect_ = eng::Rect(705 * prox - offset_x_, y, 145 * prox, 38 * prox);

  CGlobalSettings& settings = CGlobalSettings::Shared();
  // The flags and marks start from the stored settings; from here on Toggle changes flag, mark and
  // setting together.
  remember_password_ = settings.RememberPassword();
  auto_logon_ = settings.AutoLogon();
  if (remember_mark_) remember_mark_->SetVisible(remember_password_);
  if (auto_logon_mark_) auto_logon_mark_->SetVisible(auto_logon_);
  AddKeyToggles();
}

void LoginScene::AddKeyToggles() {
  // The two check boxes are places on the picture, not buttons: Enter toggles them as a tap.
  for (const eng::Rect* rect : {&remember_rect_, &auto_logon_rect_}) {
    FocusChoice::Hooks hooks;
    hooks.count = 1;
    // The box is worked out on each call, so it follows the layer's current transform. The
    // captured pointer refers to a member of this layer, which is also the parent of the
    // FocusChoice node.
    hooks.box = [this, rect](int) { return NodeToWorld().ApplyToRect(*rect); };
    // Comparing addresses tells which of the two areas was picked; the index is not needed, as
    // count is 1.
    hooks.pick = [this, rect](int) { Toggle(rect == &remember_rect_); };
    AddChild(FocusChoice::create(std::move(hooks)));
  }
}

// Flips one option, true for the remembered password and false for the automatic logon. The mark
// may be null when its picture is missing, but the setting still changes. Flush follows each
// toggle, so a choice does not wait for a later logon.
void LoginScene::Toggle(bool remember) {
  CGlobalSettings& settings = CGlobalSettings::Shared();
  if (remember) {
    remember_password_ = !remember_password_;
    if (remember_mark_) remember_mark_->SetVisible(remember_password_);
    settings.SetRememberPassword(remember_password_);
  } else {
    auto_logon_ = !auto_logon_;
    if (auto_logon_mark_) auto_logon_mark_->SetVisible(auto_logon_);
    settings.SetAutoLogon(auto_logon_);
  }
  settings.Flush();
}

bool LoginScene::BuildButtons() {
  if (background_ == nullptr) return false;
  eng::Menu* menu = eng::Menu::Create();
  menu->SetPosition(0, 0);
  bool ok = true;
  auto add = [&](const char* normal, const char* selected, int tag, auto method) {
    // The member function pointer is copied into the callback, so one helper can wire all the
    // buttons. A missing picture clears ok and returns null, and the other buttons are still made.
    eng::MenuItemImage* item = eng::MenuItemImage::Create(
        normal, selected, [this, method](eng::Node* s) { (this->*method)(s); });
    if (item == nullptr) {
      ok = false;
      return static_cast<eng::MenuItemImage*>(nullptr);
    }
    menu->AddChild(item, 0, tag);
    return item;
  };
  if (auto* notice =
          add("btNotice_Nor.png", "btNotice_Sel.png", kButtonNotice, &LoginScene::OnNoticeButton)) {
    const eng::Size s = notice->ContentSize();
    notice->SetPosition(899 - s.width / 2, 632 - s.height / 2);
  }
  // Left edge of the logon button, which the register button lines up with; 620 serves when the
  // logon picture is missing. A logon button 200 wide gives 660, so a register button 180 wide is
  // centred at x 750.
  float logon_left = 620;
  if (auto* logon =
          add("btLogin_Nor.png", "btLogin_Sel.png", kButtonLogon, &LoginScene::OnLogonButton)) {
    const eng::Size s = logon->ContentSize();
    logon->SetPosition(860 - s.width / 2, 300);
    logon_left = 860 - s.width;
  }
  if (auto* guest =
          add("btYkLoginNor.png", "btYkLoginSel.png", kButtonGuest, &LoginScene::OnGuestButton)) {
    const eng::Size s = guest->ContentSize();
    guest->SetPosition(860 - s.width / 2, 280 - s.height);
  }
  if (auto* reg = add("btSingle_Nor.png", "btSingle_Sel.png", kButtonRegister,
                      &LoginScene::OnRegisterButton)) {
    const eng::Size s = reg->ContentSize();
    reg->SetPosition(logon_left + s.width / 2, 280 - s.height);
  }
  if (auto* reset = add("btForgetPass_Nor.png", "btForgetPass_Sel.png", kButtonReset,
                        &LoginScene::OnResetButton)) {
    reset->SetPosition(480, reset->ContentSize().height / 2);
  }
  background_->AddChild(menu, 4, kTagMenu);

  notice_ = eng::Sprite::Create("NoticeMsgBg.png");
  if (notice_) {
    notice_->SetAnchorPoint({0, 1});
    notice_->SetPosition(36, 536);
    // Starts hidden with the logo showing; ToggleNotice depends on the two being opposite.
    notice_->SetVisible(false);
    background_->AddChild(notice_, 1, kTagNotice);
  }
  return ok;
}

void LoginScene::BuildTextBoxes() {
  if (background_ == nullptr) return;
  // Static, so the hints are converted once and reused if the scene is built again.
  static const std::string account_hint = WStrToUTF8(L"点击输入帐号");
  static const std::string password_hint = WStrToUTF8(L"点击输入密码");
  auto make = [&](float y, const std::string& hint, int tag) {
    eng::TextBox* box = eng::TextBox::Create({260, 45}, "EditBoxbg.png");
    if (box == nullptr) return box;
    box->SetPosition(725, y);
    box->SetFont("simhei", 30);
    box->SetPlaceholderFont("simhei", 30);
    box->SetFontColor({0, 0, 0});
    box->SetPlaceholder(hint);
    box->SetPlaceholderColor({7, 189, 224});
    // The same limit of 16 applies to account and password, as both boxes come from this helper.
    box->SetMaxLength(16);
    background_->AddChild(box, 5, tag);
    return box;
  };
  account_box_ = make(470, account_hint, kTagAccountBox);
  password_box_ = make(385, password_hint, kTagPasswordBox);
  // Set before any text goes in, so a remembered password is masked from the start.
  if (password_box_) password_box_->SetPasswordMode(true);

  CGlobalSettings& settings = CGlobalSettings::Shared();
  // The account and the password are filled in under separate settings, so one can appear without
  // the other. An automatic logon relies on both boxes being filled here.
  if (account_box_ && settings.RememberAccount()) account_box_->SetText(settings.User());
  if (password_box_ && settings.RememberPassword()) {
    const std::string remembered = settings.RememberedPassword();
    if (!remembered.empty()) password_box_->SetText(remembered);
  }
}

void LoginScene::FinishLoading() {
  logon_mode_ = LogonMode::Account;
  // The list is set up only while it is empty, so entries from an earlier visit to this scene are
  // kept.
  if (g_GlobalUnits.server_list.GetInsideCount() == 0)
    g_GlobalUnits.server_list.InitServerListManager();
  Unschedule(kLoadingKey);
  // From now on OnEnter may switch touches back on.
  loaded_ = true;
  // The loading overlay goes; one shown by an auto-logon stays until its reply.
  eng::Ref<eng::Node> loading(GetChildByTag(LoadingLayer::kTag));
  // This can add a second overlay with the same tag, so the first was looked up beforehand. If the
  // connect fails, RemoveLoading takes both away, and the Ref keeps the first one valid for the
  // lines below.
  if (CGlobalSettings::Shared().AutoLogon()) OnLogonButton(nullptr);
  SetBackKeyEnabled(true);
  setWholeTouchable(true);
  if (loading) {
    loading->SetVisible(false);
    loading->RemoveFromParent();
  }
  // The notice was built hidden, so this first toggle shows it and hides the logo.
  ToggleNotice();
  if (ready_) ready_();
}

// ---- overlay, touches, buttons ------------------------------------------------------------

void LoginScene::ShowLoading() {
  LoadingLayer* loading = LoadingLayer::create();
  if (loading == nullptr) return;
  loading->SetVisible(true);
  AddChild(loading, LoadingLayer::kZOrder, LoadingLayer::kTag);
}

void LoginScene::RemoveLoading() {
  // Every overlay of this scene goes: a second attempt may have added another.
  while (eng::Node* loading = GetChildByTag(LoadingLayer::kTag)) {
    loading->SetVisible(false);
    loading->RemoveFromParent();
  }
}

void LoginScene::ToggleNotice() {
  // Without both pictures there is nothing to swap, so whichever exists keeps its state.
  if (notice_ == nullptr || logo_ == nullptr) return;
  const bool show_notice = !notice_->IsVisible();
  notice_->SetVisible(show_notice);
  logo_->SetVisible(!show_notice);
}

void LoginScene::setWholeTouchable(bool on) {
  SetTouchEnabled(on);
}

bool LoginScene::OnTouch(eng::Touch* t) {
  // The areas are stored in this layer's own coordinates, so the touch has to be converted before
  // the test.
  const eng::Vec2 p = ConvertToNodeSpace(t->Location());
  if (remember_rect_.Contains(p))
    Toggle(true);
  else if (auto_logon_rect_.Contains(p))
    Toggle(false);
  return false;  // the menu below still gets it
}

void LoginScene::ShowText(const std::string& utf8) {
  eng::ShowMessageBox(utf8, Title());
}

void LoginScene::OnLogonButton(eng::Node*) {
  // An automatic logon comes through here too, so missing boxes or an empty remembered password
  // end in this message and no connection is made.
  if (account_box_ == nullptr || password_box_ == nullptr || account_box_->Text().empty() ||
      password_box_->Text().empty()) {
    ShowText(WStrToUTF8(L"帐号与密码不能为空"));
    return;
  }
  LoginUser(account_box_->Text().c_str(), password_box_->Text().c_str());
}

void LoginScene::OnGuestButton(eng::Node*) {
  tagClientSerial serial{};
  // A guest logs on with the client serial alone, so an empty serial stops the attempt before the
  // overlay goes up.
  g_GlobalUnits.GetClientSerial(serial);
  if (serial.serial[0] == '\0') {
    ShowText(WStrToUTF8(L"获取失败!"));
    return;
  }
  ShowLoading();
  // The serial travels in entered_password_, the field the guest request is built from.
  CopyTypedText(entered_password_, serial.serial);
  logon_mode_ = LogonMode::Guest;
  ConnectToLoginServer();
}

void LoginScene::OnRegisterButton(eng::Node*) {
  RegisterLayer* popup = RegisterLayer::create(this);
  if (popup == nullptr) return;
  // Cancels the layer's offset, so the popup's origin falls at the unshifted position.
  popup->SetPosition(-offset_x_, -offset_y_);
  AddChild(popup, 1, kTagRegisterPopup);
}

void LoginScene::OnNoticeButton(eng::Node*) {
  ToggleNotice();
}

void LoginScene::OnResetButton(eng::Node*) {
  const std::string page = ResetPasswordPage();
  if (page.empty()) {
    ENG_LOGW("login: no password-reset page is set");
    return;
  }
  OpenURLThroughBridge(page.c_str());
}

void LoginScene::OnBackKey() {
  // The question box takes no back key of its own: a second press answers Cancel
  // instead of stacking another question on it.
  if (exit_box_ != nullptr && exit_box_->Parent() != nullptr) {
    exit_box_->RemoveFromParent();
    exit_box_.reset();
    return;
  }
  ShowMessageBox(WStrToUTF8(L"提 示").c_str(), WStrToUTF8(L"您确定要退出吗?").c_str());
}

void LoginScene::ShowMessageBox(const char* title, const char* text) {
  ModalDialogLayer* box = ModalDialogLayer::create("dalogbg.png");
  if (box == nullptr) return;
  box->setTitle(title, 20);
  box->setContentText(text, 32, 0, 0);
  box->addButton("bt_Cancel.png", "bt_Cancel.png", "", 1);
  box->addButton("bt_OK.png", "bt_OK.png", "", 0);
  // The last argument of addButton is the value tested here: 0 is the OK button and ends the
  // program, 1 is Cancel and just drops the reference.
  box->setCallbackFunc([this](eng::Node* button) {
    exit_box_.reset();
    if (button->Tag() == 0) eng::Director::Shared().End();
  });
  // The box goes on the scene when there is one, so this layer's scale and offset do not distort
  // it.
  eng::Node* parent = Parent() ? Parent() : this;
  parent->AddChild(box, 10);
  exit_box_ = eng::Ref<eng::Node>(box);
}

void LoginScene::OnEnter() {
  eng::Layer::OnEnter();
  // Back from the lobby: the handler was removed before the lobby was pushed.
  if (loaded_) setWholeTouchable(true);
}

// ---- the exchange ---------------------------------------------------------------------------

void LoginScene::LoginUser(const char* account, const char* password) {
  ShowLoading();
  // The texts are copied into members before connecting, because ConnectToLoginServer takes no
  // arguments and reads them from there.
  CopyTypedText(entered_account_, account);
  CopyTypedText(entered_password_, password);
  logon_mode_ = LogonMode::Account;
  ConnectToLoginServer();
}

void LoginScene::RegestUser(const char* account, const char* password, uint8_t gender) {
  CopyTypedText(entered_account_, account);
  // The account doubles as the nickname in a registration.
  CopyTypedText(register_nickname_, account);
  CopyTypedText(entered_password_, password);
  register_gender_ = gender;
  logon_mode_ = LogonMode::Register;
  ConnectToLoginServer();
}

// Asks about a name without logging on. It shows no overlay, so its reply has none to remove.
void LoginScene::CheckAccounts(const char* account) {
  CopyTypedText(entered_account_, account);
  logon_mode_ = LogonMode::CheckAccount;
  ConnectToLoginServer();
}

bool LoginScene::polling() const {
  return IsScheduled(kPollKey);
}

// Starts an exchange from scratch: any earlier one is dropped, the server is connected and the
// request for logon_mode_ is sent. The callers must have set the mode and the entered_ fields
// first. A failure before the request goes out removes the overlay, so the screen can be used
// again.
void LoginScene::ConnectToLoginServer() {
  // Stops the old poll and timeout first; a timeout left from an earlier attempt would otherwise
  // end this one.
  StopPolling();
  if (login_socket_ != nullptr) {
    login_socket_->CloseSocket(true);
    DeleteLater(login_socket_);
    login_socket_ = nullptr;
  }
  char text[64];
  uint32_t address = 0;
  // An unresolved host must not fall back to whatever listens locally.
  if (const int err = CClientTcpSocket::ResolveIPv4(LoginHost().c_str(), &address)) {
    RemoveLoading();
    std::snprintf(text, sizeof text, WStrToUTF8(L"网络错误号:%d").c_str(), err);
    ShowText(text);
    return;
  }
  login_socket_ = __createClientTcpSocket();
  if (login_socket_ == nullptr) {
    RemoveLoading();
    ENG_LOGE("login: no socket could be made");
    return;
  }
  login_socket_->InitializeSockets();
  if (!login_socket_->Connect(address, kLoginPort, false, 5)) {
    // Read straight after the failed connect, before the socket is closed.
    const int err = login_socket_->GetError();
    RemoveLoading();
    std::snprintf(text, sizeof text, WStrToUTF8(L"网络错误号:%d").c_str(), err);
    ShowText(text);
    // The closed object stays in login_socket_ until the next connect or the destructor deletes
    // it.
    login_socket_->CloseSocket(true);
    return;
  }
  // Attached once connected, so that replies reach OnSocketRead; the poll scheduled next is what
  // drives the reading.
  login_socket_->setDelegate(this);
  Schedule(kPollKey, [this](float) {
    if (login_socket_ != nullptr) login_socket_->didReciveData();
  });

  uint8_t buffer[kLogonBufferSize];
  size_t n = 0;
  uint16_t sub = 0;
  tagClientSerial serial{};
  // Each mode pairs its own record with its own sub command. A new mode needs both, or n stays 0
  // and nothing is sent.
  switch (logon_mode_) {
    case LogonMode::Guest:
      n = BuildLogonGuest(buffer, sizeof buffer, entered_password_);
      sub = SUB_GP_LOGON_GUEST;
      break;
    case LogonMode::CheckAccount:
      n = BuildCheckAccount(buffer, sizeof buffer, entered_account_);
      sub = SUB_GP_CHECK_ACCOUNT;
      break;
    case LogonMode::Register:
      g_GlobalUnits.GetClientSerial(serial);
      n = BuildRegisterAccount(buffer, sizeof buffer, register_gender_, entered_account_,
                               register_nickname_, entered_password_, serial);
      sub = SUB_GP_REGISTER_ACCOUNT;
      break;
    case LogonMode::Account:
      g_GlobalUnits.GetClientSerial(serial);
      n = BuildLogonAccount(buffer, sizeof buffer, entered_account_, entered_password_, serial);
      sub = SUB_GP_LOGON_ACCOUNT;
      break;
  }
  // A failed send is only logged. For the guest, register and account modes the timeout set below
  // then clears the overlay and tells the user.
  if (n == 0 || !login_socket_->SendData(MDM_GP_LOGON, sub, buffer, static_cast<uint16_t>(n)))
    ENG_LOGE("login: the request could not be sent");
  // A lost link or a silent server must not leave the overlay up for ever.
  if (logon_mode_ != LogonMode::CheckAccount)
    ScheduleOnce(
        kTimeoutKey, [this](float) { OnLogonTimeout(); }, kLogonTimeoutSeconds);
}

// Covers both timers, so ending an exchange or starting a new one also cancels the pending
// timeout.
void LoginScene::StopPolling() {
  Unschedule(kPollKey);
  Unschedule(kTimeoutKey);
}

void LoginScene::OnLogonTimeout() {
  ENG_LOGW("login: no answer to the logon");
  // Overlay and exchange are cleared before the message is shown, so the user can try again at
  // once.
  RemoveLoading();
  EndExchange();
  ShowText(WStrToUTF8(L"网络连接超时,请重试!"));
}

void LoginScene::EndExchange() {
  // Returns to the default mode, so a guest, register or check attempt leaves nothing behind for
  // the next one.
  logon_mode_ = LogonMode::Account;
  StopPolling();
  // Closed now; deleted later (at the next connect or when the scene goes).
  if (login_socket_ != nullptr) login_socket_->CloseSocket(true);
}

bool LoginScene::OnSocketRead(CMD_Command command, void* data, uint16_t size) {
  switch (command.main_cmd) {
    case MDM_GP_LOGON:
      switch (command.sub_cmd) {
        case SUB_GP_LOGON_SUCCESS:
          // Success only fills g_GlobalUnits. The exchange stays open for the records that follow,
          // and the lobby waits for the finish record.
          ApplyLogonSuccess(g_GlobalUnits, data, size);
          return true;
        case SUB_GP_LOGON_ERROR: {
          std::string text;
          // An unreadable record is dropped and the exchange stays open, with the timeout still
          // running for a logon.
          if (!ReadLogonError(data, size, &text)) return true;
          RemoveLoading();
          EndExchange();
          // A record of the minimum size or less ends the attempt without a message. The text is
          // in its own string, so data is not read again after the socket has been closed.
          if (size > kLogonErrorMinSize) ShowText(text);
          return true;
        }
        case SUB_GP_LOGON_FINISH:
          OnLogonFinish();
          return true;
        case SUB_GP_CHECK_ACCOUNT_RESULT: {
          std::string text;
          if (!ReadCheckAccountResult(data, size, &text)) return true;
          ShowText(text);
          // The check has no finish record, so its result ends the exchange here.
          EndExchange();
          return true;
        }
        default:
          return true;
      }
    case MDM_GP_SERVER_LIST:
      // List records go straight into the shared server list, between logon success and finish as
      // they arrive.
      OnServerListMessage(g_GlobalUnits.server_list, command.sub_cmd, data, size);
      return true;
    case MDM_GP_SYSTEM:
    default:
      return true;
  }
}

void LoginScene::OnLogonFinish() {
  RemoveLoading();
  // Stored before the lobby is built, because dialogs there, such as the account tip, read it from
  // g_GlobalUnits.
  CopyTypedText(g_GlobalUnits.password, entered_password_);
  // The timeout has to be cancelled here, or it would fire later over the lobby.
  EndExchange();
  CGlobalSettings& settings = CGlobalSettings::Shared();
  settings.SetRememberAccount(true);
  if (g_GlobalUnits.account[0] != '\0') {
    if (!settings.RememberPassword()) settings.SetRememberPassword(true);
    settings.SetRememberedPassword(entered_password_);
    const std::string remembered = settings.RememberedPassword();
    if (!remembered.empty() && password_box_ != nullptr) password_box_->SetText(remembered);
    // The account in g_GlobalUnits is not UTF-8, so it is converted for the settings, from which
    // BuildTextBoxes fills the box.
    settings.SetUser(a2u(g_GlobalUnits.account));
  }
  settings.Flush();
  remember_password_ = settings.RememberPassword();
  if (remember_mark_) remember_mark_->SetVisible(remember_password_);

  // Touches go off before the lobby covers this scene. OnEnter turns them on again on return, and
  // the failure path below does so when no lobby could be made.
  setWholeTouchable(false);
  eng::Scene* lobby = lobby_factory_ ? lobby_factory_() : nullptr;
  if (lobby == nullptr) {
    ENG_LOGE("login: the lobby could not be built");
    setWholeTouchable(true);
    return;
  }
  // Pushed, not replaced, so this scene stays below with its boxes and flags and is shown again
  // when the lobby is popped.
  eng::Director::Shared().PushScene(lobby);
}
