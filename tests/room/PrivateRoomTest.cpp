// The private-table window over a room against a scripted room server: the list with its
// end record, rows drawn and entered, the password prompt, search, create, the popups'
// modality, a reconnect, and the window going when the player is seated.
#include <cstring>
#include <functional>
#include <string>

#include "Classes/room/ListViewGameTableLayer.h"
#include "Classes/room/MatchWidgets.h"
#include "Classes/room/PrivateRoomLayer.h"
#include "Classes/room/PrivateTablePopups.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/TextBox.h"
#include "tests/common/DrawnPixels.h"
#include "tests/room/PrivateRoomFixture.h"

namespace privtest {
namespace {

// Plays the server's side of the private-table window with scripted packets, taps the window at
// design points, and checks both what is shown and what is sent back. Rows gather in the shared
// list behind privtab::List() and become visible when the end record arrives, so tests call
// OpenWindow, then SendList, then step a frame before touching a row. Next takes an expected
// packet and Silent checks that nothing was sent, which is why each request has to be consumed
// before silence is tested. That shared list outlives a window, so tests that set up several rooms
// clear it themselves.
class PrivateRoom : public PrivateRoomTest {
 protected:
  // Logon finished in the private-table room: the window opens and asks for the list.
  void OpenWindow() {
    EnterRoom(ROOM_GENRE_NORMAL);
    Send(1, 102);
    ASSERT_NE(Window(), nullptr);
    std::optional<Packet> request = Next(2, 7);
    ASSERT_TRUE(request);
    // A list request is 66 zero bytes; a create request has the same size but starts with 1.
    EXPECT_EQ(request->payload, Bytes(66, 0));
  }
  void SendList(const std::vector<Bytes>& rows) {
    for (const Bytes& row : rows) Send(2, 308, row);
    // Without the end record the rows stay in the shared list and no list view is built.
    Send(2, 308, ListEnd());
  }
  PrivateRoomLayer* Window() const {
    // Gives null both when no child has the tag and when the child is of another type.
    return dynamic_cast<PrivateRoomLayer*>(room_->GetChildByTag(ROOM_TAG_PRIVATE_TABLES));
  }
  ListView* List() const {
    PrivateRoomLayer* w = Window();
    // Null is a normal answer here: the list layer is missing before the first end record, after a
    // refresh and after a reconnect.
    return w != nullptr && w->GetListLayer() != nullptr ? w->GetListLayer()->GetListView()
                                                         : nullptr;
  }
  int Windows() const {
    int n = 0;
    // GetChildByTag returns a single node and would hide a second window with the same tag, so the
    // children are counted.
    for (eng::Node* c : room_->Children()) n += c->Tag() == ROOM_TAG_PRIVATE_TABLES ? 1 : 0;
    return n;
  }
  // The texts come in child order: the table number as shown, the name, then the two values.
  // TableRow(11, name, true, 100, 3) gives "12", the name, "3", "100", so the values appear in the
  // reverse of their argument order.
  std::vector<std::string> RowTexts(int row) const {
    std::vector<std::string> texts;
    ListViewCell* cell = List()->cellAtRow(row);
    if (cell == nullptr) return texts;
    for (eng::Node* c : cell->Children())
      if (auto* label = dynamic_cast<eng::Label*>(c)) texts.push_back(label->String());
    return texts;
  }
  bool RowHasLock(int row) const {
    int sprites = 0;
    // The row must have a cell, as there is no null check here, unlike in RowTexts.
    for (eng::Node* c : List()->cellAtRow(row)->Children())
      sprites += dynamic_cast<eng::Sprite*>(c) != nullptr ? 1 : 0;
    return sprites == 2;  // the row background and the lock
  }
  void TapRow(int row) {
    ListViewCell* cell = List()->cellAtRow(row);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_NE(cell, nullptr);
    harness_->TapNode(cell);
  }
  // Null when there is no window, no popup, or a popup of another type, so a test can use it to
  // check which popup is open.
  template <class Popup>
  Popup* OpenPopup() const {
    return Window() != nullptr ? dynamic_cast<Popup*>(Window()->GetPopup()) : nullptr;
  }
  void TapOk() { harness_->TapDesign({300 + 180, 90 + 150}); }  // on the popup background
};

// Rows carry names in GB2312 while labels hold UTF-8, so tests send these bytes and compare
// against the UTF-8 literal.
const std::string kMahjongHallGb = "\xC2\xE9\xBD\xAB\xB9\xDD";  // 麻将馆

TEST_F(PrivateRoom, TheEndRecordLoadsTheRowsThatCameBeforeIt) {
  OpenWindow();
  EXPECT_EQ(Window()->GetListLayer(), nullptr);
  Send(2, 308, TableRow(0, "a1", false));
  Send(2, 308, TableRow(11, kMahjongHallGb, true, 100, 3));
  Bytes short_row = TableRow(5, "short", false);
  short_row.pop_back();  // 47 bytes: ignored
  Send(2, 308, short_row);
  EXPECT_EQ(Window()->GetListLayer(), nullptr);  // nothing is shown before the end
  Send(2, 308, ListEnd());
  ASSERT_NE(List(), nullptr);
  harness_->Step();
  // Two, not three: the 47-byte record was dropped without disturbing the rows around it.
  EXPECT_EQ(List()->totalRows(), 2);
  // The number shown is the table id plus one, so id 0 reads "1" and id 11 reads "12".
  EXPECT_EQ(RowTexts(0), (std::vector<std::string>{"1", "a1", "2", "10"}));
  EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"12", "麻将馆", "3", "100"}));
  EXPECT_FALSE(RowHasLock(0));
  EXPECT_TRUE(RowHasLock(1));
  Screenshot("private_tables_960x640.png");
}

