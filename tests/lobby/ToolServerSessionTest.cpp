// The tool-server session against a scripted tool server: rank rows and their end record,
// late replies, wrong sizes, bank results, name checks, account changes with the stored
// settings, one connection per request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "Classes/lobby/BankLayer.h"
#include "Classes/lobby/GameRankLayer.h"
#include "Classes/lobby/ListViewGameRankLayer.h"
#include "Classes/lobby/ModifyLayer.h"
#include "Classes/lobby/ModifyUserInfoLayer.h"
#include "Classes/net/MD5Encrypt.h"
#include "Classes/net/TextField.h"
#include "Classes/shell/CGlobalSettings.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Log.h"
#include "tests/lobby/LobbyFixture.h"

namespace tooltest {
namespace {

using ToolSession = LobbyFixture;

// Opening the dialog sends the query. The rows then gather in g_GlobalUnits.rank_list, and the end
// record both makes the dialog build its list and ends the exchange.
TEST_F(ToolSession, RankRowsThenTheEndRecordFillTheOpenDialog) {
  GameRankLayer* rank = AccountServices::menuGamePhb(lobby_);
  ASSERT_NE(rank, nullptr);
  auto query = NextRequest();
  ASSERT_TRUE(query);
  EXPECT_EQ(query->main, 4);
  EXPECT_EQ(query->sub, 163);
  // Two 32-bit words: the first is 17 here, the second the user's own id.
  ASSERT_EQ(query->payload.size(), 8u);
  EXPECT_EQ(Get32(query->payload, 0), 17u);
  EXPECT_EQ(Get32(query->payload, 4), kMe);

  peer_.Send(4, 164, RankRow(1, 300, u2a("甲")));
  peer_.Send(4, 164, RankRow(2, 200, u2a("乙")));
  peer_.Send(4, 164, RankRow(3, 100, u2a("丙")));
  // Waiting for the third row makes the null check below mean something: the rows have been
  // handled by then, not merely sent.
  ASSERT_TRUE(PumpUntil([] { return g_GlobalUnits.rank_list.size() == 3; }));
  EXPECT_EQ(rank->listLayer(), nullptr);  // nothing drawn before the end record
  // The end record carries the player's own rank, so the 5 sent here is the "5" expected on the
  // label.
  peer_.Send(4, 164, RankEnd(5));
  ASSERT_TRUE(PumpUntil([&] { return rank->listLayer() != nullptr; }));
  EXPECT_EQ(g_GlobalUnits.rank_list[0]->item_id, 1u);
  EXPECT_EQ(TextFieldUtf8(g_GlobalUnits.rank_list[1]->nickname), "乙");
  EXPECT_EQ(g_GlobalUnits.rank_list[2]->score, 100);
  EXPECT_EQ(rank->ownRankLabel()->String(), "5");
  EXPECT_TRUE(rank->ownRankLabel()->IsVisible());
  EXPECT_FALSE(rank->beyondMark()->IsVisible());
  Settle();
  EXPECT_EQ(rank->listLayer()->list()->totalRows(), 3);
  EXPECT_TRUE(peer_.ClientClosed());
  EXPECT_FALSE(session_->IsPolling());
}

TEST_F(ToolSession, AnEndRecordAfterTheDialogClosedOnlyClosesTheConnection) {
  GameRankLayer* rank = AccountServices::menuGamePhb(lobby_);
  ASSERT_TRUE(NextRequest());
  peer_.Send(4, 164, RankRow(1, 300, "a"));
  peer_.Send(4, 164, RankRow(2, 200, "b"));
  ASSERT_TRUE(PumpUntil([] { return g_GlobalUnits.rank_list.size() == 2; }));
  // The dialog is closed and a frame run before the end record goes out, so the record meets a
  // lobby without a rank dialog.
  rank->cancelMenuItemCallback(nullptr);
  h_.Step();
  peer_.Send(4, 164, RankEnd(1));
  ASSERT_TRUE(PumpUntil([&] { return !session_->IsPolling(); }));
  EXPECT_TRUE(peer_.ClientClosed());
  Settle();
  EXPECT_EQ(lobby_->GetChildByTag(kTagRankDialog), nullptr);
  // The count stays at two: a late end record neither clears the stored rows nor is stored as a
  // row itself.
  EXPECT_EQ(g_GlobalUnits.rank_list.size(), 2u);
  EXPECT_EQ(Boxes(), 0u);
  // The next query empties the stored rows first.
  AccountServices::SendRequestRank(lobby_);
  // Checked with no frame run and no reply sent, so it is the sending of the request that empties
  // the list, not the answer to it.
  EXPECT_TRUE(g_GlobalUnits.rank_list.empty());
}

// Found by the tool-server fuzz target: rows left in the global state leaked at exit.
TEST_F(ToolSession, TheStoredRankRowsGoWithTheLobbysSession) {
  AccountServices::menuGamePhb(lobby_);
  ASSERT_TRUE(NextRequest());
  peer_.Send(4, 164, RankRow(1, 300, "a"));
  peer_.Send(4, 164, RankRow(2, 200, "b"));
  ASSERT_TRUE(PumpUntil([] { return g_GlobalUnits.rank_list.size() == 2; }));
  // No end record was sent, so the two rows are still stored when the session node leaves the
  // lobby. Its removal has to empty the list.
  lobby_->RemoveChildByTag(CToolServerSession::kTag);
  Settle();
  EXPECT_TRUE(g_GlobalUnits.rank_list.empty());
}

TEST_F(ToolSession, RankRowsOf47BytesAreIgnoredAndOf60AreReadTo48) {
  AccountServices::menuGamePhb(lobby_);
  ASSERT_TRUE(NextRequest());
  // The short row goes first on purpose. Once the second row is stored the first has already been
  // handled, so a count of one proves that it was dropped and not just late.
  peer_.Send(4, 164, RankRow(1, 10, "short", 47));
  peer_.Send(4, 164, RankRow(2, 20, std::string(32, 'L'), 60));
  ASSERT_TRUE(PumpUntil([] { return !g_GlobalUnits.rank_list.empty(); }));
  Settle();
  ASSERT_EQ(g_GlobalUnits.rank_list.size(), 1u);
  EXPECT_EQ(g_GlobalUnits.rank_list[0]->item_id, 2u);
  // A 32-byte nickname with no NUL in its field ends at the field.
  EXPECT_EQ(TextFieldUtf8(g_GlobalUnits.rank_list[0]->nickname), std::string(32, 'L'));
  // Neither row is an end record, so the session goes on waiting on the same connection.
  EXPECT_TRUE(session_->IsPolling());
}

TEST_F(ToolSession, CheckAndChangeRepliesOfTheWrongSizeLeaveTheSessionOpen) {
  ModifyLayer* modify = AccountServices::menuUserInfoModify(lobby_);
  ASSERT_NE(modify, nullptr);
  modify->nameBox()->SetText("newname1");
  modify->RequestCheckAccounts(nullptr);
  auto check = NextRequest();
  ASSERT_TRUE(check);
  EXPECT_EQ(check->sub, 174);
  // One byte for the form flag, then the name from byte 1 on, which leaves 32 bytes for it. The
  // string comparison below reads up to the first NUL, so it also relies on the rest of the field
  // being padded.
  ASSERT_EQ(check->payload.size(), 33u);
  EXPECT_NE(check->payload[0], 0);  // the account form
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&check->payload[1])), "newname1");

  // The last arguments, 137 and 199, replace the builders' own sizes. The contents would otherwise
  // be acceptable, the second even reporting a successful change to "newname1", so size is what
  // makes the client pass them over.
  peer_.Send(4, 175, CheckResult(u2a("可以使用"), 137));
  peer_.Send(4, 177, ModifyResult(1, 1, "newname1", std::string(32, 'c'), 1, "", 199));
  EXPECT_TRUE(peer_.StaysOpen(300));
  Settle();
  EXPECT_TRUE(session_->IsPolling());
  EXPECT_EQ(Boxes(), 0u);
  // Still the old account, although the ignored change reply named a new one.
  EXPECT_STREQ(g_GlobalUnits.account, "guest1234");
  EXPECT_EQ(lobby_->GetChildByTag(kTagModifyDialog), modify);

  // The same kind of reply at its normal size is answered on the same connection, so the two
  // ignored packets did not put the stream out of step. A handled name check then closes the
  // connection.
  peer_.Send(4, 175, CheckResult(u2a("该帐号可以使用")));
  ASSERT_TRUE(PumpUntil([&] { return Boxes() == 1; }));
  EXPECT_EQ(h_.MessageBoxes().back().title, "提示");
  EXPECT_EQ(LastBox(), "该帐号可以使用");
  EXPECT_TRUE(peer_.ClientClosed());
}

