// End to end against the local platform server: a guest logs on through the login scene,
// completes the account through the tip, deposits and withdraws, reads the rank list,
// changes the nickname, and logs on again with the new account and password.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "Classes/lobby/BankLayer.h"
#include "Classes/lobby/CLobbyScene.h"
#include "Classes/lobby/GameRankLayer.h"
#include "Classes/lobby/GameShopLayer.h"
#include "Classes/lobby/ListViewGameRankLayer.h"
#include "Classes/lobby/ModifyLayer.h"
#include "Classes/lobby/ModifyUserInfoLayer.h"
#include "Classes/lobby/TipModifyLayer.h"
#include "Classes/lobby/ToolServerRecords.h"
#include "Classes/lobby/UserInfoLayer.h"
#include "Classes/login/LoginScene.h"
#include "Classes/net/TextField.h"
#include "Classes/shell/CGlobalSettings.h"
#include "Classes/shell/CGlobalUnits.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Menu.h"
#include "platform/ClientSerialData.h"
#include "server/PlatformServer.h"
#include "tests/common/FindNode.h"
#include "tests/common/GlobalUnitsReset.h"
#include "tests/common/LocalServer.h"
#include "tests/common/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Two tests share a fixture that starts a platform server inside the test process, points the
// login scene at its address and drives the client's scenes frame by frame through a harness. The
// answers end up in g_GlobalUnits, which the dialogs show and the checks read. The first test is
// one chain: the account, password, balances and nickname left by one step are what the next
// relies on, so its steps cannot be reordered. The second skips the logon and writes the globals
// by hand.
class FixedSerial : public CClientSerialDataImpl {
 public:
  int ClientSerialData(char* buffer, int size) override {
    return Fill(buffer, size, "E2E-LOBBY-SERIAL-7");
  }
  int DeviceName(char* buffer, int size) override { return Fill(buffer, size, "test"); }
  int DeviceDetailName(char* buffer, int size) override { return Fill(buffer, size, "test"); }
  int PhoneNumber(char* buffer, int size) override { return Fill(buffer, size, ""); }

 private:
  // Returns 0 and writes nothing for a null buffer or a size below 1. Otherwise snprintf cuts the
  // text to size - 1 characters and ends it with a zero, and the result is 1 even when cut: "test"
  // into 4 bytes gives "tes".
  static int Fill(char* buffer, int size, const char* s) {
    if (buffer == nullptr || size < 1) return 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", s);
    return 1;
  }
};

using mjtest::FindIn;

class LobbyServicesEndToEnd : public ::testing::Test {
 protected:
  // The server must be listening before a scene logs on. If Start fails, the ASSERT leaves SetUp
  // and the test body is skipped, but TearDown still runs.
  void SetUp() override {
    // Before the harness: setenv must not run beside the audio thread's getenv.
    setenv("MJ_KEY_FILE", files_.file("key").c_str(), 1);
    setenv("MJ_SETTINGS_FILE", files_.file("settings.json").c_str(), 1);
    harness_ = std::make_unique<eng::testing::Harness>(eng::testing::HarnessOptions{
        .width = 960, .height = 640, .asset_dir = MJ_SOURCE_DIR "/assets"});
    mjserver::ServerOptions options = mjtest::LocalServerOptions();
    options.logon_pause_ms = 0;
    address_ = options.address;
    server_ = std::make_unique<mjserver::PlatformServer>(options);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    CGlobalUnits::SetSerialBridgeFactoryForTesting([] { return new FixedSerial; });
    GameShopLayer::SetPaymentUrl("http://127.0.0.1/pay/");
    LoginScene::SetLoginHost(address_);
  }
  // The harness goes first, while the globals and the server its scenes use still exist. The
  // serial factory, login host and global units are process-wide and would otherwise carry over
  // into the next test.
  void TearDown() override {
    harness_.reset();
    ClearRankList();
    CGlobalUnits::SetSerialBridgeFactoryForTesting({});
    LoginScene::SetLoginHost("");
    mjtest::ResetGlobalUnits();
    if (server_) server_->Stop();
  }

