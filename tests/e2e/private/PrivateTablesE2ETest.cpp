// End to end against the local platform server's private-table room (port 4134): a table
// created with a password and entered, through the client's window and popups, beside a
// second player speaking the protocol directly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "Classes/net/MD5Encrypt.h"
#include "Classes/room/CGameRoomScene.h"
#include "Classes/room/ListViewGameTableLayer.h"
#include "Classes/room/PrivateRoomLayer.h"
#include "Classes/room/PrivateTableList.h"
#include "Classes/room/PrivateTablePopups.h"
#include "Classes/room/PrivateTables.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "Classes/shell/ListItem.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/testing/Harness.h"
#include "engine/ui/TextBox.h"
#include "tests/common/GlobalUnitsReset.h"
#include "tests/common/GuestLogon.h"
#include "tests/common/LocalServer.h"
#include "tests/room/RoomTestPeer.h"
#include "tests/room/RoomTestViewLayer.h"
#include "tests/server/TestClient.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kName = "好运来";
const std::string kNameGb = "\xBA\xC3\xD4\xCB\xC0\xB4";  // 好运来 in GB2312
const std::string kPassword = "secret";

// A second player, speaking the protocol directly.
struct OtherPlayer {
  // Two connections, used in order: LogOn takes the user id and token from login and presents them
  // on room. After that the tests talk only through room.
  mjtest::TestClient login, room;
  std::uint32_t user_id = 0;
  std::string token;

  // Stops with false at the first step that fails, so a true result means both connections have
  // been answered with a 1/102 message.
  bool LogOn(const std::string& address, const std::string& serial) {
    if (!login.Connect(address, 9005)) return false;
    // 32 hex digits of the MD5 and the closing null.
    char digest[33];
    CMD5Encrypt::EncryptData(serial.c_str(), digest);
    if (!login.Send(1, 20, mjtest::GuestLogon(digest, serial))) return false;
    std::optional<mjtest::Packet> first = login.WaitFor(1, 100);
    // The fixed part is 324 bytes long. This check keeps the read of the user id at offset 8 in
    // bounds and gives the walk below a valid start.
    if (!first || first->payload.size() < 324) return false;
    user_id = first->U32(8);
    // Tagged items follow the fixed part: two bytes of size, two of type, then size bytes of data.
    // An item of 33 bytes at 324 puts the next one at 324 + 4 + 33 = 361. Each pass moves on by at
    // least 4, so an item of size 0 can't stall the loop.
    for (std::size_t at = 324; at + 4 <= first->payload.size();) {
      const std::uint16_t size = first->U16(at), type = first->U16(at + 2);
      if (type == DTP_SERVER_PASSWORD) token = first->Text(at + 4, size);
      at += 4 + size;
    }
    if (!login.WaitFor(1, 102)) return false;
    if (!room.Connect(address, 4134)) return false;
    return room.Send(1, 2, mjtest::RoomLogon(user_id, token)) && room.WaitFor(1, 102);
  }
  // The table this player sits at, from its own status messages.
  std::optional<std::uint16_t> WaitSeated() {
    // Status messages about other players, or about this one while it has no table (0xFFFF), are
    // read and dropped. The loop gives up when WaitFor returns nothing.
    while (std::optional<mjtest::Packet> p = room.WaitFor(2, 101)) {
      if (p->U32(0) == user_id && p->U16(4) != 0xFFFF) return p->U16(4);
    }
    return std::nullopt;
  }
};

class PrivateTablesEndToEnd : public ::testing::Test {
 protected:
  // The order counts: the server has to be up before the logon runs, and the logon has to be done
  // before RoomOnPort is asked for the room.
  void SetUp() override {
    mjserver::ServerOptions options = mjtest::LocalServerOptions();
    // Ten minutes, against the 30 seconds StepUntil waits by default.
    options.computer_wait_ms = 600000;  // no computer players fill the tables meanwhile
    options.computer_think_ms = 0;
    address_ = options.address;
    std::string error;
    ASSERT_TRUE(server_.Start(options, "mj-privtab-e2e", &error)) << error;
    harness_ = std::make_unique<eng::testing::Harness>();

    g_GlobalUnits.server_list.InitServerListManager();
    mjtest::GuestClientLogon logon;
    const std::string serial = "privtab-e2e-serial-B";
    char digest[33];
    CMD5Encrypt::EncryptData(serial.c_str(), digest);
    ASSERT_TRUE(logon.Run(roomtest::Addr(address_), mjtest::GuestLogon(digest, serial)));
    g_GlobalUnits.current_server = mjtest::RoomOnPort(4134);
    ASSERT_NE(g_GlobalUnits.current_server, nullptr);
    lobby_ = eng::Scene::Create();
    harness_->Run(lobby_);
  }
  // The room reference goes while the harness still exists, so a node it keeps alive is not
  // destroyed after the engine. The server stops last, once the client side is gone.
  void TearDown() override {
    room_ref_.reset();
    harness_.reset();
    privtab::ClearList();
    mjtest::ResetGlobalUnits();
    server_.Stop();
  }

