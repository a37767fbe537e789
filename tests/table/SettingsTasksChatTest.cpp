// Settings and the base score, the task panel and the gift countdown, and chat.
#include "Classes/shell/Encoding.h"
#include "Classes/table/ChartLayer.h"
#include "Classes/table/CursorTextField.h"
#include "Classes/table/SettingLayer.h"
#include "engine/nodes/Label.h"
#include "engine/services/Settings.h"
#include "engine/ui/ScrollView.h"
#include "tests/table/TableViewFixture.h"

namespace tabletest {
namespace {

using TableSettings = TableView;
using TableTasks = TableView;
using TableChat = TableView;

// Gives the first direct child of type T, or null when there is none. Grandchildren are not
// searched, so the tests also use it to tell that a window has closed.
template <class T>
T* ChildOf(eng::Node* parent) {
  for (eng::Node* n : parent->Children())
    if (auto* t = dynamic_cast<T*>(n)) return t;
  return nullptr;
}

TEST_F(TableSettings, SwitchesStartOnAndMusicOffIsStoredAndStopsTheMusic) {
  // The settings must live in the harness's temporary directory, or the switches flipped here
  // would be written to the real settings file.
  EXPECT_NE(eng::Settings::Shared().Path().find(harness_->TempDir()), std::string::npos);
  EXPECT_TRUE(S().music_on && S().effects_on && S().dialect_on);
  view_->menubtSetting();
  auto* layer = ChildOf<SettingLayer>(view_);
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->MusicOn() && layer->EffectsOn() && layer->DialectOn());
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-settings")));
  layer->menubtSound();
  // The stored key has the opposite sense of the switch: bMusic is true while music_on is false.
  EXPECT_TRUE(eng::Settings::Shared().GetBool("bMusic"));
  EXPECT_FALSE(S().music_on);
  EXPECT_EQ(harness_->Sounds().back().kind, "stop");
  layer->menubtEffect();
  EXPECT_FALSE(S().effects_on);
  // Effects off silences the voices at once.
  const std::size_t sounds = harness_->Sounds().size();
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x25)));
  EXPECT_EQ(harness_->Sounds().size(), sounds);
  harness_->PressBack();
  harness_->Step();
  EXPECT_EQ(ChildOf<SettingLayer>(view_), nullptr);
  // Reopened, the stored switches slide to off again.
  view_->menubtSetting();
  layer = ChildOf<SettingLayer>(view_);
  ASSERT_NE(layer, nullptr);
  // This is a new layer, so the values come from state kept outside the window. The dialect switch
  // was not touched and stays on.
  EXPECT_FALSE(layer->MusicOn());
  EXPECT_FALSE(layer->EffectsOn());
  EXPECT_TRUE(layer->DialectOn());
}

// Found by the table fuzz target: each repeated choice record stacked one more window.
TEST_F(TableSettings, ARepeatedBaseScoreChoiceReplacesTheOpenWindow) {
  Bytes choices(24, 0);
  Put32(choices, 4, 20);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(view_->OnFrameMessage(102, choices.data(), 24));
  int windows = 0;
  // All children are counted, because ChildOf stops at the first window and would not notice a
  // second.
  for (eng::Node* c : view_->Children()) windows += dynamic_cast<SetScoreLayer*>(c) != nullptr;
  EXPECT_EQ(windows, 1);
}

TEST_F(TableSettings, BaseScoreChoice) {
  Bytes choices(24, 0);
  // The record holds 32-bit values, one every four bytes; the button with index i offers the value
  // at offset 4 * i. The zero here tests the replacement by 10.
  Put32(choices, 0, 0);
  Put32(choices, 4, 20);
  Put32(choices, 8, 1);
  ASSERT_TRUE(view_->OnFrameMessage(102, choices.data(), 24));
  auto* layer = ChildOf<SetScoreLayer>(view_);
  ASSERT_NE(layer, nullptr);
  // It stays until a choice: back and outside touches do nothing.
  harness_->PressBack();
  harness_->Tap({5, 5});
  // The same pointer shows that the window stayed open, not that it closed and another one opened.
  EXPECT_EQ(ChildOf<SetScoreLayer>(view_), layer);
  harness_->TapNode(layer->Button(0));  // 0 becomes 10
  EXPECT_EQ(ChildOf<SetScoreLayer>(view_), nullptr);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].main, 101);
  EXPECT_EQ(sent[0].sub, 102);
  // The reply is two 32-bit numbers, a zero and then the chosen value, here 10 and not the 0 from
  // the record.
  ASSERT_EQ(sent[0].payload.size(), 8u);
  EXPECT_EQ(Get32(sent[0].payload, 0), 0u);
  EXPECT_EQ(Get32(sent[0].payload, 4), 10u);
  auto* label = static_cast<eng::Label*>(view_->BaseLabel());
  // Another value: the label (drawn when the others sat down) waits for the server.
  EXPECT_EQ(label->String(), "底注: 1");
  view_->SetBaseScore(1);
  EXPECT_EQ(label->String(), "底注: 1");
  EXPECT_TRUE(label->IsVisible());
  // The value is read as signed: the same four bytes taken as unsigned would show 4294967291.
  ASSERT_TRUE(Game(56, Int32(-5)));
  EXPECT_EQ(label->String(), "底注: -5");
}