  eng::testing::Harness& h() const { return *harness_; }
  // The limit is real time, not harness time: each pass runs one frame and then sleeps 2 ms, which
  // gives the server's threads a chance to answer. The condition is tested before the clock, so
  // one that already holds costs no frame.
  bool StepUntil(const std::function<bool()>& cond, int seconds = 30) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
      if (Clock::now() > end) return false;
      h().Step();
      usleep(2000);
    }
    return true;
  }
  eng::Node* Running() const { return eng::Director::Shared().RunningScene(); }
  // Searches the running scene anew on each call, so a null result also tells that another scene
  // is up.
  CLobbyScene* Lobby() const { return FindIn<CLobbyScene>(Running()); }
  LoginScene* Login() const { return FindIn<LoginScene>(Running()); }
  void DismissBoxes() {
    while (h().DismissMessageBox()) h().Step();
  }
  size_t Boxes() const { return h().MessageBoxes().size(); }
  // back() on an empty list is undefined, so no box gives an empty text; the waits below can print
  // this in any failure.
  std::string LastBox() const { return Boxes() ? h().MessageBoxes().back().text : ""; }
  // A failed ASSERT leaves only this helper, not the calling test, whose next wait then fails by
  // running out of time.
  void TapLoginButton(int tag) {
    LoginScene* login = Login();
    ASSERT_NE(login, nullptr);
    auto* item = login->background()->GetChildByTag(LoginScene::kTagMenu)->GetChildByTag(tag);
    ASSERT_NE(item, nullptr);
    h().TapNode(item);
  }

  std::string address_;
  std::unique_ptr<mjserver::PlatformServer> server_;
  // Declared before harness_ and so destroyed after it; the key and settings paths put in the
  // environment lie in this folder.
  mjtest::TempDir files_{"mj-lobby-e2e"};
  std::unique_ptr<eng::testing::Harness> harness_;
};

