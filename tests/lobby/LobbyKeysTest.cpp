// The lobby with keys only: the room list (the ring turns its pages, Enter enters), and every
// dialog of the lobby opened with Tab and Enter, filled by typing, and closed with Escape.
// Screenshots of the ring in the lobby and on the bank's amount field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Classes/lobby/BankLayer.h"
#include "Classes/lobby/CLobbyScene.h"
#include "Classes/lobby/GameRankLayer.h"
#include "Classes/lobby/GameShopLayer.h"
#include "Classes/lobby/ModifyDialogBase.h"
#include "Classes/lobby/RoomListView.h"
#include "Classes/lobby/ToolServerRecords.h"
#include "Classes/lobby/UserInfoLayer.h"
#include "Classes/login/LoginScene.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/Encoding.h"
#include "engine/director/Director.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Menu.h"
#include "engine/ui/TextBox.h"
#include "tests/common/FindNode.h"
#include "tests/lobby/ToolTestPeer.h"
#include "tests/login/LoginTestPeer.h"

namespace {

using mjtest::FindIn;

// The window size is the test parameter. The lobby's picture stays 960x640, set in SetUp, so the
// 1280x720 run covers a window that is larger than the picture.
struct WindowSize {
  int width, height;
};

// Each test starts with a user logged on, six rooms filled in and the lobby already running on top
// of an empty scene. tool_ plays the tool server, and rooms_pushed_ counts how often the lobby
// asked for a room scene.
class LobbyKeys : public ::testing::TestWithParam<WindowSize> {
 protected:
  void SetUp() override {
    logintest::UseTempKeyFile();
    // The globals outlive a single test, so they are reset here and again in TearDown. The user's
    // fields below have to be written after this call.
    logintest::ResetGlobalUnits();
    CGlobalScreen::SetFromPicture(960, 640);
    h_ = std::make_unique<eng::testing::Harness>(
        eng::testing::HarnessOptions{.width = GetParam().width,
                                     .height = GetParam().height,
                                     .asset_dir = MJ_SOURCE_DIR "/assets"});
    // Set before the lobby is made, so that the dialogs that connect reach tool_.
    LoginScene::SetLoginHost(tool_.host());
    g_GlobalUnits.user_id = 1001;
    g_GlobalUnits.gender = 2;
    g_GlobalUnits.gold = 5000;
    g_GlobalUnits.bank_deposit = 200;
    CGlobalUnits::CopyText(g_GlobalUnits.nickname, u2a(WStrToUTF8(L"小明").c_str()));
    std::vector<logintest::Room> rooms;
    // Six rooms at four to a page make two pages. Room index i gets port 4130 + i, which is how
    // the first test recognises the room it entered.
    for (int i = 0; i < 6; ++i)
      rooms.push_back({static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i % 8 + 1),
                       static_cast<uint16_t>(4130 + i), 2, static_cast<uint32_t>(10 + i), "r"});
    logintest::FillRooms(rooms);
    h_->Run(eng::Scene::Create());
    // The callback stands in for the real room: it counts the request and hands back an empty
    // scene.
    eng::Scene* s = CLobbyScene::scene([this] {
      ++rooms_pushed_;
      return eng::Scene::Create();
    });
    ASSERT_NE(s, nullptr);
    eng::Director::Shared().PushScene(s);
    // The pushed scene has to become the running one before the lobby can be looked up in it.
    h_->Step(2);
    lobby_ = FindIn<CLobbyScene>(eng::Director::Shared().RunningScene());
    ASSERT_NE(lobby_, nullptr);
  }
  void TearDown() override {
    h_.reset();
    logintest::ResetGlobalUnits();
  }
  eng::Node* Button(int tag) const {
    return lobby_->GetChildByTag(CLobbyScene::kTagBackground)
        ->GetChildByTag(CLobbyScene::kTagMenu)
        ->GetChildByTag(tag);
  }
  // Opens a dialog from its lobby button with Tab and Enter.
  template <class Dialog>
  Dialog* OpenWithKeys(int button) {
    // An ASSERT cannot be used in a function that returns a value, so a failed TabTo is only
    // recorded here. The caller must check the returned pointer, which is null when the dialog did
    // not open.
    EXPECT_TRUE(h_->TabTo(Button(button))) << button;
    h_->PressEnter();
    return FindIn<Dialog>(lobby_);
  }
  std::string Shot(const std::string& name) const {
    // The variable picks the folder for the pictures, with the harness's temporary folder as the
    // fallback. The size in the name keeps the two runs apart, as in lobby-keys-960x640.png and
    // lobby-keys-1280x720.png.
    const char* dir = std::getenv("MJ_SCREENSHOT_DIR");
    return (dir != nullptr ? std::string(dir) : h_->TempDir()) + "/" + name + "-" +
           std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + ".png";
  }

  std::unique_ptr<eng::testing::Harness> h_;
  CLobbyScene* lobby_ = nullptr;
  int rooms_pushed_ = 0;
  tooltest::ToolPeer tool_;
};