TEST_F(PrivateRoom, ARowWithoutPasswordAsksForThatTableOnAnyChair) {
  OpenWindow();
  SendList({TableRow(7, "open", false)});
  harness_->Step();
  TapRow(0);
  std::optional<Packet> seat = Next(2, 1);
  ASSERT_TRUE(seat);
  // Bytes 0 and 1 are the table id, low byte first; 0xFFFF asks for any chair; the last byte says
  // that no password follows.
  EXPECT_EQ(seat->payload, (Bytes{7, 0, 0xFF, 0xFF, 0}));
}

TEST_F(PrivateRoom, ATableNumberBeyondSixteenBitsIsNotAskedFor) {
  OpenWindow();
  // The seat request has 16 bits for the table. Cut to that size 0x10003 would become 3 and ask
  // for somebody else's table; 0xFFFF does fit, but must be refused as well.
  SendList({TableRow(0xFFFF, "none", false), TableRow(0x10003, "wraps", false)});
  harness_->Step();
  TapRow(0);
  TapRow(1);
  EXPECT_TRUE(Silent());
}

TEST_F(PrivateRoom, ALockedTableTakesItsPasswordBeforeTheSeatRequest) {
  OpenWindow();
  SendList({TableRow(11, kMahjongHallGb, true)});
  harness_->Step();
  TapRow(0);
  auto* prompt = OpenPopup<EnterPassLayer>();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->GetNameLabel()->String(), "麻将馆");
  EXPECT_EQ(prompt->GetTableId(), 11);
  // Tapping a locked row opens the prompt and sends nothing until the password is confirmed.
  EXPECT_TRUE(Silent());

  TapOk();  // empty box
  ASSERT_FALSE(harness_->MessageBoxes().empty());
  EXPECT_EQ(harness_->MessageBoxes().back().text, "请输入密码!");
  EXPECT_EQ(harness_->MessageBoxes().back().title, "提示");
  harness_->DismissMessageBox();
  EXPECT_TRUE(Silent());
  // The refused empty password leaves the prompt open, so the pointer taken above can still be
  // used.
  EXPECT_NE(OpenPopup<EnterPassLayer>(), nullptr);

  // Forty characters typed: the box keeps its sixteen.
  ASSERT_TRUE(harness_->TypeInto(prompt->GetPasswordBox(), std::string(40, 'k')));
  harness_->Step();
  TapOk();
  std::optional<Packet> seat = Next(2, 1);
  ASSERT_TRUE(seat);
  // Five header bytes and sixteen password bytes. The vector is filled with 'k' first and the
  // header is then written over its start.
  Bytes expected(5 + 16, 'k');
  expected[0] = 11, expected[1] = 0, expected[2] = 0xFF, expected[3] = 0xFF, expected[4] = 16;
  EXPECT_EQ(seat->payload, expected);
  harness_->Step();
  EXPECT_EQ(Window()->GetPopup(), nullptr);
}