TEST_F(LobbyServicesEndToEnd, GuestCompletesTheAccountUsesTheBankAndRankAndLogsOnAgain) {
  // Each scene is handed the maker of the one that follows it. No room is entered here, so an
  // empty scene stands behind the lobby.
  h().Run(
      LoginScene::scene([] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); }));
  ASSERT_TRUE(StepUntil([&] { return Login() && Login()->loaded(); }));
  TapLoginButton(LoginScene::kButtonGuest);
  ASSERT_TRUE(StepUntil([&] { return Lobby() != nullptr; })) << LastBox();
  // This pointer is good only while the lobby scene lives, up to menuReturn near the end; after
  // that the scenes are looked up again.
  CLobbyScene* lobby = Lobby();
  const uint32_t user_id = g_GlobalUnits.user_id;
  ASSERT_NE(user_id, 0u);

  // The guest is asked once to complete the account.
  h().Step();
  TipModifyLayer* tip = FindIn<TipModifyLayer>(lobby);
  ASSERT_NE(tip, nullptr);
  EXPECT_FALSE(g_GlobalUnits.show_modify_tip);
  h().Screenshot(h().TempDir() + "/e2e_tip.png");
  // The handlers are called directly with a null sender, here and below, so they must work without
  // one.
  tip->menubtOk(nullptr);
  h().Step();
  // The account dialog and the later nickname dialog share this tag, so the cast is what proves
  // which of them opened.
  auto* modify = dynamic_cast<ModifyLayer*>(lobby->GetChildByTag(CLobbyScene::kTagModifyDialog));
  ASSERT_NE(modify, nullptr);
  // The remainder keeps at most five digits, so the name has at most 12 characters: user 1234567
  // becomes "e2eplay34567".
  const std::string account = "e2eplay" + std::to_string(user_id % 100000);
  modify->nameBox()->SetText(account);
  modify->passwordBox()->SetText("secret77");
  modify->RequestRegister(nullptr);
  // The dialog leaving the lobby is the sign of success; if it stays, the failure prints the last
  // message box.
  ASSERT_TRUE(StepUntil([&] {
    return lobby->GetChildByTag(CLobbyScene::kTagModifyDialog) == nullptr;
  })) << LastBox();
  EXPECT_STREQ(g_GlobalUnits.account, account.c_str());
  EXPECT_TRUE(CGlobalSettings::Shared().RememberAccount());
  EXPECT_EQ(CGlobalSettings::Shared().User(), account);
  EXPECT_EQ(CGlobalSettings::Shared().RememberedPassword(), "secret77");
  DismissBoxes();

  // Deposit 100, then withdraw 40 with the new password.
  const int32_t gold = g_GlobalUnits.gold, deposit = g_GlobalUnits.bank_deposit;
  lobby->menuBank(nullptr);
  auto* bank = dynamic_cast<BankLayer*>(lobby->GetChildByTag(CLobbyScene::kTagBankDialog));
  ASSERT_NE(bank, nullptr);
  // Switches the dialog to a deposit. The second visit leaves this call out, and the balances then
  // show a withdrawal.
  bank->CallBackButtonIn(nullptr);
  bank->amountBox()->SetText("100");
  bank->CallBackButtonOK(nullptr);
  ASSERT_TRUE(
      StepUntil([&] { return lobby->GetChildByTag(CLobbyScene::kTagBankDialog) == nullptr; }));
  EXPECT_EQ(LastBox(), "操作成功!");
  EXPECT_EQ(g_GlobalUnits.gold, gold - 100);
  EXPECT_EQ(g_GlobalUnits.bank_deposit, deposit + 100);
  DismissBoxes();
  lobby->menuBank(nullptr);
  // The first dialog is gone and its pointer with it, so the new one is fetched by tag.
  bank = dynamic_cast<BankLayer*>(lobby->GetChildByTag(CLobbyScene::kTagBankDialog));
  ASSERT_NE(bank, nullptr);
  char shown[16];
  std::snprintf(shown, sizeof shown, "%d", static_cast<int>(gold - 100));
  // The reopened dialog must show the gold left after the deposit: 1000 before gives "900".
  EXPECT_EQ(bank->scoreLabel()->String(), shown);
  bank->amountBox()->SetText("40");
  bank->passwordBox()->SetText("secret77");
  bank->CallBackButtonOK(nullptr);
  ASSERT_TRUE(
      StepUntil([&] { return lobby->GetChildByTag(CLobbyScene::kTagBankDialog) == nullptr; }));
  EXPECT_EQ(LastBox(), "操作成功!");
  // Both balances are measured from the start: -100 + 40 leaves the gold 60 lower and the deposit
  // 60 higher.
  EXPECT_EQ(g_GlobalUnits.gold, gold - 60);
  EXPECT_EQ(g_GlobalUnits.bank_deposit, deposit + 60);
  DismissBoxes();

  // The rank list.
  lobby->menuGamePhb(nullptr);
  auto* rank = dynamic_cast<GameRankLayer*>(lobby->GetChildByTag(CLobbyScene::kTagRankDialog));
  ASSERT_NE(rank, nullptr);
  // The list layer is null at first and appears only later, so the row count cannot be read
  // straight after opening.
  ASSERT_TRUE(StepUntil([&] { return rank->listLayer() != nullptr; }));
  EXPECT_TRUE(rank->ownRankLabel()->IsVisible());
  h().Advance(0.2);
  EXPECT_EQ(rank->listLayer()->list()->totalRows(),
            static_cast<int>(g_GlobalUnits.rank_list.size()));
  h().Screenshot(h().TempDir() + "/e2e_rank.png");
  EXPECT_TRUE(h().PressBack());
  h().Step();
  EXPECT_EQ(lobby->GetChildByTag(CLobbyScene::kTagRankDialog), nullptr);

  // A new nickname through the user information.
  lobby->menuUserInfoCenter(nullptr);
  UserInfoLayer* info = FindIn<UserInfoLayer>(lobby);
  ASSERT_NE(info, nullptr);
  // Despite its name this opens the dialog that holds the nickname box.
  info->menubtModifyFace(nullptr);
  h().Step();
  auto* nick =
      dynamic_cast<ModifyUserInfoLayer*>(lobby->GetChildByTag(CLobbyScene::kTagModifyDialog));
  ASSERT_NE(nick, nullptr);
  nick->nameBox()->SetText("新的昵称");
  nick->passwordBox()->SetText("secret77");
  nick->RequestRegister(nullptr);
  ASSERT_TRUE(StepUntil([&] {
    return lobby->GetChildByTag(CLobbyScene::kTagModifyDialog) == nullptr;
  })) << LastBox();
  // The global holds the nickname as a text field, so it is turned into UTF-8 to compare; the
  // lobby's label must have followed the change as well.
  EXPECT_EQ(TextFieldUtf8(g_GlobalUnits.nickname), "新的昵称");
  EXPECT_EQ(lobby->nickname_label()->String(), "新的昵称");
  DismissBoxes();

  // Back to the login scene and on again with the new account and password.
  lobby->menuReturn(nullptr);
  ASSERT_TRUE(StepUntil([&] { return Login() != nullptr && Lobby() == nullptr; }));
  LoginScene* login = Login();
  login->account_box()->SetText(account);
  login->password_box()->SetText("secret77");
  // Cleared so that the match with the first user_id below can only come from the new logon, not
  // from a value left over.
  g_GlobalUnits.user_id = 0;
  TapLoginButton(LoginScene::kButtonLogon);
  ASSERT_TRUE(StepUntil([&] { return Lobby() != nullptr; })) << LastBox();
  EXPECT_EQ(g_GlobalUnits.user_id, user_id);
  EXPECT_STREQ(g_GlobalUnits.account, account.c_str());
  EXPECT_EQ(TextFieldUtf8(g_GlobalUnits.nickname), "新的昵称");
  EXPECT_EQ(g_GlobalUnits.bank_deposit, deposit + 60);
  EXPECT_FALSE(g_GlobalUnits.show_modify_tip);
  h().Step();
  // One frame after the lobby appeared the guest had the tip; the completed account must not get
  // it.
  EXPECT_EQ(FindIn<TipModifyLayer>(Lobby()), nullptr);
}