// Each case deposits 100 and gets a reply with the balances 900 and 150; only the result code, the
// user id and the text differ. The new balances are stored when the code is 0 and the id is the
// player's own. The dialog closes in all four cases, failures included.
TEST_F(ToolSession, BankResults) {
  struct Case {
    const char* what;
    int32_t code;
    uint32_t user;
    std::string message;  // UTF-8
    bool balances_stored;
    std::string box;  // empty: none
  };
  // With code 0 and no text from the server the client shows its own success text, even when the
  // id is another user's and the balances stay at 1000 and 50. A failure with no text shows no box
  // at all.
  const Case cases[] = {
      {"success", 0, kMe, "", true, "操作成功!"},
      {"success for another user", 0, kMe + 1, "", false, "操作成功!"},
      {"failure with a text", 5, kMe, "密码错误", false, "密码错误"},
      {"failure without a text", 5, kMe, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each case, because the success case leaves 900 and 150 behind.
    g_GlobalUnits.gold = 1000;
    g_GlobalUnits.bank_deposit = 50;
    const size_t boxes = Boxes();
    BankLayer* bank = AccountServices::menuBank(lobby_);
    ASSERT_NE(bank, nullptr);
    bank->CallBackButtonIn(nullptr);
    bank->amountBox()->SetText("100");
    bank->CallBackButtonOK(nullptr);
    auto request = NextRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->sub, 165);
    // Read just before the reply, so that redraws made while opening the bank and sending the
    // request do not count.
    const int draws = draws_;
    peer_.Send(4, 166, BankResult(c.code, c.user, 900, 150, u2a(c.message.c_str())));
    ASSERT_TRUE(PumpUntil([&] { return lobby_->GetChildByTag(kTagBankDialog) == nullptr; }));
    Settle(5);
    EXPECT_EQ(g_GlobalUnits.gold, c.balances_stored ? 900 : 1000);
    EXPECT_EQ(g_GlobalUnits.bank_deposit, c.balances_stored ? 150 : 50);
    EXPECT_EQ(draws_, draws);  // the panel changes only at its next redraw
    if (c.box.empty()) {
      EXPECT_EQ(Boxes(), boxes);
    } else {
      ASSERT_EQ(Boxes(), boxes + 1);
      EXPECT_EQ(LastBox(), c.box);
    }
    // The bank leaves its connection open and polled.
    EXPECT_TRUE(peer_.StaysOpen(100));
    // The next turn starts with this connection still open, and its request then arrives on a new
    // one.
    EXPECT_TRUE(session_->IsPolling());
    while (h_.DismissMessageBox()) h_.Step();
  }
}