// Two limits meet here: the box counts characters and lets sixteen through, while the seat request
// counts bytes and has room for 32.
TEST_F(PrivateRoom, APasswordOfWideCharactersIsCutAtACharacterBoundary) {
  OpenWindow();
  SendList({TableRow(2, "x", true)});
  harness_->Step();
  TapRow(0);
  auto* prompt = OpenPopup<EnterPassLayer>();
  ASSERT_NE(prompt, nullptr);
  // Sixteen characters of three bytes: 48 bytes, of which ten whole characters fit in 32.
  std::string typed;
  for (int i = 0; i < 16; ++i) typed += "密";
  ASSERT_TRUE(harness_->TypeInto(prompt->GetPasswordBox(), typed));
  harness_->Step();
  TapOk();
  std::optional<Packet> seat = Next(2, 1);
  ASSERT_TRUE(seat);
  ASSERT_EQ(seat->payload.size(), 5u + 30u);
  // The length byte counts bytes, not characters: 30 for the ten characters kept.
  EXPECT_EQ(seat->payload[4], 30);
  EXPECT_EQ(std::string(seat->payload.begin() + 5, seat->payload.end()), typed.substr(0, 30));
}

TEST_F(PrivateRoom, SearchFiltersTheListAndRefreshBringsTheWholeListBack) {
  const std::vector<Bytes> rows = {TableRow(11, "x", false), TableRow(3, "12", false),
                                   TableRow(5, "a1", false), TableRow(0, "a12", false)};
  OpenWindow();
  SendList(rows);
  PrivateRoomLayer* w = Window();
  ASSERT_TRUE(harness_->TypeInto(w->GetSearchBox(), "12"));
  harness_->TapDesign({495, 640 - 156});
  harness_->Step();
  ASSERT_NE(List(), nullptr);
  // Of the four rows, "a12" is left out although it contains the search text, because names have
  // to match as a whole.
  EXPECT_EQ(List()->totalRows(), 2);
  EXPECT_EQ(RowTexts(0)[1], "x");   // table_id 11 is table 12
  EXPECT_EQ(RowTexts(1)[1], "12");  // named 12

  harness_->TapDesign({595, 640 - 156});  // refresh
  // The layer and the shared list are emptied at once, before the server has answered, so old rows
  // can't mix with the new ones.
  EXPECT_EQ(w->GetListLayer(), nullptr);
  EXPECT_TRUE(privtab::List().empty());
  std::optional<Packet> request = Next(2, 7);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->payload, Bytes(66, 0));
  // The scripted server has to send the rows again, since the refresh dropped them.
  SendList(rows);
  harness_->Step();
  EXPECT_EQ(List()->totalRows(), 4);

  w->GetSearchBox()->SetText("a1");
  harness_->TapDesign({495, 640 - 156});
  harness_->Step();
  EXPECT_EQ(List()->totalRows(), 1);
  EXPECT_EQ(RowTexts(0)[1], "a1");

  w->GetSearchBox()->SetText("zz");
  harness_->TapDesign({495, 640 - 156});
  harness_->Step();
  // A search without a match shows an empty list; it does not take the list layer away.
  ASSERT_NE(List(), nullptr);
  EXPECT_EQ(List()->totalRows(), 0);

  w->GetSearchBox()->SetText("");
  harness_->TapDesign({495, 640 - 156});
  ASSERT_FALSE(harness_->MessageBoxes().empty());
  EXPECT_EQ(harness_->MessageBoxes().back().text, "请输入需要查找的房间ID或房间名称!");
  // An empty search text gives the message alone. None of the searches since the refresh sent a
  // packet either, because filtering is done on the rows already received.
  EXPECT_TRUE(Silent());
}

