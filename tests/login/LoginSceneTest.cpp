// The login scene in the headless harness against a scripted login server on a loopback
// address of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "Classes/lobby/CLobbyScene.h"
#include "Classes/login/LoginScene.h"
#include "Classes/login/LogonRecords.h"
#include "Classes/login/RegisterLayer.h"
#include "Classes/net/MD5Encrypt.h"
#include "Classes/shell/CGlobalSettings.h"
#include "Classes/shell/Encoding.h"
#include "Classes/ui/LoadingLayer.h"
#include "Classes/ui/ModalDialogLayer.h"
#include "engine/director/Director.h"
#include "engine/core/Layer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Menu.h"
#include "engine/ui/TextBox.h"
#include "platform/desktop/WebViewImplDesktop.h"
#include "tests/common/FindNode.h"
#include "tests/login/LoginTestPeer.h"

namespace {

using logintest::Bytes;
using logintest::LoginPeer;

// The boxes and labels hold UTF-8, so expected texts written as wide literals go through the same
// conversion as the client's own strings before they are compared.
std::string U8(const wchar_t* w) {
  return WStrToUTF8(w);
}

using mjtest::FindIn;

// Fixture that gives each test its own harness, serial and empty global state. Most helpers work
// on login_, so a test must call Start, or Run followed by login_ = Scene(), before it uses
// Button, Overlays or the tap helpers.
class LoginSceneTest : public ::testing::Test {
 protected:
  // The key file, global units and serial are in place before the harness exists, so nothing that
  // runs in a scene can see the real ones. One test calls TearDown and SetUp by hand between its
  // cases, so both have to stay repeatable.
  void SetUp() override {
    logintest::UseTempKeyFile();
    logintest::ResetGlobalUnits();
    logintest::UseSerial("DEVICE-SERIAL-01");
    harness_ = std::make_unique<eng::testing::Harness>(eng::testing::HarnessOptions{
        .width = 960, .height = 640, .asset_dir = MJ_SOURCE_DIR "/assets"});
  }
  // The harness goes first, so the scenes are gone before the serial factory, the host and the
  // global units they use are put back. These are static and would otherwise carry over into the
  // next test.
  void TearDown() override {
    harness_.reset();
    CGlobalUnits::SetSerialBridgeFactoryForTesting({});
    LoginScene::SetLoginHost("");
    logintest::ResetGlobalUnits();
  }

  eng::testing::Harness& h() { return *harness_; }
  CGlobalSettings& settings() { return CGlobalSettings::Shared(); }

  // Runs a fresh login scene against `host` and lets it finish loading.
  LoginScene* Start(const std::string& host) {
    LoginScene::SetLoginHost(host);
    // The login scene receives a factory for the lobby, and the lobby receives one for the scene
    // after it. The innermost is an empty scene, because no test here goes past the lobby.
    h().Run(
        LoginScene::scene([] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); }));
    login_ = Scene();
    // The loading ends somewhere between 0.7 and 1.0 seconds, as the ready callback test pins
    // down, so one second is enough for the dialog to take input.
    h().Advance(1.0);
    return login_;
  }
  // Looks the scene up anew in whatever the director is running, so it also works where login_ has
  // not been set yet.
  LoginScene* Scene() const { return FindIn<LoginScene>(eng::Director::Shared().RunningScene()); }
  // Neither the two lookups nor the cast is checked, so the tag must be one of the menu's own
  // buttons and login_ must be set.
  eng::MenuItem* Button(int tag) const {
    return static_cast<eng::MenuItem*>(
        login_->background()->GetChildByTag(LoginScene::kTagMenu)->GetChildByTag(tag));
  }
  // Counts rather than looking for LoadingLayer::kTag, because two logon attempts can each have an
  // overlay up at the same time. Only direct children of the login layer are looked at.
  int Overlays() const {
    int n = 0;
    for (eng::Node* c : login_->Children())
      if (dynamic_cast<LoadingLayer*>(c)) ++n;
    return n;
  }
  bool LobbyShown() const {
    return FindIn<CLobbyScene>(eng::Director::Shared().RunningScene()) != nullptr;
  }
  // Taps a point of the layer's own frame.
  void TapLayer(eng::Vec2 p) { h().Tap(login_->ConvertToWorldSpace(p)); }
  // Takes rectangles in the layer's frame, such as remember_rect(); the conversion in TapLayer
  // keeps the tap on target when the layer is scaled or shifted.
  void TapRectCentre(const eng::Rect& r) { TapLayer({r.MidX(), r.MidY()}); }

  // The whole successful exchange: user record, server list, finish.
  void ReplyLogonFinished(LoginPeer& peer, const logintest::UserRecord& user) {
    // A failed ASSERT leaves only this helper, not the test that called it. The caller then
    // notices at its own StepUntil, when the lobby does not appear before the deadline.
    ASSERT_TRUE(peer.Send(1, 100, logintest::LogonSuccess(user)));
    const Bytes t = logintest::TypeRecords(), k = logintest::KindRecords();
    // The fields are server id, sort id, port, type, players online and name. Both rooms travel
    // back to back in one packet, which the client has to split by record size.
    const Bytes s = logintest::ServerRecords({{1, 1, 4130, 2, 12, "r1"}, {2, 2, 4131, 2, 3, "r2"}});
    ASSERT_TRUE(peer.Send(2, 100, t));
    ASSERT_TRUE(peer.Send(2, 101, k));
    ASSERT_TRUE(peer.Send(2, 103, s));
    ASSERT_TRUE(peer.Send(2, 104));
    ASSERT_TRUE(peer.Send(3, 3));
    ASSERT_TRUE(peer.Send(1, 55, {1, 2, 3}));  // unknown: ignored
    ASSERT_TRUE(peer.Send(9, 1, {1}));
    ASSERT_TRUE(peer.Send(1, 100, {1, 2}));  // short: nothing stored
    // This empty packet finishes the exchange, so it must come last: the unknown and short packets
    // above are only put to the test while the client is still reading.
    ASSERT_TRUE(peer.Send(1, 102));
  }

  // Reset in TearDown, and replaced by the 1280 test with a harness of another window size.
  std::unique_ptr<eng::testing::Harness> harness_;
  // Not owned. It points into the scene tree of the current harness, so it must be set again after
  // each new scene or harness.
  LoginScene* login_ = nullptr;
};

