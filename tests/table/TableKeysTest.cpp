// The table with keys only: a key per claim button, 1-3 for the chi variants and the
// replacement tiles, Left/Right raising a tile as a tap does and Enter playing it; keys of
// buttons that are not offered do nothing; the keys show on the buttons once a key was
// pressed (screenshots).
#include "Classes/table/ChartLayer.h"
#include "Classes/table/CursorTextField.h"
#include "Classes/table/SettingLayer.h"
#include "Classes/ui/ModalDialogLayer.h"
#include "engine/input/Focus.h"
#include "engine/nodes/KeyHint.h"
#include "tests/table/TableViewFixture.h"

namespace tabletest {
namespace {

using TableKeys = TableView;

const std::vector<std::uint8_t> kFourteen = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                             0x18, 0x19, 0x21, 0x22, 0x23, 0x24, 0x41};

std::pair<std::uint32_t, std::uint8_t> ActionOf(const Packet& p) {
  return {Get32(p.payload, 0), p.payload.at(4)};
}

TEST_F(TableKeys, EachClaimKeyPressesItsButtonOnlyWhileItIsOffered) {
  struct Case {
    const char* name;
    std::uint32_t offer;
    int key;
    std::uint32_t sent;  // 0 with a key other than Space: nothing is sent
    std::uint8_t tile;
  };
  const Case cases[] = {
      {"chi", 0x002 | 0x008, 'c', 0x002, 0x15}, {"peng", 0x008, 'p', 0x008, 0x15},
      {"hu", 0x100 | 0x008, 'h', 0x100, 0},     {"pass", 0x008, ' ', 0x000, 0},
      {"chi not offered", 0x008, 'c', 0, 0},    {"hu not offered", 0x008, 'h', 0, 0},
      {"kong not offered", 0x008, 'g', 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Game(51, PlayingMah(0, 0x15)));
    ASSERT_TRUE(Game(50, ActionPower(false, c.offer)));
    ASSERT_TRUE(view_->ClaimMenu()->IsVisible());
    harness_->PressKey(c.key);
    const auto sent = SentGame();
    if (c.sent == 0 && c.key != ' ') {
      EXPECT_TRUE(sent.empty());
      EXPECT_TRUE(view_->ClaimMenu()->IsVisible());
      harness_->PressKey(' ');  // pass, for the next case
      SentGame();
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ActionOf(sent[0]), std::make_pair(c.sent, c.tile));
    EXPECT_FALSE(view_->ClaimMenu()->IsVisible());
  }
}

TEST_F(TableKeys, NumbersPickAChiVariantOrAReplacementTile) {
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x15)));
  ASSERT_TRUE(Game(50, ActionPower(false, 0x001 | 0x004)));
  harness_->PressKey('3');  // no panel open yet: nothing
  EXPECT_TRUE(SentGame().empty());
  harness_->PressKey('c');
  ASSERT_NE(Under(kTagChiPanel), nullptr);
  EXPECT_TRUE(Under(kTagChiPanel)->IsVisible());
  harness_->PressKey('3');  // only two variants
  EXPECT_TRUE(SentGame().empty());
  harness_->PressKey('2');
  auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ActionOf(sent[0]), std::make_pair(0x004u, std::uint8_t{0x15}));

  ASSERT_TRUE(Game(55, Bytes{0x33, 0x44}));
  ASSERT_TRUE(Game(50, ActionPower(false, 0x080)));
  ASSERT_NE(Under(kTagKongBar), nullptr);
  harness_->PressKey('3');
  EXPECT_TRUE(SentGame().empty());
  harness_->PressKey('2');
  sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ActionOf(sent[0]), std::make_pair(0x080u, std::uint8_t{0x44}));
  EXPECT_EQ(Under(kTagKongBar), nullptr);
}

TEST_F(TableKeys, LeftAndRightRaiseATileAndEnterPlaysIt) {
  InPlay(kFourteen, true);
  const float y0 = 86 / 2 + 7;
  const auto& tiles = view_->OwnHandPictures();
  harness_->PressKey(eng::kKeyLeft);  // from nothing: the drawn tile at the right end
  EXPECT_EQ(S().raised, 13);
  EXPECT_FLOAT_EQ(tiles[13]->PositionY(), y0 + 30);
  harness_->PressKey(eng::kKeyRight);  // wraps to the first
  EXPECT_EQ(S().raised, 0);
  EXPECT_FLOAT_EQ(tiles[13]->PositionY(), y0);
  harness_->PressKey(eng::kKeyRight);
  harness_->PressKey(eng::kKeyRight);
  harness_->PressKey(eng::kKeyRight);
  EXPECT_EQ(S().raised, 3);
  EXPECT_FLOAT_EQ(tiles[3]->PositionY(), y0 + 30);
  EXPECT_FLOAT_EQ(tiles[0]->PositionY(), y0);
  EXPECT_TRUE(SentGame().empty());
  harness_->PressEnter();
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sub, 51);
  EXPECT_EQ(sent[0].payload, Bytes{0x14});
  EXPECT_EQ(view_->OwnHandPictures().size(), 13u);
  // Not the player's turn: the arrows raise nothing and Enter plays nothing.
  harness_->PressKey(eng::kKeyRight);
  EXPECT_EQ(S().raised, -1);
  harness_->PressEnter();
  EXPECT_TRUE(SentGame().empty());
}