TEST_F(PrivateRoom, CreateSendsTheTypedNameAndPasswordAsTyped) {
  OpenWindow();
  harness_->TapDesign({820, 640 - 160});
  auto* create = OpenPopup<PopCreateLayer>();
  ASSERT_NE(create, nullptr);
  // OK with an empty name shows a message and keeps the popup, so the boxes can be filled in the
  // same one afterwards.
  TapOk();
  ASSERT_FALSE(harness_->MessageBoxes().empty());
  EXPECT_EQ(harness_->MessageBoxes().back().text, "请输入房间名称!");
  harness_->DismissMessageBox();
  EXPECT_TRUE(Silent());

  ASSERT_TRUE(harness_->TypeInto(create->GetNameBox(), "好运来"));
  ASSERT_TRUE(harness_->TypeInto(create->GetPasswordBox(), "pw1"));
  harness_->Step();
  TapOk();
  std::optional<Packet> request = Next(2, 7);
  ASSERT_TRUE(request);
  // Byte 0 is 1 for create, the name starts at byte 1 and the password at byte 33. The three
  // characters take nine bytes, 1 to 9, and go out in UTF-8 as typed, not in the GB2312 that rows
  // use.
  Bytes expected(66, 0);
  expected[0] = 1;
  const std::string name = "好运来";
  std::copy(name.begin(), name.end(), expected.begin() + 1);
  expected[33] = 'p', expected[34] = 'w', expected[35] = '1';
  EXPECT_EQ(request->payload, expected);
  harness_->Step();
  EXPECT_EQ(Window()->GetPopup(), nullptr);

  // Without a password the field stays zero.
  harness_->TapDesign({820, 640 - 160});
  // The first popup is gone, so its pointer must not be used again; the new one is fetched.
  create = OpenPopup<PopCreateLayer>();
  ASSERT_NE(create, nullptr);
  ASSERT_TRUE(harness_->TypeInto(create->GetNameBox(), "open"));
  harness_->Step();
  TapOk();
  request = Next(2, 7);
  ASSERT_TRUE(request);
  // Bytes 33 to 65 are the password field, 33 bytes in all.
  EXPECT_EQ(Bytes(request->payload.begin() + 33, request->payload.end()), Bytes(33, 0));
}

// Closes the popup in three ways, by back key, by a touch outside and by its own button, and opens
// it afresh each time.
TEST_F(PrivateRoom, PopupsAreModalAndCloseOnBackKeyAndOnATouchOutside) {
  OpenWindow();
  harness_->TapDesign({820, 640 - 160});
  ASSERT_NE(OpenPopup<PopCreateLayer>(), nullptr);
  // The refresh button lies under the popup's background: nothing happens.
  harness_->TapDesign({595, 640 - 156});
  EXPECT_NE(OpenPopup<PopCreateLayer>(), nullptr);
  EXPECT_TRUE(Silent());

  // The result is true because the popup took the key; the room below must not act on it.
  EXPECT_TRUE(harness_->PressBack());
  harness_->Step();
  EXPECT_EQ(Window()->GetPopup(), nullptr);

  harness_->TapDesign({820, 640 - 160});
  ASSERT_NE(OpenPopup<PopCreateLayer>(), nullptr);
  harness_->TapDesign({50, 600});  // the return button, outside the popup: closes it only
  harness_->Step();
  EXPECT_EQ(Window()->GetPopup(), nullptr);
  // The touch is used up by closing the popup. Had it gone on to the return button, the room would
  // have been left.
  EXPECT_TRUE(RoomOnTop());
  EXPECT_TRUE(Silent());

  harness_->TapDesign({820, 640 - 160});
  ASSERT_NE(OpenPopup<PopCreateLayer>(), nullptr);
  harness_->TapDesign({566 + 180, 308 + 150});  // its close button
  harness_->Step();
  EXPECT_EQ(Window()->GetPopup(), nullptr);
}