TEST_F(LoginSceneTest, LoadingBuildsTheDialogAndRemovesTheOverlay) {
  LoginPeer peer;
  LoginScene::SetLoginHost(peer.host());
  // Start is not used here because it runs through the whole loading, and the overlay and the
  // disabled touches can only be seen before that.
  h().Run(
      LoginScene::scene([] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); }));
  login_ = Scene();
  ASSERT_NE(login_, nullptr);
  EXPECT_EQ(Overlays(), 1);
  EXPECT_FALSE(login_->IsTouchEnabled());
  h().Screenshot(h().TempDir() + "/login-loading.png");
  h().Advance(1.0);
  EXPECT_TRUE(login_->loaded());
  EXPECT_EQ(Overlays(), 0);
  EXPECT_TRUE(login_->IsTouchEnabled());
  EXPECT_TRUE(login_->IsBackKeyEnabled());
  EXPECT_TRUE(login_->background()->GetChildByTag(LoginScene::kTagNotice)->IsVisible());
  EXPECT_FALSE(login_->background()->GetChildByTag(LoginScene::kTagLogo)->IsVisible());
  EXPECT_EQ(login_->account_box()->Placeholder(), U8(L"点击输入帐号"));
  EXPECT_TRUE(login_->password_box()->IsPasswordMode());
  // No server has answered yet, so this one entry comes from the loading itself and not from a
  // logon.
  EXPECT_EQ(g_GlobalUnits.server_list.GetInsideCount(), 1u);
  EXPECT_FALSE(peer.HasPendingConnection());  // no auto-logon
  // The notice button toggles back to the logo.
  h().TapNode(Button(LoginScene::kButtonNotice));
  EXPECT_FALSE(login_->background()->GetChildByTag(LoginScene::kTagNotice)->IsVisible());
  EXPECT_TRUE(login_->background()->GetChildByTag(LoginScene::kTagLogo)->IsVisible());
}

// The composition root hears once when the dialog takes input: at the end of the loading.
TEST_F(LoginSceneTest, TheReadyCallbackComesOnceWhenTheDialogTakesInput) {
  LoginPeer peer;
  LoginScene::SetLoginHost(peer.host());
  int ready = 0;
  bool touchable_then = false;
  h().Run(LoginScene::scene([] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); },
                            [&] {
                              ++ready;
                              // Asks Scene() because login_ is not set in this test. Touches must
                              // already be on when the callback runs, not just a frame later.
                              touchable_then = Scene()->IsTouchEnabled();
                            }));
  // Brackets the end of the loading: still nothing after 0.7 seconds, exactly one call by 1.0. The
  // further second below shows that the call is not repeated.
  h().Advance(0.7);
  EXPECT_EQ(ready, 0);
  h().Advance(0.3);
  EXPECT_EQ(ready, 1);
  EXPECT_TRUE(touchable_then);
  h().Advance(1.0);
  EXPECT_EQ(ready, 1);
}

TEST_F(LoginSceneTest, LostOverlayStopsTheStepsWithOneError) {
  LoginPeer peer;
  LoginScene::SetLoginHost(peer.host());
  h().Run(
      LoginScene::scene([] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); }));
  login_ = Scene();
  // Done before any loading step has run. The steps look for their overlay, and a full second
  // later there is still only one error box, so the first miss ends the sequence instead of each
  // step reporting again.
  login_->RemoveChildByTag(LoadingLayer::kTag);
  h().Advance(1.0);
  ASSERT_EQ(h().MessageBoxes().size(), 1u);
  EXPECT_EQ(h().MessageBoxes()[0].text, "Loading");
  EXPECT_EQ(h().MessageBoxes()[0].title, "Error!");
  EXPECT_FALSE(login_->loaded());
}