// The open bank connection is polled every frame; even debug logging writes no line per poll.
TEST_F(ToolSession, TheOpenConnectionsPollLogsNothingPerFrame) {
  BankLayer* bank = AccountServices::menuBank(lobby_);
  ASSERT_NE(bank, nullptr);
  bank->CallBackButtonIn(nullptr);
  bank->amountBox()->SetText("100");
  bank->CallBackButtonOK(nullptr);
  // The request is left unanswered, which keeps the connection open and polled through the 60
  // frames below.
  ASSERT_TRUE(NextRequest());
  // Without this the test could pass for the wrong reason: a session that does not poll logs
  // nothing either.
  ASSERT_TRUE(session_->IsPolling());
  int lines = 0;
  eng::SetMinLogLevel(eng::LogLevel::Debug);
  eng::SetLogSink([&lines](eng::LogLevel, std::string_view) { ++lines; });
  h_.Step(60);
  // The sink holds a reference to the local counter, so it has to be taken out before the function
  // returns. The level is put back too, since both settings outlive the test.
  eng::SetLogSink({});
  eng::SetMinLogLevel(eng::LogLevel::Info);
  EXPECT_TRUE(session_->IsPolling());
  EXPECT_EQ(lines, 0);
}

TEST_F(ToolSession, TwoRequestsInARowUseTwoConnections) {
  BankLayer* bank = AccountServices::menuBank(lobby_);
  bank->CallBackButtonIn(nullptr);
  bank->amountBox()->SetText("10");
  bank->CallBackButtonOK(nullptr);
  auto first = NextRequest();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sub, 165);
  // Sent while the bank request is still unanswered on its open connection, so the session has to
  // give up that connection for the new one.
  AccountServices::menuGamePhb(lobby_);
  auto second = NextRequest();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->sub, 163);
  // Taking the second connection moved the first into the peer's previous slot, where the client's
  // close shows as the end of the stream.
  EXPECT_TRUE(peer_.PreviousClosedByClient());
  // A late bank reply on the first connection cannot arrive; the second one still works.
  peer_.Send(4, 164, RankEnd(3));
  ASSERT_TRUE(PumpUntil([&] { return !session_->IsPolling(); }));
  EXPECT_TRUE(peer_.ClientClosed());
}