TEST_F(PrivateRoom, AListArrivingUnderAnOpenPopupDoesNotTakeItsTaps) {
  OpenWindow();
  harness_->TapDesign({820, 640 - 160});
  ASSERT_NE(OpenPopup<PopCreateLayer>(), nullptr);
  SendList({TableRow(7, "open", false)});  // registers its touches after the popup's
  harness_->Step();
  ASSERT_NE(List(), nullptr);
  // If the list won because it registered later, this tap would send a seat request for table 7.
  harness_->TapNode(List()->cellAtRow(0));  // under the popup's background
  EXPECT_NE(OpenPopup<PopCreateLayer>(), nullptr);
  EXPECT_TRUE(Silent());
}

TEST_F(PrivateRoom, HostileRecordsOfEverySizeAreTakenSafely) {
  OpenWindow();
  Bytes junk(900);
  // A fixed pattern keeps failures repeatable: byte 1 is 48, byte 2 is 85, and sums above 255
  // wrap.
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 37 + 11);
  junk[0] = 0;  // rows, not the end
  for (std::uint16_t n = 0; n <= 900; n += 1) {
    // The handlers are called directly with each length from 0 to 900, so the length is the one
    // under test and not one chosen by the packet framing.
    OnSocketSubLoadCreateRoom(*room_, junk.data(), n);
    for (std::uint16_t sub : {408, 409, 410, 411}) OnSocketMainMatch(*room_, sub, junk.data(), n);
  }
  // A null pointer comes with a length that would otherwise be accepted, so the pointer has to be
  // checked on its own.
  OnSocketSubLoadCreateRoom(*room_, nullptr, 48);
  OnSocketMainMatch(*room_, 410, nullptr, 8);
  // Lengths 48 to 900 are long enough for a row, which makes 853; the shorter ones and the null
  // record add nothing.
  EXPECT_EQ(privtab::List().size(), 900u - 48u + 1u);
  for (const CMD_GR_CreateTableInfo* t : privtab::List())
    EXPECT_LT(std::strlen(t->table_name), sizeof t->table_name);
  Send(2, 308, ListEnd());
  harness_->Step();
  ASSERT_NE(List(), nullptr);
  EXPECT_EQ(List()->totalRows(), 853);
}

TEST_F(PrivateRoom, AReconnectKeepsOneWindowAndAsksForTheListAgain) {
  OpenWindow();
  SendList({TableRow(1, "a", false), TableRow(2, "b", false)});
  ASSERT_NE(List(), nullptr);

  Reconnect(ROOM_GENRE_NORMAL);
  Send(1, 102);
  // The second logon finished message must reuse the window that is already open instead of adding
  // another.
  EXPECT_EQ(Windows(), 1);
  EXPECT_EQ(Window()->GetListLayer(), nullptr);
  EXPECT_TRUE(privtab::List().empty());
  std::optional<Packet> request = Next(2, 7);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->payload, Bytes(66, 0));
  SendList({TableRow(3, "c", false)});
  harness_->Step();
  ASSERT_NE(List(), nullptr);
  // One row, not three: the rows from before the reconnect are gone.
  EXPECT_EQ(List()->totalRows(), 1);
  EXPECT_EQ(RowTexts(0)[1], "c");
}