TEST_F(LoginSceneTest, RememberedAccountAndPassword) {
  // The two switches work independently. In the third row the account is not remembered, so its
  // box stays empty although "alice" is stored, while the password still appears.
  struct Case {
    bool bra, brc;
    const char* user;
    const char* rc;
    const char* want_account;
    const char* want_password;
  } cases[] = {
      {true, false, "alice", "pw1234", "alice", ""},
      {true, true, "alice", "pw1234", "alice", "pw1234"},
      {false, true, "alice", "pw1234", "", "pw1234"},
      {true, true, "alice", "", "alice", ""},
      // After a guest logon: the device serial is longer than the box lets anyone type.
      {true, true, "guest01425029", "0123456789abcdef0123456789ABCDEF", "guest01425029",
       "0123456789abcdef0123456789ABCDEF"},
  };
  LoginPeer peer;
  // Each row writes its settings before Start, since the boxes are filled during the loading.
  // Auto-logon stays off, so the peer is only there to provide a host.
  for (const Case& c : cases) {
    settings().SetRememberAccount(c.bra);
    settings().SetUser(c.user);
    settings().SetRememberPassword(c.brc);
    settings().SetRememberedPassword(c.rc);
    Start(peer.host());
    EXPECT_EQ(login_->account_box()->Text(), c.want_account) << c.bra << c.brc;
    EXPECT_EQ(login_->password_box()->Text(), c.want_password) << c.bra << c.brc;
    EXPECT_EQ(login_->remember_password(), c.brc);
    EXPECT_EQ(login_->background()->GetChildByTag(LoginScene::kTagRememberMark)->IsVisible(),
              c.brc);
  }
}

TEST_F(LoginSceneTest, CheckMarksToggleAndAreStoredAtOnce) {
  LoginPeer peer;
  Start(peer.host());
  TapRectCentre(login_->remember_rect());
  EXPECT_TRUE(login_->remember_password());
  EXPECT_TRUE(settings().RememberPassword());
  TapRectCentre(login_->auto_logon_rect());
  EXPECT_TRUE(login_->auto_logon());
  EXPECT_TRUE(settings().AutoLogon());
  // The second tap takes the mark back, and the stored value follows it without any logon in
  // between.
  TapRectCentre(login_->auto_logon_rect());
  EXPECT_FALSE(settings().AutoLogon());
  EXPECT_FALSE(login_->background()->GetChildByTag(LoginScene::kTagAutoLogonMark)->IsVisible());
  // Just outside the first rectangle: nothing.
  const eng::Rect r = login_->remember_rect();
  // The first tap switched remembering on, so a hit here would switch it off. Finding it still
  // true shows that a point two units left of the edge misses.
  TapLayer({r.MinX() - 2, r.MidY()});
  EXPECT_TRUE(settings().RememberPassword());
  // Stored on disk, not only in memory.
  eng::Settings reread;
  // A second Settings object on the same path has to read the file, so it cannot be satisfied by
  // values held in memory.
  reread.Open(eng::Settings::Shared().Path());
  EXPECT_TRUE(reread.GetBool("bRC"));
}

TEST_F(LoginSceneTest, EmptyBoxesAreRefusedWithoutConnecting) {
  LoginPeer peer;
  Start(peer.host());
  // One empty box is enough for the refusal: the account is filled in and only the password is
  // missing.
  login_->account_box()->SetText("alice");
  h().TapNode(Button(LoginScene::kButtonLogon));
  ASSERT_NE(h().CurrentMessageBox(), nullptr);
  EXPECT_EQ(h().CurrentMessageBox()->text, U8(L"帐号与密码不能为空"));
  EXPECT_EQ(h().CurrentMessageBox()->title, U8(L"提示"));
  EXPECT_FALSE(peer.HasPendingConnection());
  h().Screenshot(h().TempDir() + "/login-message.png");
}

TEST_F(LoginSceneTest, AccountLogonSendsTheRecordStoresTheUserAndPushesTheLobby) {
  LoginPeer peer;
  Start(peer.host());
  // TypeInto goes through the box's text input as a player would, while the SetText used in other
  // tests puts the text in directly.
  ASSERT_TRUE(h().TypeInto(login_->account_box(), "alice"));
  ASSERT_TRUE(h().TypeInto(login_->password_box(), "secret"));
  h().TapNode(Button(LoginScene::kButtonLogon));
  EXPECT_EQ(Overlays(), 1);
  EXPECT_TRUE(login_->polling());
  ASSERT_TRUE(peer.Accept());
  auto p = peer.Receive();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->main, 1);
  EXPECT_EQ(p->sub, 1);
  // Zero-filled first, because the payload is compared byte for byte and whatever follows the
  // serial's text has to match too.
  tagClientSerial serial{};
  std::strcpy(serial.serial, "DEVICE-SERIAL-01");
  uint8_t want[kLogonBufferSize];
  // Uses the client's own record builder, so this checks which values go in and that the whole
  // record is sent. The auto-logon test checks fixed offsets instead.
  const size_t n = BuildLogonAccount(want, sizeof want, "alice", "secret", serial);
  EXPECT_EQ(p->payload, Bytes(want, want + n));

  logintest::UserRecord user;
  user.gold = 100001;
  ReplyLogonFinished(peer, user);
  // The peer answers over a real socket. StepUntil sleeps a millisecond between frames and goes by
  // the real clock, which gives the packets time to arrive.
  ASSERT_TRUE(logintest::StepUntil(h(), [&] { return LobbyShown(); }));
  EXPECT_TRUE(peer.ClientClosed());
  // The value comes from the first success record. The two-byte repeat sent later in the exchange
  // did not overwrite or clear it.
  EXPECT_EQ(g_GlobalUnits.user_id, 1001u);
  EXPECT_STREQ(g_GlobalUnits.nickname, "Alice");
  EXPECT_STREQ(g_GlobalUnits.password, "secret");
  EXPECT_EQ(g_GlobalUnits.server_list.GetServerCount(), 2u);
  EXPECT_EQ(login_->logon_mode(), LogonMode::Account);
  EXPECT_EQ(Overlays(), 0);
  // Remembered although the check mark was off.
  EXPECT_TRUE(settings().RememberAccount());
  EXPECT_TRUE(settings().RememberPassword());
  EXPECT_EQ(settings().RememberedPassword(), "secret");
  EXPECT_EQ(settings().User(), "alice");
  eng::Settings reread;
  reread.Open(eng::Settings::Shared().Path());
  EXPECT_NE(reread.GetString("RC"), "secret");  // never in the clear
  EXPECT_TRUE(reread.GetBool("bRA"));

  // Back in the login scene: touches work again, and the next start shows the password.
  ASSERT_TRUE(h().PressBack());
  ASSERT_TRUE(logintest::StepUntil(h(), [&] { return !LobbyShown(); }));
  // The same scene object comes back, so the lobby was pushed on top of it and did not replace it.
  EXPECT_EQ(Scene(), login_);
  EXPECT_TRUE(login_->IsTouchEnabled());
  TapRectCentre(login_->auto_logon_rect());
  EXPECT_TRUE(login_->auto_logon());

  // The tap above stored auto-logon as on. Without this line the next Start would log on by itself
  // as soon as the loading ends.
  settings().SetAutoLogon(false);
  Start(peer.host());
  EXPECT_EQ(login_->account_box()->Text(), "alice");
  EXPECT_EQ(login_->password_box()->Text(), "secret");
}