TEST_F(ToolSession, NicknameChangeRedrawsAndLeavesTheSettingsAlone) {
  ModifyUserInfoLayer* modify = AccountServices::ShowModifyUserInfoLayer(lobby_);
  ASSERT_NE(modify, nullptr);
  modify->nameBox()->SetText("大明白");
  modify->passwordBox()->SetText("abcdef1");
  modify->RequestRegister(nullptr);
  auto request = NextRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->sub, 176);
  // As checked below: the form flag at 0, the user id at 4, the name at 8, the password digest at
  // 40 and a 32-bit value at 76, which ends the record at 80.
  ASSERT_EQ(request->payload.size(), 80u);
  // Zero marks the nickname form; the account form sends a non-zero byte here.
  EXPECT_EQ(request->payload[0], 0);
  EXPECT_EQ(Get32(request->payload, 4), kMe);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&request->payload[8])), u2a("大明白"));
  // Room for 32 characters and the NUL. The request carries this digest and not the password as
  // typed.
  char digest[33];
  CMD5Encrypt::EncryptData("abcdef1", digest);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&request->payload[40])), digest);
  EXPECT_EQ(Get32(request->payload, 76), 1u);

  // The gender field is sent as 0x0202, which is 514 as a whole, yet 2 is stored: a single byte of
  // it is used.
  peer_.Send(4, 177, ModifyResult(0, 1, u2a("大明白"), std::string(32, 'd'), 0x0202, u2a("修改成功")));
  ASSERT_TRUE(PumpUntil([&] { return Boxes() == 1; }));
  EXPECT_EQ(TextFieldUtf8(g_GlobalUnits.nickname), "大明白");
  // The stored password is the text the server returned, not the digest that was sent.
  EXPECT_EQ(std::string(g_GlobalUnits.server_password), std::string(32, 'd'));
  EXPECT_EQ(g_GlobalUnits.gender, 2);
  EXPECT_EQ(draws_, 1);
  EXPECT_EQ(lobby_->GetChildByTag(kTagModifyDialog), nullptr);
  EXPECT_EQ(LastBox(), "修改成功");
  CGlobalSettings& settings = CGlobalSettings::Shared();
  // A reply in the nickname form touches no logon settings; the account form, tested next, does.
  EXPECT_FALSE(settings.RememberAccount());
  EXPECT_FALSE(settings.Store().Has("user"));
  EXPECT_TRUE(peer_.ClientClosed());
}