TEST_P(LobbyKeys, TheRingTurnsTheRoomListsPagesAndEnterEntersTheRoom) {
  RoomListView* list = lobby_->room_list();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->page_count(), 2);
  // The fifth room is the first of the second page.
  auto* fifth = dynamic_cast<GameTouch*>(list->container()->GetChildByTag(4));
  ASSERT_NE(fifth, nullptr);
  // No drag and no page call is made here: moving the focus to a room of the second page has to
  // turn the page by itself.
  ASSERT_TRUE(h_->TabTo(fifth));
  EXPECT_EQ(list->current_page(), 1);
  h_->Advance(0.5);
  h_->Capture();
  EXPECT_TRUE(h_->Screenshot(Shot("lobby-keys")));
  h_->PressEnter();
  EXPECT_EQ(rooms_pushed_, 1);
  ASSERT_NE(g_GlobalUnits.current_server, nullptr);
  // Room index 4 has port 4130 + 4 = 4134, so the ringed room was entered and not the first one.
  EXPECT_EQ(g_GlobalUnits.current_server->GetItemInfo().server_port, 4134);
}

TEST_P(LobbyKeys, EveryDialogOpensFillsAndClosesWithKeys) {
  // The bank: the amount typed into the ringed field, the deposit sent with the OK button.
  auto* bank = OpenWithKeys<BankLayer>(CLobbyScene::kButtonBank);
  ASSERT_NE(bank, nullptr);
  ASSERT_TRUE(h_->TabTo(bank->depositItem()));
  h_->PressEnter();
  EXPECT_EQ(bank->mode(), 0);
  ASSERT_TRUE(h_->TabTo(bank->amountBox()));
  // Reaching the field with Tab is enough to start editing; no Enter is pressed before typing.
  EXPECT_TRUE(bank->amountBox()->IsEditing());
  h_->Type("100");
  EXPECT_EQ(bank->amountBox()->Text(), "100");
  h_->Capture();
  EXPECT_TRUE(h_->Screenshot(Shot("lobby-bank-keys")));
  // A single Escape must close the dialog even while its text field is being edited.
  h_->PressKey(eng::kKeyEscape);
  EXPECT_EQ(FindIn<BankLayer>(lobby_), nullptr);

  // The rank list: asked for, closed with Escape.
  ASSERT_NE(OpenWithKeys<GameRankLayer>(CLobbyScene::kButtonRank), nullptr);
  // Opening the rank list connects to the tool server, so the connection is accepted before its
  // command can be read.
  ASSERT_TRUE(tool_.Accept());
  EXPECT_TRUE(tool_.ReceiveCommand(MDM_GR_TOOL, SUB_GR_QUERY_USER_RANK));
  h_->PressKey(eng::kKeyEscape);
  EXPECT_EQ(FindIn<GameRankLayer>(lobby_), nullptr);

  // The user's information, and from its modify button the nickname change, typed into.
  std::size_t buttons = 0;
  CModifyDialogBase* modify = nullptr;
  // The test does not assume which control opens the change, so each round presses the next one.
  // If control 0 merely closes the dialog, the next round opens it again and presses control 1.
  // The ASSERT_LT below ends the loop once every control has been tried.
  for (std::size_t i = 0; modify == nullptr; ++i) {
    auto* info = FindIn<UserInfoLayer>(lobby_);
    if (info == nullptr) info = OpenWithKeys<UserInfoLayer>(CLobbyScene::kButtonFace);
    ASSERT_NE(info, nullptr);
    // The list is taken anew in each round, because a dialog that was closed and reopened has new
    // nodes.
    std::vector<eng::Node*> controls = eng::FocusManager::Controls(info);
    buttons = controls.size();
    ASSERT_LT(i, buttons) << "no button of the user's information opens the change";
    ASSERT_TRUE(h_->TabTo(controls[i]));
    h_->PressEnter();
    modify = FindIn<CModifyDialogBase>(lobby_);
  }
  EXPECT_EQ(buttons, 2u);  // return and modify
  EXPECT_EQ(FindIn<UserInfoLayer>(lobby_), nullptr);
  ASSERT_TRUE(h_->TabTo(modify->nameBox()));
  h_->Type("abc");
  // A search and not an equality, which allows for text already in the box before typing.
  EXPECT_NE(modify->nameBox()->Text().find("abc"), std::string::npos);
  h_->PressKey(eng::kKeyEscape);
  EXPECT_EQ(FindIn<CModifyDialogBase>(lobby_), nullptr);

  // The shop, from each of its buttons.
  for (int button : {CLobbyScene::kButtonAddScore, CLobbyScene::kButtonAddIngot1,
                     CLobbyScene::kButtonAddIngot2}) {
    ASSERT_NE(OpenWithKeys<GameShopLayer>(button), nullptr) << button;
    // The dialog must be gone before the next round, which reaches for another lobby button behind
    // it.
    h_->PressKey(eng::kKeyEscape);
    EXPECT_EQ(FindIn<GameShopLayer>(lobby_), nullptr) << button;
  }
  // None of the Enter presses above may have leaked through a dialog to a room.
  EXPECT_EQ(rooms_pushed_, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LobbyKeys,
                         ::testing::Values(WindowSize{960, 640}, WindowSize{1280, 720}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // sizes are joined with an x.
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