TEST_F(LoginSceneTest, AutoLogonUsesWhatTheBoxesHold) {
  LoginPeer peer;
  settings().SetRememberAccount(true);
  settings().SetUser("carol");
  settings().SetRememberPassword(true);
  settings().SetRememberedPassword("pw9999");
  settings().SetAutoLogon(true);
  Start(peer.host());
  // No button was tapped: the connection comes from the end of the loading alone, with the account
  // and password the settings put into the boxes.
  ASSERT_TRUE(peer.Accept());
  auto p = peer.Receive();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->sub, 1);
  // The account starts at byte 4 and the password digest at byte 36, which leaves 32 bytes for the
  // account. Both are compared as text, so the account must end in a zero byte.
  EXPECT_STREQ(reinterpret_cast<const char*>(p->payload.data() + 4), "carol");
  char digest[33];
  CMD5Encrypt::EncryptData("pw9999", digest);
  // The password travels as its MD5 text, not as typed. The 33 bytes are 32 hex digits and the
  // closing zero, so the terminator is checked as well.
  EXPECT_EQ(std::memcmp(p->payload.data() + 36, digest, 33), 0);
  EXPECT_EQ(Overlays(), 1);  // the logon's own overlay stays until its reply
  EXPECT_TRUE(login_->IsTouchEnabled());
}

TEST_F(LoginSceneTest, GuestLogonSendsTheSerial) {
  LoginPeer peer;
  Start(peer.host());
  h().TapNode(Button(LoginScene::kButtonGuest));
  EXPECT_EQ(Overlays(), 1);
  ASSERT_TRUE(peer.Accept());
  auto p = peer.Receive();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->sub, 20);
  uint8_t want[kLogonBufferSize];
  const size_t n = BuildLogonGuest(want, sizeof want, "DEVICE-SERIAL-01");
  EXPECT_EQ(p->payload, Bytes(want, want + n));
  ReplyLogonFinished(peer, {});
  ASSERT_TRUE(logintest::StepUntil(h(), [&] { return LobbyShown(); }));
  // After a guest logon the serial takes the place of the password. That is how a text longer than
  // a typed password can come back into the password box on a later start.
  EXPECT_STREQ(g_GlobalUnits.password, "DEVICE-SERIAL-01");
}

TEST_F(LoginSceneTest, GuestWithoutSerialIsRefused) {
  LoginPeer peer;
  // Replaces the factory from SetUp before the scene starts. FixedSerial still reports success
  // with an empty text, so the refusal has to come from the empty serial and not from a failed
  // call.
  logintest::UseSerial("");
  Start(peer.host());
  h().TapNode(Button(LoginScene::kButtonGuest));
  ASSERT_NE(h().CurrentMessageBox(), nullptr);
  EXPECT_EQ(h().CurrentMessageBox()->text, U8(L"获取失败!"));
  EXPECT_EQ(Overlays(), 0);
  EXPECT_FALSE(peer.HasPendingConnection());
}

TEST_F(LoginSceneTest, RefusalShowsTheServersTextAndEndsTheExchange) {
  LoginPeer peer;
  Start(peer.host());
  login_->account_box()->SetText("alice");
  login_->password_box()->SetText("wrong");
  h().TapNode(Button(LoginScene::kButtonLogon));
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.Receive());
  // Too short: ignored, the exchange goes on.
  ASSERT_TRUE(peer.Send(1, 101, {1, 0, 0}));
  // Four bytes of code come first and the text follows. The three-byte packet above cannot even
  // hold the code, which is why it is ignored.
  Bytes refusal = {1, 0, 0, 0};
  const std::string gb = u2a(U8(L"密码错误").c_str());
  refusal.insert(refusal.end(), gb.begin(), gb.end());
  refusal.push_back('#');  // the last byte is taken as the end
  ASSERT_TRUE(peer.Send(1, 101, refusal));
  ASSERT_TRUE(logintest::StepUntil(h(), [&] { return !login_->polling(); }));
  ASSERT_NE(h().CurrentMessageBox(), nullptr);
  EXPECT_EQ(h().CurrentMessageBox()->text, U8(L"密码错误"));
  // MessageBoxes() keeps every box shown so far, so one entry means that the short packet did not
  // bring up a box of its own.
  EXPECT_EQ(h().MessageBoxes().size(), 1u);
  EXPECT_EQ(Overlays(), 0);
  EXPECT_TRUE(peer.ClientClosed());
  EXPECT_FALSE(LobbyShown());
  EXPECT_TRUE(login_->login_socket()->isInvlidSocket());
}