TEST_F(ToolSession, AccountChangeWithTheDialogOpenStoresTheLogonChoices) {
  ModifyLayer* modify = AccountServices::menuUserInfoModify(lobby_);
  ASSERT_NE(modify, nullptr);
  modify->nameBox()->SetText("player77");
  modify->passwordBox()->SetText("pass7777");
  modify->RequestRegister(nullptr);
  auto request = NextRequest();
  ASSERT_TRUE(request);
  EXPECT_NE(request->payload[0], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&request->payload[8])), "player77");

  peer_.Send(4, 177, ModifyResult(1, 1, "player77", std::string(32, 'e'), 1, u2a("帐号修改成功")));
  ASSERT_TRUE(PumpUntil([&] { return Boxes() == 1; }));
  EXPECT_STREQ(g_GlobalUnits.account, "player77");
  EXPECT_EQ(lobby_->GetChildByTag(kTagModifyDialog), nullptr);
  EXPECT_EQ(LastBox(), "帐号修改成功");
  EXPECT_EQ(draws_, 1);
  CGlobalSettings& settings = CGlobalSettings::Shared();
  EXPECT_TRUE(settings.RememberAccount());
  EXPECT_TRUE(settings.RememberPassword());
  // The remembered password is the one typed into the dialog; the reply holds just the row of 'e'
  // characters. This is why the dialog being open matters, as the late reply test shows from the
  // other side.
  EXPECT_EQ(settings.RememberedPassword(), "pass7777");
  EXPECT_EQ(settings.User(), "player77");
  // Written out, and never in the clear.
  eng::Settings reread;
  // A second settings object reads the file, so the checks below see what reached the disk and not
  // the shared object's memory.
  ASSERT_TRUE(reread.Open(h_.TempDir() + "/settings.json"));
  EXPECT_EQ(reread.GetString("user"), "player77");
  EXPECT_EQ(reread.GetString("RC").find("pass7777"), std::string::npos);
}

TEST_F(ToolSession, AFailedChangeShowsTheTextAndKeepsTheDialog) {
  ModifyLayer* modify = AccountServices::menuUserInfoModify(lobby_);
  modify->nameBox()->SetText("player77");
  modify->passwordBox()->SetText("pass7777");
  modify->RequestRegister(nullptr);
  ASSERT_TRUE(NextRequest());
  // The second argument, 0, reports failure. The empty name and password that come with it must
  // not replace the stored ones, and the dialog stays so that the player can try another name.
  peer_.Send(4, 177, ModifyResult(1, 0, "", "", 0, u2a("该帐号已被使用!")));
  ASSERT_TRUE(PumpUntil([&] { return Boxes() == 1; }));
  EXPECT_EQ(LastBox(), "该帐号已被使用!");
  EXPECT_EQ(lobby_->GetChildByTag(kTagModifyDialog), modify);
  EXPECT_STREQ(g_GlobalUnits.account, "guest1234");
  EXPECT_EQ(draws_, 0);
  EXPECT_FALSE(CGlobalSettings::Shared().RememberAccount());
}

TEST_F(ToolSession, ConnectFailureShowsTheErrorNumberAndSendsNothing) {
  CToolServerSession::SetHost(mjtest::UniqueLoopback());  // nothing listens there
  BankLayer* bank = AccountServices::menuBank(lobby_);
  bank->CallBackButtonIn(nullptr);
  bank->amountBox()->SetText("10");
  bank->CallBackButtonOK(nullptr);
  // No frame is run before this check: the connection attempt fails, and the box appears, within
  // the button callback itself.
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(LastBox().rfind("网络错误号:", 0), 0u);
  EXPECT_EQ(LastBox(), "网络错误号:111");  // ECONNREFUSED
  EXPECT_EQ(g_GlobalUnits.tool_socket, nullptr);
  EXPECT_FALSE(session_->IsPolling());
  // The dialog stays open here, whereas a reply from the server, good or bad, closes it.
  EXPECT_EQ(lobby_->GetChildByTag(kTagBankDialog), bank);
}

TEST_F(ToolSession, OtherCommandsAndUnknownSubsChangeNothing) {
  AccountServices::menuGamePhb(lobby_);
  ASSERT_TRUE(NextRequest());
  // In turn: the rank reply's sub under another main command, an unknown sub under the right one,
  // and a bank reply of 271 zero bytes. An end record that was accepted would close the
  // connection, so its staying open shows that the first two were passed over.
  peer_.Send(3, 164, RankEnd(1));
  peer_.Send(4, 999, RankEnd(1));
  peer_.Send(4, 166, Bytes(271, 0));
  EXPECT_TRUE(peer_.StaysOpen(300));
  Settle();
  EXPECT_TRUE(session_->IsPolling());
  EXPECT_EQ(g_GlobalUnits.gold, 12345);
  EXPECT_EQ(Boxes(), 0u);
}