  // The condition is tested before the clock, so one that already holds returns true without
  // stepping a frame. The short sleep lets real time pass for the server between frames.
  bool StepUntil(const std::function<bool()>& cond, int seconds = 30) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
      if (Clock::now() > end) return false;
      harness_->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Pushes the room as the lobby does and waits for the window with a loaded list.
  void PushRoomAndWaitForTheList() {
    // The factory puts the test's view layer in place of the real table view.
    eng::Scene* scene = CGameRoomScene::scene(CGameRoomScene::ViewFactory<roomtest::ViewLayer>());
    ASSERT_NE(scene, nullptr);
    room_ = static_cast<CGameRoomScene*>(scene->Children().front());
    // Keeps room_ valid after its scene is popped. A second push replaces both the pointer and the
    // reference.
    room_ref_ = eng::Ref<eng::Node>(room_);
    harness_->GetDirector().PushScene(scene);
    ASSERT_TRUE(
        StepUntil([&] { return Window() != nullptr && Window()->GetListLayer() != nullptr; }));
    harness_->Step();
  }
  // Looked up afresh on each call, because the window goes away once the player is seated. The
  // tests take null as the sign of that.
  PrivateRoomLayer* Window() const {
    return dynamic_cast<PrivateRoomLayer*>(room_->GetChildByTag(ROOM_TAG_PRIVATE_TABLES));
  }
  // The list holds GB2312 names, so each is converted before the comparison. The index doubles as
  // the row number in the list view; the first match wins, and -1 means no such table.
  int RowNamed(const std::string& utf8) const {
    const auto& list = privtab::List();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (a2u(list[i]->table_name) == utf8) return static_cast<int>(i);
    return -1;
  }
  // One fixed design point serves both the password prompt and the create popup.
  void TapOk() { harness_->TapDesign({480, 240}); }
  bool RoomOnTop() const { return harness_->GetDirector().RunningScene() != lobby_; }

  std::string address_;
  mjtest::LocalServer server_;
  std::unique_ptr<eng::testing::Harness> harness_;
  eng::Scene* lobby_ = nullptr;
  CGameRoomScene* room_ = nullptr;
  eng::Ref<eng::Node> room_ref_;
};

// The owner never uses the client, so the window has to learn of the table from the server alone.
// The refused attempt ends the first room scene, which is why the second one pushes a new room and
// finds the row and prompt again.
TEST_F(PrivateTablesEndToEnd, ALockedTableIsEnteredWithItsPasswordAfterAWrongOne) {
  OtherPlayer owner;
  ASSERT_TRUE(owner.LogOn(address_, "privtab-e2e-serial-A"));
  // The request is 66 bytes: a flag of 1 at byte 0 to create, the name from byte 1 and the
  // password from byte 33. The nine UTF-8 bytes of the name fill 1 to 9 and "secret" fills 33 to
  // 38; the zeros left over end both strings.
  std::vector<std::uint8_t> create(66, 0);
  create[0] = 1;
  std::copy(kName.begin(), kName.end(), create.begin() + 1);  // typed: UTF-8
  std::copy(kPassword.begin(), kPassword.end(), create.begin() + 33);
  ASSERT_TRUE(owner.room.Send(2, 7, create));
  const std::optional<std::uint16_t> table = owner.WaitSeated();
  ASSERT_TRUE(table);

  ASSERT_NO_FATAL_FAILURE(PushRoomAndWaitForTheList());
  // The name went up as UTF-8 and comes back in GB2312: listed, converted, locked.
  const int row = RowNamed(kName);
  // Fatal, because a row of -1 would index outside the list in the lines below.
  ASSERT_GE(row, 0);
  EXPECT_EQ(std::string(privtab::List()[row]->table_name), kNameGb);
  EXPECT_NE(privtab::List()[row]->has_password, 0);
  EXPECT_EQ(privtab::List()[row]->table_id, *table);

  ListView* list = Window()->GetListLayer()->GetListView();
  harness_->TapNode(list->cellAtRow(row));
  auto* prompt = dynamic_cast<EnterPassLayer*>(Window()->GetPopup());
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->GetNameLabel()->String(), kName);
  ASSERT_TRUE(harness_->TypeInto(prompt->GetPasswordBox(), "wrong"));
  harness_->Step();
  TapOk();
  // A refused seat takes the player back to the lobby with the server's reason.
  ASSERT_TRUE(StepUntil([&] { return !RoomOnTop(); }));
  ASSERT_FALSE(harness_->MessageBoxes().empty());
  EXPECT_EQ(harness_->MessageBoxes().back().text, "房间密码错误!");
  harness_->DismissMessageBox();

  ASSERT_NO_FATAL_FAILURE(PushRoomAndWaitForTheList());
  const int again = RowNamed(kName);
  ASSERT_GE(again, 0);
  harness_->TapNode(Window()->GetListLayer()->GetListView()->cellAtRow(again));
  prompt = dynamic_cast<EnterPassLayer*>(Window()->GetPopup());
  ASSERT_NE(prompt, nullptr);
  ASSERT_TRUE(harness_->TypeInto(prompt->GetPasswordBox(), kPassword));
  harness_->Step();
  TapOk();
  // The view and the own user may both be null until the seat is granted, so they are tested
  // before table_id is read.
  ASSERT_TRUE(StepUntil([&] {
    return room_->GetGameViewNode() != nullptr && room_->GetOwnUser() != nullptr &&
           room_->GetOwnUser()->table_id == *table;
  }));
  EXPECT_EQ(Window(), nullptr);  // seated: the window is gone
}