TEST_F(LoginSceneTest, ServerThatSaysNothingLeavesTheOverlayAndButtonsUsable) {
  LoginPeer peer;
  Start(peer.host());
  h().TapNode(Button(LoginScene::kButtonGuest));
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.Receive());
  peer.CloseConnection();
  h().Advance(0.5);
  // Half a second after the server hung up, the attempt still has its overlay: the lost link is
  // not reported at once, and the logon timeout is what ends it.
  EXPECT_EQ(Overlays(), 1);
  // A second attempt adds its own overlay and connects anew; its reply removes both.
  h().TapNode(Button(LoginScene::kButtonGuest));
  EXPECT_EQ(Overlays(), 2);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.Receive());
  // Four zero bytes are a refusal with a code and no text. It is the shortest answer that still
  // ends the exchange.
  ASSERT_TRUE(peer.Send(1, 101, {0, 0, 0, 0}));
  ASSERT_TRUE(logintest::StepUntil(h(), [&] { return !login_->polling(); }));
  EXPECT_EQ(Overlays(), 0);
  EXPECT_TRUE(h().MessageBoxes().empty());  // a code without text shows nothing
}

TEST_F(LoginSceneTest, LogonWithoutAnswerTimesOutAndCanBeTriedAgain) {
  struct Case {
    const char* what;
    bool account;    // account logon, else guest
    bool drop_link;  // the link is lost, else the server stays silent
  } cases[] = {{"silent server", false, false}, {"lost link", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives each case a fresh harness, so the message box counts below start from zero again. The
    // peer lives inside the loop body and goes away with its case.
    TearDown();
    SetUp();
    LoginPeer peer;
    Start(peer.host());
    login_->account_box()->SetText("alice");
    login_->password_box()->SetText("secret");
    const int button = c.account ? LoginScene::kButtonLogon : LoginScene::kButtonGuest;
    h().TapNode(Button(button));
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.Receive());
    if (c.drop_link) peer.CloseConnection();
    // The two advances straddle the limit. Half a second before it nothing has been shown; half a
    // second after it the overlay is gone and one box is up.
    h().Advance(LoginScene::kLogonTimeoutSeconds - 0.5);
    EXPECT_EQ(Overlays(), 1);
    EXPECT_TRUE(h().MessageBoxes().empty());
    h().Advance(1.0);
    EXPECT_EQ(Overlays(), 0);
    ASSERT_EQ(h().MessageBoxes().size(), 1u);
    EXPECT_EQ(h().CurrentMessageBox()->text, U8(L"网络连接超时,请重试!"));
    h().Screenshot(h().TempDir() + "/login-timeout.png");
    EXPECT_FALSE(login_->polling());
    // With a dropped link the peer has already closed its own side, so only the silent server can
    // see the client hang up.
    if (!c.drop_link) EXPECT_TRUE(peer.ClientClosed());
    // Nothing more comes of the attempt that timed out, and a new one is sent.
    h().DismissMessageBox();
    // A further full timeout passes with no new box, which shows that the first timeout is not
    // armed again.
    h().Advance(LoginScene::kLogonTimeoutSeconds);
    EXPECT_EQ(h().MessageBoxes().size(), 1u);
    h().TapNode(Button(button));
    EXPECT_EQ(Overlays(), 1);
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.Receive());
    ASSERT_TRUE(peer.Send(1, 101, {0, 0, 0, 0}));
    ASSERT_TRUE(logintest::StepUntil(h(), [&] { return !login_->polling(); }));
    EXPECT_EQ(Overlays(), 0);
    // The single box is still the one from the first attempt: the refusal had no text, and the
    // answer stopped the second attempt's timer.
    h().Advance(LoginScene::kLogonTimeoutSeconds);
    EXPECT_EQ(h().MessageBoxes().size(), 1u);  // an answered logon never times out
  }
}

TEST_F(LoginSceneTest, ConnectFailureShowsTheErrorNumber) {
  LoginPeer nobody(9005, false);  // an address of our own where nothing listens
  Start(nobody.host());
  h().TapNode(Button(LoginScene::kButtonGuest));
  ASSERT_NE(h().CurrentMessageBox(), nullptr);
  // The text carries the system's errno, and 111 is its value on Linux. Other platforms number a
  // refused connection differently. The box is up as soon as the tap returns, without waiting for
  // the logon timeout.
  EXPECT_EQ(h().CurrentMessageBox()->text, U8(L"网络错误号:111"));  // ECONNREFUSED
  EXPECT_EQ(h().CurrentMessageBox()->title, U8(L"提示"));
  EXPECT_EQ(Overlays(), 0);
  EXPECT_FALSE(login_->polling());
  h().DismissMessageBox();
  // The player can try again.
  h().TapNode(Button(LoginScene::kButtonGuest));
  // Two, because the dismissed box still counts. The second attempt really tried to connect and
  // was refused again.
  EXPECT_EQ(h().MessageBoxes().size(), 2u);
}