TEST_F(TableKeys, EnterPressesAFocusedButtonInsteadOfPlayingTheRaisedTile) {
  InPlay(kFourteen, true);
  harness_->PressKey(eng::kKeyRight);
  ASSERT_EQ(S().raised, 0);
  ASSERT_TRUE(harness_->TabTo(view_->MenuButton()));
  harness_->PressEnter();
  EXPECT_TRUE(view_->DropButton(4)->IsVisible());  // the drop-down opened
  EXPECT_TRUE(SentGame().empty());
  // An arrow goes back to the hand: the focus is gone and Enter plays again.
  harness_->PressKey(eng::kKeyRight);
  EXPECT_EQ(harness_->Focused(), nullptr);
  harness_->PressEnter();
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, Bytes{0x12});
}

template <class T>
T* ChildOf(eng::Node* parent) {
  for (eng::Node* n : parent->Children())
    if (auto* t = dynamic_cast<T*>(n)) return t;
  return nullptr;
}

// Opens the drop-down with keys and presses its button i (quit chat trustee change set).
void PressDropButton(eng::testing::Harness& h, CGameView* view, int i) {
  h.Advance(0.5);  // the drop-down's buttons wait for its slide to end
  ASSERT_TRUE(h.TabTo(view->MenuButton()));
  h.PressEnter();
  h.Advance(0.5);
  ASSERT_TRUE(view->DropButton(i)->IsVisible());
  ASSERT_TRUE(h.TabTo(view->DropButton(i)));
  h.PressEnter();
}

