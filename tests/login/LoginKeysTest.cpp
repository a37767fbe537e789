// The login screen with keys only: the account and password typed into the ringed fields,
// the check boxes toggled, the logon sent with Enter; the registration popup filled and
// closed; the exit question answered. Screenshots of the ring on the login dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Classes/lobby/CLobbyScene.h"
#include "Classes/login/LoginScene.h"
#include "Classes/login/RegisterLayer.h"
#include "Classes/shell/CGlobalSettings.h"
#include "Classes/ui/ModalDialogLayer.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Menu.h"
#include "engine/ui/TextBox.h"
#include "tests/common/FindNode.h"
#include "tests/login/LoginTestPeer.h"

namespace {

using mjtest::FindIn;

struct WindowSize {
  int width, height;
};

// Runs each test once per window size. The serial, the login host and the global units are
// process-wide, so they are set before the scene is built and put back afterwards.
class LoginKeys : public ::testing::TestWithParam<WindowSize> {
 protected:
  void SetUp() override {
    logintest::UseTempKeyFile();
    logintest::ResetGlobalUnits();
    logintest::UseSerial("DEVICE-SERIAL-01");
    h_ = std::make_unique<eng::testing::Harness>(
        eng::testing::HarnessOptions{.width = GetParam().width,
                                     .height = GetParam().height,
                                     .asset_dir = MJ_SOURCE_DIR "/assets"});
    LoginScene::SetLoginHost(peer_.host());
    // The scenes are handed over as nested factories: the lobby and the empty scene behind it are
    // built only if their function is called.
    h_->Run(
        LoginScene::scene([] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); }));
    h_->Advance(1.0);
    login_ = FindIn<LoginScene>(eng::Director::Shared().RunningScene());
    // A fatal failure in SetUp keeps the test body from running, so the tests use login_ without
    // checking it.
    ASSERT_NE(login_, nullptr);
  }
  void TearDown() override {
    // The harness goes first, while the serial bridge and the host it ran with are still in place.
    h_.reset();
    CGlobalUnits::SetSerialBridgeFactoryForTesting({});
    LoginScene::SetLoginHost("");
    logintest::ResetGlobalUnits();
  }
  eng::Node* Button(int tag) const {
    return login_->background()->GetChildByTag(LoginScene::kTagMenu)->GetChildByTag(tag);
  }
  // Pictures go to MJ_SCREENSHOT_DIR if it is set, otherwise to the harness's temporary directory.
  // The size in the name, as in "login-keys-960x640.png", keeps the two runs from overwriting each
  // other.
  std::string Shot(const std::string& name) const {
    const char* dir = std::getenv("MJ_SCREENSHOT_DIR");
    return (dir != nullptr ? std::string(dir) : h_->TempDir()) + "/" + name + "-" +
           std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + ".png";
  }

  logintest::LoginPeer peer_;
  std::unique_ptr<eng::testing::Harness> h_;
  LoginScene* login_ = nullptr;
};