TEST_F(ToolSession, ALateAccountChangeStoresOnlyWhatDoesNotNeedTheDialog) {
  ModifyLayer* modify = AccountServices::menuUserInfoModify(lobby_);
  modify->nameBox()->SetText("player88");
  modify->passwordBox()->SetText("pass8888");
  modify->RequestRegister(nullptr);
  ASSERT_TRUE(NextRequest());
  modify->QuiteMenuItemCallback(nullptr);  // closed before the reply
  h_.Step();
  peer_.Send(4, 177, ModifyResult(1, 1, "player88", std::string(32, 'f'), 2, ""));
  // The empty message brings no box, so the end of polling is what tells that the reply was
  // handled.
  ASSERT_TRUE(PumpUntil([&] { return !session_->IsPolling(); }));
  EXPECT_STREQ(g_GlobalUnits.account, "player88");
  EXPECT_EQ(g_GlobalUnits.gender, 2);
  EXPECT_EQ(draws_, 1);
  EXPECT_EQ(Boxes(), 0u);  // an empty message shows nothing
  CGlobalSettings& settings = CGlobalSettings::Shared();
  EXPECT_TRUE(settings.RememberAccount());
  EXPECT_EQ(settings.User(), "player88");
  // The typed password went away with the dialog, so there is none to remember. The account comes
  // from the reply and is stored all the same.
  EXPECT_FALSE(settings.RememberPassword());
  EXPECT_EQ(settings.RememberedPassword(), "");
}

TEST_F(ToolSession, AServerThatDropsTheBankConnectionLeavesTheNextRequestWorking) {
  BankLayer* bank = AccountServices::menuBank(lobby_);
  bank->CallBackButtonIn(nullptr);
  bank->amountBox()->SetText("5");
  bank->CallBackButtonOK(nullptr);
  ASSERT_TRUE(NextRequest());
  peer_.Send(4, 166, BankResult(0, kMe, 1, 2, ""));
  ASSERT_TRUE(PumpUntil([&] { return Boxes() == 1; }));
  // The bank leaves its connection open on the client's side, so here the server ends it. The
  // frames that follow let the session meet the closed stream before the next request.
  peer_.CloseConnection();
  Settle();
  EXPECT_EQ(g_GlobalUnits.gold, 1);
  AccountServices::menuGamePhb(lobby_);
  auto query = NextRequest();
  ASSERT_TRUE(query);
  EXPECT_EQ(query->sub, 163);
}

}  // namespace
}  // namespace tooltest

namespace {

// F_GETFD fails on a descriptor that is not open. The answer holds only until the number is used
// again, so ask right after the close.
bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

// Runs without the lobby fixture, directly on the global state. The earlier socket pointer is set
// aside first and put back at the end, because the global must not go on pointing at the local
// socket.
TEST(ToolServerCutDown, ClosesAHeldDescriptorAndKeepsTheObject) {
  CGlobalUnits& g = g_GlobalUnits;
  CClientTcpSocket* const earlier = std::exchange(g.tool_socket, nullptr);
  CToolServerSession::CutDownToolServer();  // no socket: nothing happens

  CClientTcpSocket socket;
  g.tool_socket = &socket;
  CToolServerSession::CutDownToolServer();  // no descriptor: nothing happens
  EXPECT_TRUE(socket.isInvlidSocket());

  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // From here on the socket object holds fds[0] and the cut-down closes it, so the test itself
  // closes just the other end.
  socket = fds[0];
  ASSERT_FALSE(socket.isInvlidSocket());
  CToolServerSession::CutDownToolServer();
  EXPECT_TRUE(socket.isInvlidSocket());
  EXPECT_FALSE(IsOpen(fds[0]));
  // The descriptor is closed but the object stays in place, so the pointer must be unchanged.
  EXPECT_EQ(g.tool_socket, &socket);
  close(fds[1]);
  g.tool_socket = earlier;
}

}  // namespace