TEST_F(TableTasks, TaskMessageSlidesThePanelInAndTheButtonTogglesIt) {
  Bytes tasks(12, 0);
  // The pair 0 and 11 brings up the button and the panel but no picture; the pair 3 and 10 further
  // down gives two.
  tasks[0] = 0;
  tasks[1] = 11;
  Put32(tasks, 4, 7);
  ASSERT_TRUE(Game(57, tasks));
  EXPECT_TRUE(view_->TaskButton()->IsVisible());
  EXPECT_TRUE(S().task_shown);
  EXPECT_EQ(view_->TaskPanel()->GetChildByTag(kTagTaskPicture), nullptr);
  tasks[0] = 3;
  tasks[1] = 10;
  ASSERT_TRUE(Game(57, tasks));
  int pictures = 0;
  for (eng::Node* n : view_->TaskPanel()->Children()) pictures += n->Tag() == kTagTaskPicture;
  EXPECT_EQ(pictures, 2);
  // The slide needs time to finish before the position is compared.
  harness_->Advance(0.4);
  const float h = view_->TaskPanel()->ContentSize().height;
  // The position is the panel's centre. Half a height below 640 its top edge touches that line,
  // and half a height above it the panel is just out. With a height of 100 that is 590 and 690.
  EXPECT_FLOAT_EQ(view_->TaskPanel()->PositionY(), 640 - h / 2);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-tasks")));
  view_->menubtShowJiangQuan();  // out again, the auto-hide cancelled
  EXPECT_FALSE(S().task_shown);
  // Gives a hide timer left over from the slide-in time to fire; the panel must still be out
  // afterwards.
  harness_->Advance(6);
  EXPECT_FALSE(S().task_shown);
  EXPECT_FLOAT_EQ(view_->TaskPanel()->PositionY(), 640 + h / 2);
}

TEST_F(TableTasks, GiftCountdown) {
  ASSERT_TRUE(Game(10, GiftTime(kMe, 75)));
  EXPECT_TRUE(view_->GiftButton()->IsVisible());
  // 75 seconds are shown as minutes and seconds, each with two digits.
  EXPECT_EQ(static_cast<eng::CharAtlas*>(view_->GiftCountdown())->String(), "01:15");
  // While the countdown runs, a request sends nothing. Only the ready button that replaces it at
  // zero does.
  view_->menuRequestGift();
  EXPECT_TRUE(SentGame().empty());
  ASSERT_TRUE(Game(10, GiftTime(2002, 0)));  // someone else's: nothing
  EXPECT_EQ(T().gift_seconds, 75);
  ASSERT_TRUE(Game(10, GiftTime(kMe, 0)));
  EXPECT_TRUE(view_->GiftReadyButton()->IsVisible());
  EXPECT_FALSE(view_->GiftButton()->IsVisible());
  harness_->Advance(0.3);
  harness_->TapNode(view_->GiftReadyButton());
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sub, 11);
  // The payload is one 32-bit number with the lowest byte first: 0x03E9, which is 1001.
  EXPECT_EQ(sent[0].payload, (Bytes{0xE9, 0x03, 0, 0}));
}