TEST_P(LoginKeys, TheAccountLogonWithKeysOnly) {
  ASSERT_TRUE(h_->TabTo(login_->account_box()));
  h_->Type("alice");
  h_->PressTab();
  EXPECT_EQ(h_->Focused(), login_->password_box());  // the next field, below
  h_->Type("secret");
  h_->Capture();
  EXPECT_TRUE(h_->Screenshot(Shot("login-keys")));
  EXPECT_EQ(login_->account_box()->Text(), "alice");
  EXPECT_EQ(login_->password_box()->Text(), "secret");

  // The check boxes are controls too: Enter toggles them and stores the choice.
  const bool remembered = login_->remember_password();
  std::vector<eng::Node*> controls =
      eng::FocusManager::Controls(eng::Director::Shared().RunningScene());
  bool toggled = false;
  // Finds the password check box by its effect. Enter is pressed on each control that is neither a
  // menu item nor a text box; if the password choice did not change, a second Enter undoes the
  // press and the search goes on.
  for (eng::Node* c : controls) {
    ASSERT_TRUE(h_->TabTo(c));
    // Enter on a menu item would set off its action, such as the logon itself, so these are passed
    // over.
    if (dynamic_cast<eng::MenuItem*>(c) != nullptr || dynamic_cast<eng::TextBox*>(c) != nullptr)
      continue;
    h_->PressEnter();
    if (login_->remember_password() != remembered) {
      toggled = true;
      break;
    }
    h_->PressEnter();  // the other box: back as it was
  }
  EXPECT_TRUE(toggled);
  // The stored setting has to follow the box, so it is now the opposite of the value read at the
  // start.
  EXPECT_EQ(CGlobalSettings::Shared().RememberPassword(), !remembered);

  ASSERT_TRUE(h_->TabTo(Button(LoginScene::kButtonLogon)));
  h_->PressEnter();
  ASSERT_TRUE(peer_.Accept());
  auto p = peer_.Receive();
  ASSERT_TRUE(p);
  // The first packet on the new connection must be the logon request.
  EXPECT_EQ(p->main, 1);
  EXPECT_EQ(p->sub, 1);
}

TEST_P(LoginKeys, RegistrationAndTheExitQuestionWithKeysOnly) {
  ASSERT_TRUE(h_->TabTo(Button(LoginScene::kButtonRegister)));
  h_->PressEnter();
  auto* popup = FindIn<RegisterLayer>(login_);
  ASSERT_NE(popup, nullptr);
  // The popup has the keyboard: Tab stays among its controls.
  const std::vector<eng::Node*> controls = eng::FocusManager::Controls(eng::FocusManager::Scope(
      eng::Director::Shared().RunningScene(), eng::Director::Shared().BackKeys()));
  for (eng::Node* c : controls) {
    bool inside = false;
    // Walks up from the control to the root; it counts as inside if the popup is among its
    // ancestors.
    for (eng::Node* n = c; n != nullptr; n = n->Parent()) inside = inside || n == popup;
    EXPECT_TRUE(inside);
  }
  ASSERT_TRUE(h_->TabTo(popup->account_box()));
  h_->Type("abcd");
  ASSERT_TRUE(h_->TabTo(popup->password_box()));
  h_->Type("123456");
  // The right gender, chosen with Enter.
  for (eng::Node* c : controls) {
    if (dynamic_cast<eng::MenuItem*>(c) != nullptr || dynamic_cast<eng::TextBox*>(c) != nullptr)
      continue;
    ASSERT_TRUE(h_->TabTo(c));
    h_->PressEnter();
    // Stops at the first control that selects the right gender, since going on could change the
    // choice again.
    if (popup->gender_right()) break;
  }
  EXPECT_TRUE(popup->gender_right());
  h_->Capture();
  EXPECT_TRUE(h_->Screenshot(Shot("login-register-keys")));
  // The first Escape closes just the popup. The exit question comes with the second one, once the
  // popup is gone.
  h_->PressKey(eng::kKeyEscape);
  h_->Step();
  EXPECT_EQ(FindIn<RegisterLayer>(login_), nullptr);

  // The exit question: Escape asks, its cancel button (Tab, Enter) answers no.
  h_->PressKey(eng::kKeyEscape);
  auto* box = FindIn<ModalDialogLayer>(eng::Director::Shared().RunningScene());
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(h_->TabTo(box->getMenuButton()->GetChildByTag(1)));
  h_->PressEnter();
  h_->Step();
  EXPECT_EQ(FindIn<ModalDialogLayer>(eng::Director::Shared().RunningScene()), nullptr);
  // Answering no must leave the program running as well as remove the box.
  EXPECT_FALSE(eng::Director::Shared().HasEnded());
}

INSTANTIATE_TEST_SUITE_P(Sizes, LoginKeys,
                         ::testing::Values(WindowSize{960, 640}, WindowSize{1280, 720}),
                         [](const auto& info) {
                           // The names join the numbers with an "x" because GoogleTest accepts
                           // only letters, digits and underscores in them, for example 960x640.
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
