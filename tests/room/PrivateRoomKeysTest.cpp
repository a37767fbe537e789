// The private-table window with keys only: the list's rows with Up/Down (scrolled into
// view) and Enter, the password prompt and the create popup filled and sent with Tab, typing
// and Enter, and closed with Escape.
#include <string>
#include <vector>

#include "Classes/room/ListViewGameTableLayer.h"
#include "Classes/room/PrivateRoomLayer.h"
#include "Classes/room/PrivateTablePopups.h"
#include "engine/input/Focus.h"
#include "engine/ui/TextBox.h"
#include "tests/room/PrivateRoomFixture.h"

namespace privtest {
namespace {

// Drives the window by moving focus and pressing keys, then compares the packets that leave the
// room with expected bytes. OpenWindow must come first: it enters the room, ends the logon and
// takes the list request off the queue, so a later Next or Silent sees just what the test caused.
// SendList then supplies rows and the end record. Buttons have no accessor here, so ControlAt
// finds them by position among the controls that can take focus at that moment.
class PrivateRoomKeys : public PrivateRoomTest {
 protected:
  void OpenWindow() {
    EnterRoom(ROOM_GENRE_NORMAL);
    Send(1, 102);
    ASSERT_NE(Window(), nullptr);
    ASSERT_TRUE(Next(2, 7));
  }
  void SendList(const std::vector<Bytes>& rows) {
    for (const Bytes& row : rows) Send(2, 308, row);
    Send(2, 308, ListEnd());
  }
  PrivateRoomLayer* Window() const {
    return dynamic_cast<PrivateRoomLayer*>(room_->GetChildByTag(ROOM_TAG_PRIVATE_TABLES));
  }
  ListView* List() const { return Window()->GetListLayer()->GetListView(); }
  // The keyboard control of the scope under a design point.
  eng::Node* ControlAt(eng::Vec2 design) const {
    // The scope is worked out afresh on each call, from the running scene and the back-key
    // handlers, so the same point can give a different control once a popup is open. The result is
    // null when no control covers the point.
    eng::Director& d = eng::Director::Shared();
    const eng::Vec2 p = harness_->Design(design);
    for (eng::Node* c :
         eng::FocusManager::Controls(eng::FocusManager::Scope(d.RunningScene(), d.BackKeys())))
      if (c->WorldBoundingBox().Contains(p)) return c;
    return nullptr;
  }
  // The password prompt and the create popup both have their OK button at design point (480, 240),
  // so one helper serves both.
  eng::Node* OkButton() const { return ControlAt({300 + 180, 90 + 150}); }
};

TEST_F(PrivateRoomKeys, DownReachesARowOutOfViewAndEnterSitsThere) {
  OpenWindow();
  std::vector<Bytes> rows;
  for (std::uint32_t t = 0; t < 14; ++t) rows.push_back(TableRow(20 + t, "t", false));
  SendList(rows);
  harness_->Step();
  ASSERT_EQ(List()->totalRows(), 14);
  ASSERT_LT(List()->visibleCount(), 14);
  ASSERT_TRUE(harness_->TabTo(List()));
  EXPECT_EQ(List()->keyRow(), 0);
  // Thirteen presses go from row 0 to row 13; the other seven must leave the key row there instead
  // of wrapping round.
  for (int i = 0; i < 20; ++i) harness_->PressKey(eng::kKeyDown);  // stops at the last row
  EXPECT_EQ(List()->keyRow(), 13);
  ListViewCell* last = List()->cellAtRow(13);
  ASSERT_NE(last, nullptr);
  const eng::Rect box = last->WorldBoundingBox(), list = List()->WorldBoundingBox();
  // Half a unit of slack allows for rounding in the scroll position.
  EXPECT_GE(box.MinY(), list.MinY() - 0.5f);
  EXPECT_LE(box.MaxY(), list.MaxY() + 0.5f);
  harness_->Capture();
  Screenshot("private-room-keys.png");
  harness_->PressKey(eng::kKeyUp);
  harness_->PressEnter();
  std::optional<Packet> seat = Next(2, 1);
  ASSERT_TRUE(seat);
  // Up moved from row 13 to row 12, whose table id is 20 + 12 = 32. The id is two bytes, low byte
  // first, then 0xFFFF for any chair and a password length of 0.
  EXPECT_EQ(seat->payload, (Bytes{32, 0, 0xFF, 0xFF, 0}));
}

TEST_F(PrivateRoomKeys, ThePasswordPromptAndTheCreatePopupWithKeysOnly) {
  OpenWindow();
  SendList({TableRow(11, "locked", true)});
  harness_->Step();
  ASSERT_TRUE(harness_->TabTo(List()));
  harness_->PressEnter();
  auto* prompt = dynamic_cast<EnterPassLayer*>(Window()->GetPopup());
  ASSERT_NE(prompt, nullptr);
  ASSERT_TRUE(harness_->TabTo(prompt->GetPasswordBox()));
  harness_->Type("pw");
  ASSERT_TRUE(harness_->TabTo(OkButton()));
  harness_->PressEnter();
  std::optional<Packet> seat = Next(2, 1);
  ASSERT_TRUE(seat);
  // Table 11, any chair, then the length 2 and the two typed bytes.
  EXPECT_EQ(seat->payload, (Bytes{11, 0, 0xFF, 0xFF, 2, 'p', 'w'}));
  harness_->Step();
  EXPECT_EQ(Window()->GetPopup(), nullptr);

  // The create popup from its button, filled and sent.
  eng::Node* create_button = ControlAt({820, 640 - 160});
  // The pointer is used again after the first popup has closed, so the window has to keep the same
  // button node while popups come and go.
  ASSERT_NE(create_button, nullptr);
  ASSERT_TRUE(harness_->TabTo(create_button));
  harness_->PressEnter();
  auto* create = dynamic_cast<PopCreateLayer*>(Window()->GetPopup());
  ASSERT_NE(create, nullptr);
  ASSERT_TRUE(harness_->TabTo(create->GetNameBox()));
  harness_->Type("open");
  ASSERT_TRUE(harness_->TabTo(OkButton()));
  harness_->PressEnter();
  std::optional<Packet> request = Next(2, 7);
  ASSERT_TRUE(request);
  // Byte 0 holds the kind of request, so the name begins at byte 1.
  EXPECT_EQ(request->payload.at(1), 'o');
  harness_->Step();
  EXPECT_EQ(Window()->GetPopup(), nullptr);

  // Opened again and closed with Escape: nothing is sent, the window stays.
  ASSERT_TRUE(harness_->TabTo(create_button));
  harness_->PressEnter();
  ASSERT_NE(Window()->GetPopup(), nullptr);
  harness_->PressKey(eng::kKeyEscape);
  harness_->Step();
  EXPECT_EQ(Window()->GetPopup(), nullptr);
  EXPECT_NE(Window(), nullptr);
  EXPECT_TRUE(Silent());
}

}  // namespace
}  // namespace privtest