TEST_F(TableChat, ReceivedMessagesShowInTheSendersBubble) {
  // ChatMsg takes the kind, the row or picture number and the sender's chair. Kind 1 is a quick
  // phrase, 2 an expression and 3 typed text. Chair 0 speaks in bubble 1, while the player's own
  // bubble is number 2.
  ASSERT_TRUE(Game(200, ChatMsg(1, 18, 0)));  // no row 18
  EXPECT_FALSE(view_->ChatBubble(1)->IsVisible());
  ASSERT_TRUE(Game(200, ChatMsg(2, 39, 0)));
  eng::Node* bubble = view_->ChatBubble(1);
  EXPECT_TRUE(bubble->IsVisible());
  ASSERT_EQ(bubble->Children().size(), 1u);
  // A second message within 3 s replaces the first and restarts the wait.
  harness_->Advance(2.5);
  ASSERT_TRUE(Game(200, ChatMsg(3, 0, 0, "hello")));
  ASSERT_EQ(bubble->Children().size(), 1u);
  EXPECT_EQ(static_cast<eng::Label*>(bubble->Children()[0])->String(), "hello");
  // Now 4.5 seconds after the first message but only 2 after the second. Full opacity shows that
  // the first wait no longer counts.
  harness_->Advance(2.0);
  EXPECT_EQ(bubble->Opacity(), 255);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-chat-bubble")));
  // This makes 4.5 seconds since the second message, enough for its wait and the fade to end and
  // the bubble to be emptied.
  harness_->Advance(2.5);
  EXPECT_TRUE(bubble->Children().empty());
  // The player's own message coming back is not drawn again; unknown kinds draw nothing.
  ASSERT_TRUE(Game(200, ChatMsg(3, 0, kMyChair, "mine")));
  EXPECT_FALSE(view_->ChatBubble(2)->IsVisible());
  ASSERT_TRUE(Game(200, ChatMsg(9, 0, 2, "x")));
  EXPECT_FALSE(view_->ChatBubble(3)->IsVisible());
  // Only the typed line from another player is kept: the expression, the own message coming back
  // and the unknown kind leave no entry.
  EXPECT_EQ(view_->ChatHistory(), (std::vector<std::string>{"Bob:hello"}));
}

TEST_F(TableChat, TheHistoryKeepsTheNewestLinesOfAFloodingTable) {
  // Each text is its own number, so the ends of the list tell which lines were dropped.
  for (std::size_t i = 0; i < CGameView::kMaxChatHistory + 100; ++i)
    ASSERT_TRUE(Game(200, ChatMsg(3, 0, 0, std::to_string(i))));
  const std::vector<std::string>& h = view_->ChatHistory();
  ASSERT_EQ(h.size(), CGameView::kMaxChatHistory);
  // Numbers 0 to 99 fell out at the front, which leaves 100 as the oldest. The newest is the last
  // one sent, the limit plus 99.
  EXPECT_EQ(h.front(), "Bob:100");
  EXPECT_EQ(h.back(), "Bob:" + std::to_string(CGameView::kMaxChatHistory + 99));
}

TEST_F(TableChat, SendingAQuickPhraseRecordsItUnderTheNickname) {
  view_->menubtChart();
  auto* chat = ChildOf<ChartLayer>(view_);
  ASSERT_NE(chat, nullptr);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-chat-window")));
  // Row 3 of the list: the panel's top is at 70 + 24 + 340 in the window.
  harness_->Tap({167 + 100, 434 - 55 * 3 - 27});
  harness_->Step();
  EXPECT_EQ(ChildOf<ChartLayer>(view_), nullptr);
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sub, 200);
  // Three 32-bit numbers (kind, row, sender's chair) take 12 bytes, which leaves 64 for the text.
  ASSERT_EQ(sent[0].payload.size(), 76u);
  EXPECT_EQ(Get32(sent[0].payload, 0), 1u);
  EXPECT_EQ(Get32(sent[0].payload, 4), 3u);
  EXPECT_EQ(Get32(sent[0].payload, 8), kMyChair);
  ASSERT_EQ(view_->ChatHistory().size(), 1u);
  // The history holds the words of the phrase, not its row number.
  EXPECT_EQ(view_->ChatHistory()[0], "Alice:月亮要出来了你还不出牌");
  EXPECT_TRUE(view_->ChatBubble(2)->IsVisible());
  // The history tab lists it.
  view_->menubtChart();
  // Sending closed the first window, so the old pointer must not be used and the new window is
  // looked up.
  chat = ChildOf<ChartLayer>(view_);
  chat->menubtChartRecord();
  EXPECT_EQ(chat->HistoryRows(), 1);
  EXPECT_TRUE(chat->Panel(2)->IsVisible());
  EXPECT_FALSE(chat->Panel(0)->IsVisible());
}

TEST_F(TableChat, AnExpressionTappedInTheGridIsSentAndShownAtTheOwnSeat) {
  view_->menubtChart();
  auto* chat = ChildOf<ChartLayer>(view_);
  ASSERT_NE(chat, nullptr);
  harness_->TapNode(chat->Tab(1));
  EXPECT_EQ(chat->SelectedTab(), 1);
  EXPECT_TRUE(chat->Panel(1)->IsVisible());
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-chat-expressions")));
  // A long drag scrolls and stays; a short one goes back to the top.
  harness_->Drag({400, 200}, {400, 300}, 10);
  // The scroll follows the finger one to one: 100 up in y gives an offset of 100.
  EXPECT_NEAR(chat->ExpressionScroll(), 100, 1);
  harness_->Drag({400, 200}, {400, 220}, 4);
  harness_->Advance(0.3);
  // The grid must be back at its top before the tap below, whose coordinates hold only for an
  // unscrolled grid.
  EXPECT_NEAR(chat->ExpressionScroll(), 0, 0.5);
  // Cell 6 (second row, second column).
  harness_->Tap({167 + 68 + 122, 434 - 70 - 125});
  harness_->Step();
  EXPECT_EQ(ChildOf<ChartLayer>(view_), nullptr);
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Get32(sent[0].payload, 0), 2u);
  EXPECT_EQ(Get32(sent[0].payload, 4), 6u);
  EXPECT_TRUE(view_->ChatBubble(2)->IsVisible());
  EXPECT_TRUE(view_->ChatHistory().empty());  // expressions are not recorded
}