TEST_F(PrivateRoom, AfterAReconnectRowsAndMatchRecordsStillReachTheirHandlers) {
  struct Case {
    const char* name;
    std::uint16_t port;
    std::uint16_t genre;
    bool window;  // the private-table room opens its window on logon finished
  } cases[] = {{"private-table room", PRIVATE_TABLE_ROOM_PORT, ROOM_GENRE_NORMAL, true},
               {"match room", 0, ROOM_GENRE_MATCH, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(960, 640, c.port);
    // The shared list is not part of the room, so rows of the previous case would otherwise still
    // be in it.
    privtab::ClearList();
    EnterRoom(c.genre);
    Send(1, 102);
    if (c.window) {
      ASSERT_TRUE(Next(2, 7));
    }
    // Twice: the room's socket is set up afresh on every reconnect.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      Reconnect(c.genre);
      Send(1, 102);
      if (c.window) {
        ASSERT_TRUE(Next(2, 7));
      }
      // In the private-table room the new list request has emptied the list; in the match room the
      // ClearList at the end of the round has.
      ASSERT_TRUE(privtab::List().empty());
      SendList({TableRow(1, "a", false), TableRow(2, "b", true)});
      EXPECT_EQ(privtab::List().size(), 2u);
      if (c.window) {
        ASSERT_NE(List(), nullptr);
        EXPECT_EQ(List()->totalRows(), 2);
      }
      // The rank differs in each round, so a label left over from the round before cannot pass the
      // check.
      const std::string rank = std::to_string(round + 1);
      Send(7, 408, MatchRanking({rank}, {"ann"}));
      EXPECT_EQ(MatchLabelsOf(*room_).rank[0]->String(), rank);
      EXPECT_TRUE(MatchLabelsOf(*room_).name[0]->IsVisible());
      Send(7, 409, MatchStatus(3));
      // The ranking labels show in both rooms, but the status label shows in the match room alone.
      EXPECT_EQ(MatchLabelsOf(*room_).status->IsVisible(), c.genre == ROOM_GENRE_MATCH);
      // Four bytes of rank, low byte first, followed by the match name with its NUL.
      Bytes result(4, 0);
      roomtest::Put32(result, 0, 2);
      result.insert(result.end(), {'c', 'u', 'p', 0});
      // Boxes from earlier rounds are not dismissed, so the check is on the increase by one.
      const std::size_t boxes = harness_->MessageBoxes().size();
      Send(7, 410, result);
      ASSERT_EQ(harness_->MessageBoxes().size(), boxes + 1);
      EXPECT_EQ(harness_->MessageBoxes().back().text, "恭喜您在 cup 比赛中,获得第 2 名!");
      if (!c.window) privtab::ClearList();  // nothing asks for the list again here
    }
  }
}

TEST_F(PrivateRoom, BeingSeatedRemovesTheWindowFromInsideThePoll) {
  OpenWindow();
  SendList({TableRow(7, "open", false)});
  harness_->Step();
  TapRow(0);
  ASSERT_TRUE(Next(2, 1));
  // The seat status arrives as a packet, so the window is removed while the room is still handling
  // its socket.
  Send(2, 101, roomtest::UserStatus(kMe, 7, 0, STATUS_SIT));
  harness_->Step();
  EXPECT_EQ(room_->GetChildByTag(ROOM_TAG_PRIVATE_TABLES), nullptr);
  EXPECT_NE(room_->GetGameViewNode(), nullptr);
  // Rows still reach their handler after the window has gone.
  Send(2, 308, TableRow(9, "late", false));
  // Row 7 is still there beside the late row 9: removing the window does not clear the shared
  // list.
  EXPECT_EQ(privtab::List().size(), 2u);
}

TEST_F(PrivateRoom, ReturnGoesBackToTheLobby) {
  OpenWindow();
  harness_->TapDesign({50, 640 - 45});
  harness_->Step(2);
  EXPECT_FALSE(RoomOnTop());
}

// Every text of the rows and of the two popups (placeholders, then typed text) against what
// is drawn behind it.
void ExpectTextsRead(eng::testing::Harness& h, eng::Node* root, const char* where) {
  std::vector<eng::Label*> labels;
  // The lambda calls itself for the children, which is why it is a std::function captured by
  // reference.
  std::function<void(eng::Node*)> walk = [&](eng::Node* n) {
    // Empty and hidden labels draw nothing, so there is no contrast to measure for them.
    if (auto* l = dynamic_cast<eng::Label*>(n); l && !l->String().empty() && l->IsVisibleInTree())
      labels.push_back(l);
    for (eng::Node* c : n->Children()) walk(c);
  };
  walk(root);
  // With no labels the loop below would pass without checking anything.
  ASSERT_FALSE(labels.empty()) << where;
  for (eng::Label* l : labels)
    EXPECT_GE(drawn::TextContrast(h, l), 4.5) << where << ": \"" << l->String() << "\"";
}

