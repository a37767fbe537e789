#pragma once
// The first scene of every run: the login dialog (account and password boxes, the
// remember-password and auto-logon check marks, logon, guest logon, registration, password
// reset and the notice board). A logon connects to the login server (port 9005), sends one
// request, stores the user's record and the server list in g_GlobalUnits and, once the
// server reports the logon finished, pushes the lobby on top of itself. The scene stays at
// the bottom of the stack for the whole run; registration and the account-name check
// (RegisterLayer) run over its connection too.
//
//   eng::Director::Shared().RunWithScene(LoginScene::scene(lobby_factory));
#include <cstdint>
#include <functional>
#include <string>

#include "Classes/net/ClientTcpSocket.h"
#include "engine/base/Types.h"
#include "engine/core/Layer.h"
#include "protocol/Ports.h"

namespace eng {
class Menu;
class Scene;
class Sprite;
class TextBox;
}  // namespace eng

class LoadingLayer;

enum class LogonMode { Account, Guest, Register, CheckAccount };

class LoginScene : public eng::Layer, public ClientTcpSocketDelegate {
 public:
  ENG_CREATABLE;
  static constexpr uint16_t kLoginPort = mjproto::kLoginPort;
  static constexpr int kTouchPriority = -129;
  static constexpr int kLoadingSteps = 20;
  static constexpr float kLoadingStepSeconds = 0.04f;
  // A logon (account, guest or registration) without its answer by then is given up.
  static constexpr float kLogonTimeoutSeconds = 10.0f;
  // Children of the background, for tests and screenshots.
  static constexpr int kTagBackground = 1;
  static constexpr int kTagMenu = 2;
  static constexpr int kTagAccountBox = 3;
  static constexpr int kTagPasswordBox = 4;
  static constexpr int kTagNotice = 5;
  static constexpr int kTagLogo = 6;
  static constexpr int kTagRememberMark = 7;
  static constexpr int kTagAutoLogonMark = 8;
  static constexpr int kTagRegisterPopup = 20;  // child of the layer
  // Menu items.
  enum ButtonTag { kButtonNotice = 1, kButtonLogon, kButtonGuest, kButtonRegister, kButtonReset };

  // Makes the lobby a finished logon pushes (app/ passes it in).
  using LobbyFactory = std::function<eng::Scene*()>;
  // A new scene holding a new login layer; null when the layer cannot be made.
  // ready: called once the loading has ended and the dialog takes input (may be empty).
  static eng::Scene* scene(LobbyFactory lobby, std::function<void()> ready = {});
  static LoginScene* create(LobbyFactory lobby, std::function<void()> ready = {});
  ~LoginScene() override;

  // Settings of the run, process-wide: the login server's host (empty: "127.0.0.1") and the
  // password-reset page (a bare address gets the path "/index/resetPwd.htm").
  static void SetLoginHost(std::string host);
  static const std::string& LoginHost();
  static void SetResetPasswordUrl(std::string url);
  static std::string ResetPasswordPage();

  void LoginUser(const char* account, const char* password);
  void RegestUser(const char* account, const char* password, uint8_t gender);
  void CheckAccounts(const char* account);
  void ConnectToLoginServer();
  // An exit question: Cancel (tag 1, left) closes it, OK (tag 0, right) ends the program.
  void ShowMessageBox(const char* title, const char* text);
  void setWholeTouchable(bool on);

  bool OnSocketRead(CMD_Command command, void* data, uint16_t size) override;

  void OnEnter() override;
  void OnBackKey() override;

  // State, for tests.
  LogonMode logon_mode() const { return logon_mode_; }
  bool remember_password() const { return remember_password_; }
  bool auto_logon() const { return auto_logon_; }
  bool loaded() const { return loaded_; }
  bool polling() const;
  const char* entered_account() const { return entered_account_; }
  const char* entered_password() const { return entered_password_; }
  float offset_x() const { return offset_x_; }
  float offset_y() const { return offset_y_; }
  eng::TextBox* account_box() const { return account_box_; }
  eng::TextBox* password_box() const { return password_box_; }
  eng::Sprite* background() const { return background_; }
  ClientTcpSocketImpl* login_socket() const { return login_socket_; }
  eng::Rect remember_rect() const { return remember_rect_; }
  eng::Rect auto_logon_rect() const { return auto_logon_rect_; }

 protected:
  LoginScene() = default;
  bool init();

 private:
  LobbyFactory lobby_factory_;
  std::function<void()> ready_;
  void LoadingStep(float dt);
  void BuildBackground();
  bool BuildButtons();
  void BuildTextBoxes();
  void FinishLoading();
  void ShowLoading();
  void RemoveLoading();
  void StopPolling();
  void EndExchange();
  void OnLogonTimeout();
  void ToggleNotice();
  bool OnTouch(eng::Touch* t);
  // The check boxes: remember the password (true) or log on by itself.
  void Toggle(bool remember);
  void AddKeyToggles();
  void ShowText(const std::string& utf8);

  void OnLogonButton(eng::Node*);
  void OnGuestButton(eng::Node*);
  void OnRegisterButton(eng::Node*);
  void OnResetButton(eng::Node*);
  void OnNoticeButton(eng::Node*);

  void OnLogonFinish();

  float offset_x_ = 0, offset_y_ = 0;
  bool remember_password_ = false, auto_logon_ = false;
  bool loaded_ = false;
  eng::Sprite* background_ = nullptr;
  eng::Sprite* remember_mark_ = nullptr;
  eng::Sprite* auto_logon_mark_ = nullptr;
  eng::Rect remember_rect_, auto_logon_rect_;
  eng::Sprite* notice_ = nullptr;
  eng::Sprite* logo_ = nullptr;
  eng::TextBox* account_box_ = nullptr;
  eng::TextBox* password_box_ = nullptr;
  ClientTcpSocketImpl* login_socket_ = nullptr;  // owned
  char entered_account_[32] = {};
  char register_nickname_[32] = {};
  char entered_password_[33] = {};
  uint8_t register_gender_ = 0;
  LogonMode logon_mode_ = LogonMode::Account;
  eng::Ref<eng::Node> exit_box_;  // the exit question while it is shown
};