TEST_F(PrivateTablesEndToEnd, ATableCreatedWithAPasswordSeatsItsOwnerAndIsListedLocked) {
  ASSERT_NO_FATAL_FAILURE(PushRoomAndWaitForTheList());
  harness_->TapDesign({820, 640 - 160});
  auto* create = dynamic_cast<PopCreateLayer*>(Window()->GetPopup());
  ASSERT_NE(create, nullptr);
  ASSERT_TRUE(harness_->TypeInto(create->GetNameBox(), kName));
  ASSERT_TRUE(harness_->TypeInto(create->GetPasswordBox(), kPassword));
  harness_->Step();
  TapOk();
  // The server picks the table, so any id other than 0xFFFF counts as seated.
  ASSERT_TRUE(StepUntil([&] {
    return room_->GetGameViewNode() != nullptr && room_->GetOwnUser() != nullptr &&
           room_->GetOwnUser()->table_id != 0xFFFF;
  }));
  EXPECT_EQ(Window(), nullptr);
  const std::uint16_t table = room_->GetOwnUser()->table_id;

  // Another player sees it locked, under its GB2312 name, and needs the password.
  OtherPlayer guest;
  ASSERT_TRUE(guest.LogOn(address_, "privtab-e2e-serial-C"));
  // The same 2/7 request with its first byte 0 creates nothing and is answered with the list.
  ASSERT_TRUE(guest.room.Send(2, 7, std::vector<std::uint8_t>(66, 0)));
  bool listed = false;
  // One 2/308 message comes per table: lock flag at byte 1, table id at 4, name in 32 bytes from
  // 16. A first byte other than 0 ends the list.
  while (std::optional<mjtest::Packet> p = guest.room.WaitFor(2, 308)) {
    if (p->U8(0) != 0) break;
    if (p->U32(4) == table) {
      listed = true;
      EXPECT_EQ(p->Text(16, 32), kNameGb);
      EXPECT_EQ(p->U8(1), 1);
    }
  }
  // Without this flag, a list that left the table out would pass, as the checks inside the loop
  // would never run.
  EXPECT_TRUE(listed);
  // Chair 0xFFFF leaves the choice of chair to the server. The refusal doesn't end the connection:
  // the second request goes out on the same one.
  ASSERT_TRUE(guest.room.Send(2, 1, mjtest::SeatRequest(table, 0xFFFF, "wrong")));
  std::optional<mjtest::Packet> refused = guest.room.WaitFor(2, 103);
  ASSERT_TRUE(refused);
  ASSERT_TRUE(guest.room.Send(2, 1, mjtest::SeatRequest(table, 0xFFFF, kPassword)));
  const std::optional<std::uint16_t> seated = guest.WaitSeated();
  ASSERT_TRUE(seated);
  EXPECT_EQ(*seated, table);
}

}  // namespace