TEST_F(LoginSceneTest, ExitQuestionOnTheBackKey) {
  LoginPeer peer;
  Start(peer.host());
  ASSERT_TRUE(h().PressBack());
  h().Step();
  auto* box = FindIn<ModalDialogLayer>(eng::Director::Shared().RunningScene());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getLabelContentText()->String(), U8(L"您确定要退出吗?"));
  EXPECT_EQ(box->getLabelTitle(), nullptr);  // titles are not shown
  h().Screenshot(h().TempDir() + "/login-exit.png");
  // Cancel has tag 1 and OK has tag 0. The comparison below keeps Cancel on the left.
  eng::Node* cancel = box->getMenuButton()->GetChildByTag(1);
  eng::Node* ok = box->getMenuButton()->GetChildByTag(0);
  EXPECT_LT(cancel->Position().x, ok->Position().x);
  h().TapNode(cancel);
  EXPECT_EQ(FindIn<ModalDialogLayer>(eng::Director::Shared().RunningScene()), nullptr);
  EXPECT_FALSE(eng::Director::Shared().HasEnded());
  TapRectCentre(login_->remember_rect());  // still usable
  EXPECT_TRUE(login_->remember_password());

  ASSERT_TRUE(h().PressBack());
  h().Step();
  // Looked up again because the first dialog was removed by its Cancel button; the old pointer
  // must not be used.
  box = FindIn<ModalDialogLayer>(eng::Director::Shared().RunningScene());
  ASSERT_NE(box, nullptr);
  h().TapNode(box->getMenuButton()->GetChildByTag(0));
  h().Step();
  EXPECT_TRUE(eng::Director::Shared().HasEnded());
}

// Exit questions hang directly under the running scene, not under the login layer where Overlays
// looks. Counting shows two stacked dialogs, which a search for the first one would miss.
int ExitQuestions() {
  int n = 0;
  for (eng::Node* c : eng::Director::Shared().RunningScene()->Children())
    n += dynamic_cast<ModalDialogLayer*>(c) != nullptr ? 1 : 0;
  return n;
}

TEST_F(LoginSceneTest, ASecondBackKeyAnswersTheExitQuestionWithCancel) {
  LoginPeer peer;
  Start(peer.host());
  for (int press = 1; press <= 3; ++press) {
    ASSERT_TRUE(h().PressBack());
    h().Step();
    // Odd presses open the question and even ones cancel it: 1, 0, 1 after the three presses. One
    // dialog is therefore still open after the loop, and the Cancel button below closes it.
    EXPECT_EQ(ExitQuestions(), press % 2) << "after press " << press;
  }
  EXPECT_FALSE(eng::Director::Shared().HasEnded());
  auto* box = FindIn<ModalDialogLayer>(eng::Director::Shared().RunningScene());
  ASSERT_NE(box, nullptr);
  h().TapNode(box->getMenuButton()->GetChildByTag(1));
  EXPECT_EQ(ExitQuestions(), 0);
  ASSERT_TRUE(h().PressBack());  // answered by a button, the next press asks again
  h().Step();
  EXPECT_EQ(ExitQuestions(), 1);
}

TEST_F(LoginSceneTest, CheckAnswerOfExactly136Bytes) {
  LoginPeer peer;
  Start(peer.host());
  // Called directly, without the registration popup, so only the request and the handling of its
  // answer are tested.
  login_->CheckAccounts("bobby");
  ASSERT_TRUE(peer.Accept());
  auto p = peer.Receive();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->sub, 9);
  EXPECT_EQ(p->payload.size(), 32u);
  EXPECT_STREQ(reinterpret_cast<const char*>(p->payload.data()), "bobby");
  // The text starts at byte 5, so "free" fills bytes 5 to 8 and the zeros behind it end the
  // string.
  Bytes answer(135, 0);
  std::memcpy(answer.data() + 5, "free", 4);
  ASSERT_TRUE(peer.Send(1, 4, answer));  // 135 bytes: ignored, polling goes on
  h().Advance(0.2);
  // Adds one zero byte and leaves the text alone, so the length is the only difference between the
  // ignored answer and the accepted one.
  answer.resize(136);
  ASSERT_TRUE(peer.Send(1, 4, answer));
  ASSERT_TRUE(logintest::StepUntil(h(), [&] { return !login_->polling(); }));
  ASSERT_EQ(h().MessageBoxes().size(), 1u);
  EXPECT_EQ(h().MessageBoxes()[0].text, "free");
  EXPECT_EQ(login_->logon_mode(), LogonMode::Account);
  EXPECT_TRUE(peer.ClientClosed());
}