// The lobby's own buttons, at 1280 x 720, open the service dialogs; the rank query goes to
// the local server's tool server.
TEST_F(LobbyServicesEndToEnd, EveryLobbyButtonOpensItsDialog) {
  // The old harness is destroyed before the new one is built; a plain assignment would have both
  // alive at once over the one shared Director.
  harness_.reset();
  harness_ = std::make_unique<eng::testing::Harness>(eng::testing::HarnessOptions{
      .width = 1280, .height = 720, .asset_dir = MJ_SOURCE_DIR "/assets"});
  g_GlobalUnits.user_id = 77;
  g_GlobalUnits.gold = 4000;
  g_GlobalUnits.bank_deposit = 9;
  CGlobalUnits::CopyText(g_GlobalUnits.nickname, "tester");
  // With the flag down no tip lies over the buttons to be tapped.
  g_GlobalUnits.show_modify_tip = false;
  h().Run(CLobbyScene::scene([] { return eng::Scene::Create(); }));
  h().Step();
  CLobbyScene* lobby = Lobby();
  ASSERT_NE(lobby, nullptr);
  eng::Node* menu =
      lobby->GetChildByTag(CLobbyScene::kTagBackground)->GetChildByTag(CLobbyScene::kTagMenu);
  auto press = [&](int tag) {
    eng::Node* button = menu->GetChildByTag(tag);
    ASSERT_NE(button, nullptr) << tag;
    h().TapNode(button);
    h().Step();
  };
  // The argument is a null pointer that only carries the type. Only direct children of the lobby
  // are counted, so a dialog opened twice gives 2 and fails the check for 1.
  auto open_count = [&]<class T>(T*) {
    int n = 0;
    for (eng::Node* c : lobby->Children()) n += dynamic_cast<T*>(c) != nullptr;
    return n;
  };
  // An empty shot means no screenshot: the three shop buttons open the same dialog, and one
  // picture is enough.
  struct Case {
    int button;
    std::function<int()> count;
    const char* shot;
  };
  const Case cases[] = {
      {CLobbyScene::kButtonFace, [&] { return open_count(static_cast<UserInfoLayer*>(nullptr)); },
       "lobby_userinfo"},
      {CLobbyScene::kButtonAddScore,
       [&] { return open_count(static_cast<GameShopLayer*>(nullptr)); }, "lobby_shop"},
      {CLobbyScene::kButtonAddIngot1,
       [&] { return open_count(static_cast<GameShopLayer*>(nullptr)); }, ""},
      {CLobbyScene::kButtonAddIngot2,
       [&] { return open_count(static_cast<GameShopLayer*>(nullptr)); }, ""},
      {CLobbyScene::kButtonBank, [&] { return open_count(static_cast<BankLayer*>(nullptr)); },
       "lobby_bank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    press(c.button);
    EXPECT_EQ(c.count(), 1);
    if (*c.shot) h().Screenshot(h().TempDir() + "/" + c.shot + ".png");
    EXPECT_TRUE(h().PressBack());
    h().Step();
    // Back to zero before the next press, so the shop's three buttons each start from a clean
    // count.
    EXPECT_EQ(c.count(), 0);
    ASSERT_NE(Lobby(), nullptr);  // the back key closed the dialog, not the lobby
  }
  auto* bank_item = menu->GetChildByTag(CLobbyScene::kButtonBank);
  h().TapNode(bank_item);
  h().Step();
  auto* bank = dynamic_cast<BankLayer*>(lobby->GetChildByTag(CLobbyScene::kTagBankDialog));
  ASSERT_NE(bank, nullptr);
  // The figures written into the globals above must reach the dialog's labels.
  EXPECT_EQ(bank->scoreLabel()->String(), "4000");
  EXPECT_EQ(bank->bankLabel()->String(), "9");
  // Taken out directly rather than by the back key; the pointer is not used after this.
  bank->RemoveFromParent();
  press(CLobbyScene::kButtonRank);
  EXPECT_NE(dynamic_cast<GameRankLayer*>(lobby->GetChildByTag(CLobbyScene::kTagRankDialog)),
            nullptr);
  // The local server answers the query with its (empty) list.
  ASSERT_TRUE(StepUntil([&] {
    auto* rank = dynamic_cast<GameRankLayer*>(lobby->GetChildByTag(CLobbyScene::kTagRankDialog));
    return rank != nullptr && rank->listLayer() != nullptr;
  }));
  h().Screenshot(h().TempDir() + "/lobby_rank.png");
}

}  // namespace