TEST_F(TableChat, TypedTextIsSentAsItStandsAndAReturnEndsTheInput) {
  view_->menubtChart();
  auto* chat = ChildOf<ChartLayer>(view_);
  ASSERT_NE(chat, nullptr);
  CursorTextField* line = chat->TextLine();
  ASSERT_NE(line, nullptr);
  harness_->TapNode(line);
  EXPECT_TRUE(line->IsEditing());
  harness_->Type("你好 there");
  harness_->Type(std::string(40, 'x'));  // at most 30 characters are kept
  // The limit counts characters, not bytes: the first text has 8 characters, so 22 of the 40 x's
  // fit.
  EXPECT_EQ(line->Text(), "你好 there" + std::string(22, 'x'));
  harness_->PressReturn();
  EXPECT_FALSE(line->IsEditing());
  harness_->PressBackspace();  // the keyboard is closed: nothing changes
  // In bytes the line is longer than 30: two Chinese characters of 3 bytes each, 6 ASCII
  // characters and 22 x's make 34.
  EXPECT_EQ(line->Text().size(), std::string("你好 there").size() + 22);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-chat-typed")));
  harness_->TapNode(chat->SendButton());
  harness_->Step();
  EXPECT_EQ(ChildOf<ChartLayer>(view_), nullptr);
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Get32(sent[0].payload, 0), 3u);
  // Reads from offset 12 up to the first zero byte, so it relies on the packet's text being
  // terminated.
  const std::string text(reinterpret_cast<const char*>(sent[0].payload.data() + 12));
  EXPECT_EQ(text, "你好 there" + std::string(22, 'x'));
  EXPECT_EQ(view_->ChatHistory().back(), "Alice:" + text);
}

TEST_F(TableChat, TextIsCutTo63BytesAndAnEmptyLineSendsNothing) {
  view_->menubtChart();
  auto* chat = ChildOf<ChartLayer>(view_);
  ASSERT_NE(chat, nullptr);
  // Send on an empty line still closes the window, but no packet leaves.
  chat->menubtSend();
  harness_->Step();
  EXPECT_EQ(ChildOf<ChartLayer>(view_), nullptr);
  EXPECT_TRUE(SentGame().empty());
  view_->SendGameMsgBySelf(std::string(70, 'a').c_str());
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  const Bytes& p = sent[0].payload;
  // The text field starts at offset 12. Its first 63 bytes carry text and the last one, at offset
  // 75, stays zero as the terminator.
  EXPECT_EQ(std::string(p.begin() + 12, p.begin() + 12 + 63), std::string(63, 'a'));
  EXPECT_EQ(p[12 + 63], 0);
}

TEST_F(TableChat, ALongTypedLineIsCutBeforeACharacterAndTheSenderSeesWhatIsSent) {
  // Repeats a whole UTF-8 string; the std::string constructor with a count repeats a single byte
  // only.
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string typed, sent;
  };
  // A cut falls before the first character that does not fit whole. "a" and 20 characters of 3
  // bytes make 61, and one more would make 64. The 4-byte character after 61 letters would end at
  // 65, so it is dropped entirely.
  const Case cases[] = {
      {std::string(70, 'a'), std::string(63, 'a')},
      {"a" + times("你", 30), "a" + times("你", 20)},  // 61 bytes: the 21st would cross 63
      {times("你", 21), times("你", 21)},              // exactly 63 bytes
      {std::string(61, 'a') + "\xF0\x9F\x98\x80", std::string(61, 'a')},  // a 4-byte character
  };
  for (const Case& c : cases) {
    view_->SendGameMsgBySelf(c.typed.c_str());
    // Emptied on each pass, so the count of one refers to this case alone.
    const auto sent = SentGame();
    ASSERT_EQ(sent.size(), 1u);
    const Bytes& p = sent[0].payload;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 12)), c.sent);
    // Packet, history and bubble must all hold the same cut text, or the sender would see more
    // than the others receive.
    EXPECT_EQ(view_->ChatHistory().back(), "Alice:" + c.sent);
    auto* bubble = ChildOf<eng::Label>(view_->ChatBubble(2));
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->String(), c.sent);
  }
}

}  // namespace
}  // namespace tabletest