TEST_F(LoginSceneTest, RegistrationPopup) {
  LoginPeer peer;
  Start(peer.host());
  h().TapNode(Button(LoginScene::kButtonRegister));
  auto* popup = FindIn<RegisterLayer>(login_);
  ASSERT_NE(popup, nullptr);
  // The popup is a child of the login layer, so the negated offset cancels the layer's own shift.
  EXPECT_EQ(popup->Position(), eng::Vec2(-login_->offset_x(), -login_->offset_y()));
  h().Screenshot(h().TempDir() + "/register.png");

  // A button of the scene below does nothing while the popup is shown.
  h().TapNode(Button(LoginScene::kButtonGuest));
  EXPECT_FALSE(peer.HasPendingConnection());
  EXPECT_EQ(Overlays(), 0);

  // Genders: the selected one changes nothing, the other moves the mark.
  EXPECT_TRUE(popup->gender_left());
  // The gender rectangles are in the frame of the popup's background, so TapLayer, which converts
  // from the login layer, would miss them.
  auto tap_bg = [&](const eng::Rect& r) {
    h().Tap(popup->background()->ConvertToWorldSpace({r.MidX(), r.MidY()}));
  };
  tap_bg(popup->left_rect());
  EXPECT_TRUE(popup->gender_left());
  tap_bg(popup->right_rect());
  EXPECT_TRUE(popup->gender_right());
  EXPECT_FALSE(popup->gender_left());
  EXPECT_TRUE(popup->right_mark()->IsVisible());
  EXPECT_FALSE(popup->left_mark()->IsVisible());

  eng::Node* menu = popup->background()->GetChildByTag(RegisterLayer::kTagMenu);
  // Lengths count in UTF-8 bytes, not characters: six Chinese characters make 18 bytes and exceed
  // 16, while two make 6 and pass as an account. A null check_text marks an account that passes
  // the local check; tapping check name there would connect, so that step is skipped.
  struct Case {
    std::string account, password;
    const wchar_t* check_text;     // after check name
    const wchar_t* register_text;  // after register
  } cases[] = {
      {"", "", L"帐号不能为空", L"帐号与密码不能为空"},
      {"abc", "secret", L"帐号需为4-16个字母数字组成", L"帐号需为4-16个字母数字组成"},
      {U8(L"一二三四五六"), "secret", L"帐号需为4-16个字母数字组成",
       L"帐号需为4-16个字母数字组成"},  // 18 bytes
      {"abcd", "12345", nullptr, L"密码需为6-16个字母或数字组成"},
      {"abcd", U8(L"一二三四五六"), nullptr, L"密码需为6-16个字母或数字组成"},
      {U8(L"张三"), "12345", nullptr, L"密码需为6-16个字母或数字组成"},  // 6 bytes pass
  };
  for (const Case& c : cases) {
    popup->account_box()->SetText(c.account);
    popup->password_box()->SetText(c.password);
    // The list of boxes grows over all rows, so each row counts from its own start: one more after
    // check name and one more after register.
    const size_t before = h().MessageBoxes().size();
    if (c.check_text) {
      h().TapNode(menu->GetChildByTag(RegisterLayer::kButtonCheckName));
      ASSERT_EQ(h().MessageBoxes().size(), before + 1) << c.account;
      EXPECT_EQ(h().MessageBoxes().back().text, U8(c.check_text));
      h().DismissMessageBox();
    }
    h().TapNode(menu->GetChildByTag(RegisterLayer::kButtonRegister));
    ASSERT_EQ(h().MessageBoxes().size(), before + (c.check_text ? 2 : 1)) << c.account;
    EXPECT_EQ(h().MessageBoxes().back().text, U8(c.register_text));
    h().DismissMessageBox();
  }
  // All the refusals above were decided in the client, without asking the server.
  EXPECT_FALSE(peer.HasPendingConnection());

  // Check name leaves the popup open.
  popup->account_box()->SetText("abcd");
  h().TapNode(menu->GetChildByTag(RegisterLayer::kButtonCheckName));
  ASSERT_TRUE(peer.Accept());
  auto check = peer.Receive();
  ASSERT_TRUE(check);
  EXPECT_EQ(check->sub, 9);
  EXPECT_EQ(FindIn<RegisterLayer>(login_), popup);

  // Register (4-byte account, 6-byte password) closes it at once and sends gender 2.
  popup->password_box()->SetText("123456");
  h().TapNode(menu->GetChildByTag(RegisterLayer::kButtonRegister));
  EXPECT_EQ(FindIn<RegisterLayer>(login_), nullptr);
  // Registration opens a connection of its own, although the name check before it never got an
  // answer.
  ASSERT_TRUE(peer.Accept());
  auto reg = peer.Receive();
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg->sub, 3);
  tagClientSerial serial{};
  std::strcpy(serial.serial, "DEVICE-SERIAL-01");
  uint8_t want[kLogonBufferSize];
  // Gender 2 is the right-hand choice made near the start of this test. The account goes in twice,
  // and the password is passed as typed.
  const size_t n = BuildRegisterAccount(want, sizeof want, 2, "abcd", "abcd", "123456", serial);
  EXPECT_EQ(reg->payload, Bytes(want, want + n));
  // The server answers as to a logon.
  ReplyLogonFinished(peer, {});
  ASSERT_TRUE(logintest::StepUntil(h(), [&] { return LobbyShown(); }));
}

TEST_F(LoginSceneTest, ReturnClosesTheRegistrationPopup) {
  LoginPeer peer;
  Start(peer.host());
  h().TapNode(Button(LoginScene::kButtonRegister));
  auto* popup = FindIn<RegisterLayer>(login_);
  ASSERT_NE(popup, nullptr);
  eng::Node* menu = popup->background()->GetChildByTag(RegisterLayer::kTagMenu);
  h().TapNode(menu->GetChildByTag(RegisterLayer::kButtonReturn));
  h().Step();
  EXPECT_EQ(FindIn<RegisterLayer>(login_), nullptr);
  // The scene's buttons work again.
  h().TapNode(Button(LoginScene::kButtonGuest));
  // The tap reaches the guest button again and opens a connection, which the same button could not
  // do under the popup.
  EXPECT_TRUE(peer.Accept());
}