TEST_F(PrivateRoom, RowAndPopupTextsReadOnWhatIsBehindThem) {
  OpenWindow();
  SendList({TableRow(0, "a1", false), TableRow(11, kMahjongHallGb, true, 100, 3)});
  harness_->Step();
  ExpectTextsRead(*harness_, List()->cellAtRow(0), "row");
  ExpectTextsRead(*harness_, List()->cellAtRow(1), "locked row");
  TapRow(1);
  auto* prompt = OpenPopup<EnterPassLayer>();
  ASSERT_NE(prompt, nullptr);
  // A frame has to be drawn before the pixels behind the new popup's texts can be measured.
  harness_->Step();
  ExpectTextsRead(*harness_, prompt, "password, empty");
  prompt->GetPasswordBox()->SetText("secret");
  harness_->Step();
  ExpectTextsRead(*harness_, prompt, "password, typed");
  // The prompt has to go first, because an open popup keeps taps from the create button.
  harness_->PressBack();
  harness_->Step();
  harness_->TapDesign({820, 640 - 160});
  auto* create = OpenPopup<PopCreateLayer>();
  ASSERT_NE(create, nullptr);
  harness_->Step();
  ExpectTextsRead(*harness_, create, "create, empty");
  create->GetNameBox()->SetText("好运来");
  create->GetPasswordBox()->SetText("pw1");
  harness_->Step();
  ExpectTextsRead(*harness_, create, "create, typed");
  Screenshot("private_tables_create_typed_960x640.png");
}

// The back key in the private-table window and in a match room does what their return button
// does (back to the lobby, nothing sent); in an ordinary room it does nothing.
TEST_F(PrivateRoom, RoomBackKeyDoesWhatTheReturnButtonDoes) {
  struct Case {
    const char* name;
    std::uint16_t port;
    std::uint16_t genre;
    bool window;
    bool leaves;
  } cases[] = {
      {"private-table window", PRIVATE_TABLE_ROOM_PORT, ROOM_GENRE_NORMAL, true, true},
      {"match room", 0, ROOM_GENRE_MATCH, false, true},
      {"ordinary room", 0, ROOM_GENRE_NORMAL, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fatal failure inside a helper only leaves that helper; this wrapper makes it end the test
    // too.
    ASSERT_NO_FATAL_FAILURE(Configure(960, 640, c.port));
    if (c.window) {
      ASSERT_NO_FATAL_FAILURE(OpenWindow());
    } else {
      ASSERT_NO_FATAL_FAILURE(EnterRoom(c.genre));
    }
    ASSERT_TRUE(RoomOnTop());
    harness_->PressBack();
    harness_->Step(2);
    EXPECT_EQ(RoomOnTop(), !c.leaves);
    EXPECT_TRUE(Silent());
  }
}

class PrivateRoomWide : public PrivateRoom {
 protected:
  // Configures the wide size directly, in place of the inherited SetUp, and keeps the port that
  // opens the private-table window.
  void SetUp() override { Configure(1280, 720, PRIVATE_TABLE_ROOM_PORT); }
};

TEST_F(PrivateRoomWide, TheWindowFillsAWideWindowAndItsButtonsWork) {
  OpenWindow();
  SendList({TableRow(0, "a1", false), TableRow(11, kMahjongHallGb, true, 100, 3)});
  harness_->Step();
  Screenshot("private_tables_1280x720.png");
  // Design points land on the scaled window's buttons.
  harness_->TapDesign({820, 640 - 160});
  ASSERT_NE(OpenPopup<PopCreateLayer>(), nullptr);
  Screenshot("private_tables_create_1280x720.png");
  // Closes the create popup so that the tap on the row is not taken by it.
  harness_->PressBack();
  harness_->Step();
  TapRow(1);
  ASSERT_NE(OpenPopup<EnterPassLayer>(), nullptr);
  Screenshot("private_tables_password_1280x720.png");
}

}  // namespace
}  // namespace privtest