TEST_F(TableKeys, EveryWindowOfTheTableOpensFillsAndClosesWithKeys) {
  // Settings: a switch flipped with Enter, the window closed with Escape.
  PressDropButton(*harness_, view_, 4);
  auto* settings = ChildOf<SettingLayer>(view_);
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(harness_->TabTo(settings->Knob(1)));
  harness_->PressEnter();
  EXPECT_FALSE(S().effects_on);
  harness_->PressKey(eng::kKeyEscape);
  EXPECT_EQ(ChildOf<SettingLayer>(view_), nullptr);

  // The base-score choice stays under Escape; a button chosen with Tab and Enter closes it.
  Bytes choices(24, 0);
  Put32(choices, 4, 20);
  ASSERT_TRUE(view_->OnFrameMessage(102, choices.data(), 24));
  auto* score = ChildOf<SetScoreLayer>(view_);
  ASSERT_NE(score, nullptr);
  harness_->PressKey(eng::kKeyEscape);
  EXPECT_EQ(ChildOf<SetScoreLayer>(view_), score);
  ASSERT_TRUE(harness_->TabTo(score->Button(1)));
  harness_->PressEnter();
  EXPECT_EQ(ChildOf<SetScoreLayer>(view_), nullptr);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Get32(sent[0].payload, 4), 20u);

  // Chat: a typed line sent with the send button.
  PressDropButton(*harness_, view_, 1);
  auto* chat = ChildOf<ChartLayer>(view_);
  ASSERT_NE(chat, nullptr);
  ASSERT_TRUE(harness_->TabTo(chat->TextLine()));
  EXPECT_TRUE(chat->TextLine()->IsEditing());
  harness_->Type("hi");
  harness_->PressKey('c');  // typing, not a claim
  ASSERT_TRUE(harness_->TabTo(chat->SendButton()));
  EXPECT_FALSE(chat->TextLine()->IsEditing());
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-chat-keys")));
  harness_->PressEnter();
  EXPECT_EQ(ChildOf<ChartLayer>(view_), nullptr);
  sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].payload.data() + 12)), "hi");

  // Chat: the third quick phrase, with Down twice in the phrase list.
  PressDropButton(*harness_, view_, 1);
  chat = ChildOf<ChartLayer>(view_);
  ASSERT_NE(chat, nullptr);
  std::vector<eng::Node*> controls = eng::FocusManager::Controls(chat);
  ASSERT_FALSE(controls.empty());
  ASSERT_TRUE(harness_->TabTo(controls.back()));  // the list, below the tabs
  harness_->PressKey(eng::kKeyDown);
  harness_->PressKey(eng::kKeyDown);
  harness_->PressEnter();
  EXPECT_EQ(ChildOf<ChartLayer>(view_), nullptr);
  sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Get32(sent[0].payload, 0), 1u);
  EXPECT_EQ(Get32(sent[0].payload, 4), 2u);

  // Chat: expression 7 (second row, third column) from the expression tab.
  PressDropButton(*harness_, view_, 1);
  chat = ChildOf<ChartLayer>(view_);
  ASSERT_NE(chat, nullptr);
  ASSERT_TRUE(harness_->TabTo(chat->Tab(1)));
  harness_->PressEnter();
  ASSERT_EQ(chat->SelectedTab(), 1);
  controls = eng::FocusManager::Controls(chat);
  ASSERT_TRUE(harness_->TabTo(controls.back()));
  harness_->PressKey(eng::kKeyDown);
  harness_->PressKey(eng::kKeyRight);
  harness_->PressKey(eng::kKeyRight);
  harness_->PressEnter();
  EXPECT_EQ(ChildOf<ChartLayer>(view_), nullptr);
  sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Get32(sent[0].payload, 0), 2u);
  EXPECT_EQ(Get32(sent[0].payload, 4), 7u);

  // Chat closed with Escape.
  PressDropButton(*harness_, view_, 1);
  ASSERT_NE(ChildOf<ChartLayer>(view_), nullptr);
  harness_->PressKey(eng::kKeyEscape);
  EXPECT_EQ(ChildOf<ChartLayer>(view_), nullptr);

  // The quit question during play: Escape asks, its cancel button (Tab, Enter) keeps the
  // table; asked again, Escape answers no.
  view_->SetGameStatus(CGameView::kStatusPlaying);
  harness_->PressKey(eng::kKeyEscape);
  auto* box = dynamic_cast<ModalDialogLayer*>(view_->QuitQuestion());
  ASSERT_NE(box, nullptr);
  eng::Node* cancel = box->getMenuButton()->GetChildByTag(1);
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(harness_->TabTo(cancel));
  harness_->PressEnter();
  harness_->Step();
  EXPECT_EQ(view_->QuitQuestion(), nullptr);
  harness_->PressKey(eng::kKeyEscape);
  ASSERT_NE(view_->QuitQuestion(), nullptr);
  harness_->PressKey(eng::kKeyEscape);
  harness_->Step();
  EXPECT_EQ(view_->QuitQuestion(), nullptr);
  EXPECT_EQ(View(), view_);
}

TEST_F(TableKeys, AnOpenWindowHasTheKeyboardAndTheClaimKeysWaitForIt) {
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x25)));
  ASSERT_TRUE(Game(50, ActionPower(false, 0x008)));
  view_->menubtSetting();
  ASSERT_NE(ChildOf<SettingLayer>(view_), nullptr);
  harness_->PressKey('p');
  EXPECT_TRUE(SentGame().empty());
  harness_->PressKey(eng::kKeyEscape);  // closes the window, not the table
  EXPECT_EQ(ChildOf<SettingLayer>(view_), nullptr);
  EXPECT_EQ(view_->QuitQuestion(), nullptr);
  harness_->PressKey('p');
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ActionOf(sent[0]), std::make_pair(0x008u, std::uint8_t{0x25}));
}

using TableKeysAt = TableViewAt;

TEST_P(TableKeysAt, TheKeysShowOnTheClaimButtonsOnlyWhileTheKeyboardIsInUse) {
  InPlay(kFourteen, true);
  ASSERT_TRUE(Game(50, ActionPower(true, 0x100)));
  ASSERT_TRUE(view_->ClaimButton(3)->IsVisible());
  auto hint_of = [](eng::Node* button) {
    for (eng::Node* c : button->Children())
      if (auto* k = dynamic_cast<eng::KeyHint*>(c)) return k->String();
    return std::string();
  };
  const char* names[5] = {"C", "P", "G", "H", "Space"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(hint_of(view_->ClaimButton(i)), names[i]);
  EXPECT_FALSE(eng::KeyboardInUse());
  harness_->PressKey(eng::kKeyRight);
  harness_->PressKey(eng::kKeyRight);
  EXPECT_TRUE(eng::KeyboardInUse());
  ASSERT_EQ(S().raised, 1);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("table-keys")));
  ASSERT_TRUE(harness_->TabTo(view_->ClaimButton(3)));
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("table-keys-focus")));
  harness_->Tap({5, 5});
  EXPECT_FALSE(eng::KeyboardInUse());
}

TABLE_AT_BOTH_SIZES(TableKeysAt);

}  // namespace
}  // namespace tabletest