TEST_F(LoginSceneTest, ResetPageAddress) {
  struct Case {
    const char* setting;
    const char* page;
  } cases[] = {
      {"", ""},
      {"http://example.test", "http://example.test/index/resetPwd.htm"},
      {"http://example.test/", "http://example.test/index/resetPwd.htm"},
      {"https://example.test/reset", "https://example.test/reset"},
  };
  for (const Case& c : cases) {
    // Only a bare host gets the page path added, with one slash whether or not the setting ends in
    // one. An address that already has a path is kept as it is, and an empty setting stays empty.
    LoginScene::SetResetPasswordUrl(c.setting);
    EXPECT_EQ(LoginScene::ResetPasswordPage(), c.page);
  }
  // The address is static and outlives the test, so it is cleared for those that follow.
  LoginScene::SetResetPasswordUrl("");
}

TEST_F(LoginSceneTest, ResetButtonOpensThePageInTheBrowser) {
  // A stand-in browser that writes down what it was asked to open.
  const std::string opener = h().TempDir() + "/browser.sh", seen = h().TempDir() + "/opened";
  {
    // The inner block closes and flushes the script before it is run. The script writes to a
    // temporary name and then renames it, so the polling below never reads a half-written line.
    std::ofstream script(opener);
    script << "#!/bin/sh\necho \"$1\" > " << seen << ".tmp && mv " << seen << ".tmp " << seen
           << "\n";
  }
  ::chmod(opener.c_str(), 0700);
  // The opener is a setting of the whole process, so the old one is kept and put back at the end.
  const std::string old_opener = DesktopUrlOpener();
  SetDesktopUrlOpener(opener);
  LoginScene::SetResetPasswordUrl("http://example.test");
  LoginPeer peer;
  Start(peer.host());
  h().TapNode(Button(LoginScene::kButtonReset));
  std::string opened;
  ASSERT_TRUE(logintest::StepUntil(h(), [&] {
    std::ifstream in(seen);
    return static_cast<bool>(std::getline(in, opened));
  }));
  EXPECT_EQ(opened, "http://example.test/index/resetPwd.htm");
  SetDesktopUrlOpener(old_opener);
  LoginScene::SetResetPasswordUrl("");
}

// Adds nothing to the fixture. Its SetUp still builds the 960 by 640 harness, which the test then
// replaces.
class LoginScene1280Test : public LoginSceneTest {};

TEST_F(LoginScene1280Test, ScalesToTheWindowAndHitsTheCheckMarks) {
  // Assigning the new harness directly would construct it while the old one was still alive.
  harness_.reset();  // one harness at a time
  harness_ = std::make_unique<eng::testing::Harness>(eng::testing::HarnessOptions{
      .width = 1280, .height = 720, .asset_dir = MJ_SOURCE_DIR "/assets"});
  LoginPeer peer;
  LoginScene::SetLoginHost(peer.host());
  h().Run(
      LoginScene::scene([] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); }));
  login_ = Scene();
  h().Screenshot(h().TempDir() + "/login-loading-1280.png");
  h().Advance(1.0);
  // The axes scale separately: 1280/960 is about 1.33 and 720/640 is 1.125. The offsets match half
  // the difference in size, (960 - 1280) / 2 = -160 and (640 - 720) / 2 = -40.
  EXPECT_FLOAT_EQ(login_->ScaleX(), 1280.0f / 960);
  EXPECT_FLOAT_EQ(login_->ScaleY(), 720.0f / 640);
  EXPECT_FLOAT_EQ(login_->offset_x(), -160);
  EXPECT_FLOAT_EQ(login_->offset_y(), -40);
  // The check mark picture lies inside its touch rectangle on screen.
  eng::Node* mark = login_->background()->GetChildByTag(LoginScene::kTagRememberMark);
  // A point in the mark's own frame, converted through the scaled parents, so the test fails if
  // the picture and the touch rectangle drift apart in this window size.
  const eng::Vec2 at = mark->ConvertToWorldSpace({15, 15});
  h().Tap(at);
  EXPECT_TRUE(login_->remember_password());
  h().Screenshot(h().TempDir() + "/login-1280.png");
  h().TapNode(Button(LoginScene::kButtonRegister));
  h().Screenshot(h().TempDir() + "/register-1280.png");
  h().TapNode(Button(LoginScene::kButtonLogon));  // under the popup: nothing
  // Both boxes are empty, so a tap that got through to the logon button would have brought up the
  // message about empty fields.
  EXPECT_TRUE(h().MessageBoxes().empty());
  // The back key closes the popup first; then the exit question sits in the middle of the
  // window, over everything.
  ASSERT_TRUE(h().PressBack());
  h().Step();
  EXPECT_EQ(FindIn<RegisterLayer>(eng::Director::Shared().RunningScene()), nullptr);
  ASSERT_TRUE(h().PressBack());
  h().Step();
  auto* box = FindIn<ModalDialogLayer>(eng::Director::Shared().RunningScene());
  ASSERT_NE(box, nullptr);
  // Half of 1280 by 720, so the dialog is centred on the window itself and does not follow the
  // login layer's scale or offset.
  EXPECT_EQ(box->getSpriteBackGround()->Position(), eng::Vec2(640, 360));
  h().Screenshot(h().TempDir() + "/login-exit-1280.png");
}

}  // namespace
