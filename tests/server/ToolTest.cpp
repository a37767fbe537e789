// The tool server: rank list, bank, name checks and account changes.
#include "ServerFixture.h"
#include "server/wire/Gb2312.h"

namespace mjtest {
namespace {

using mjserver::Gb;
// Both have the 32-digit form the server accepts. Accounts made by Register answer to kDigest, as
// the withdrawals and the later log-on show; kOtherDigest serves as the wrong password or as the
// new one.
constexpr const char* kDigest = "5f4dcc3b5aa765d61d8327deb882cf99";
constexpr const char* kOtherDigest = "0123456789abcdef0123456789abcdef";

// Mode 0 deposits and 1 withdraws. The amount sits at offset 12 and the digest at 16, in 33 bytes
// so that 32 digits keep their NUL. Deposits leave the digest empty.
std::vector<uint8_t> BankRecord(uint8_t mode, uint32_t user_id, int32_t amount,
                                const std::string& digest = "") {
  std::vector<uint8_t> b(52);
  b[0] = mode;
  Put32(b, 4, user_id);
  Put32(b, 8, 17);
  // The cast keeps the bit pattern, so a negative amount reaches the server as the same 32 bits.
  Put32(b, 12, static_cast<uint32_t>(amount));
  PutText(b, 16, digest, 33);
  return b;
}

// Form 1 changes the account name and form 0 the nickname. The name fills 8 to 39 and the digest
// 40 to 72; three unused bytes then bring the gender to offset 76 and the record to 80 bytes.
std::vector<uint8_t> ModifyRecord(uint8_t form, uint32_t user_id, const std::string& name,
                                  const std::string& digest, uint32_t gender) {
  std::vector<uint8_t> b(80);
  b[0] = form;
  Put32(b, 4, user_id);
  PutText(b, 8, name, 32);
  PutText(b, 40, digest, 33);
  Put32(b, 76, gender);
  return b;
}

// One form byte and a 32-byte name: form 1 asks about an account, form 0 about a nickname.
std::vector<uint8_t> CheckNameRecord(uint8_t form, const std::string& name) {
  std::vector<uint8_t> b(33);
  b[0] = form;
  PutText(b, 1, name, 32);
  return b;
}

class ServerTool : public ServerTest {
 protected:
  void SetUp() override { StartServer(); }

  // One request on a fresh connection; the replies until the server closes
  // (or, for the bank, until its one reply).
  std::vector<Packet> Ask(uint16_t sub, const std::vector<uint8_t>& rec) {
    TestClient c;
    EXPECT_TRUE(c.Connect(Address(), 9002));
    EXPECT_TRUE(c.Send(4, sub, rec));
    std::vector<Packet> got;
    while (auto p = c.Receive(sub == 165 ? 5000 : 10000)) {
      got.push_back(std::move(*p));
      // The bank keeps its connection open, so waiting for a close would only run into the
      // time-out.
      if (sub == 165) break;
    }
    return got;
  }
  // Sends one bank request and checks the frame of its reply: result at 0 (zero means done), user
  // id at 4, gold in hand at 8, bank at 12 and a 256-byte text at 16, which makes 272 bytes.
  Packet Bank(const std::vector<uint8_t>& rec) {
    auto got = Ask(165, rec);
    EXPECT_EQ(got.size(), 1u);
    // An empty Packet reads as 0 everywhere, which would look like success at offset 0; the size
    // check above has already recorded the failure by then.
    if (got.empty()) return {};
    EXPECT_TRUE(got[0].Is(4, 166));
    EXPECT_EQ(got[0].payload.size(), 272u);
    return got[0];
  }
};

TEST_F(ServerTool, RankListSendsRowsThenTheEndRecordWithTheOwnRank) {
  Logon a = Register("Rank0001");
  Logon b = Register("Rank0002");
  // b deposits, so a has more gold in hand and ranks first.
  ASSERT_EQ(Bank(BankRecord(0, b.user_id, 500)).I32(0), 0);
  // The user id at offset 4 decides whose rank the end record carries.
  std::vector<uint8_t> q(8);
  Put32(q, 0, 17);
  Put32(q, 4, b.user_id);
  auto got = Ask(163, q);
  // One row for each of the two accounts, then the end record; all three share one size.
  ASSERT_EQ(got.size(), 3u);
  for (const Packet& p : got) {
    EXPECT_TRUE(p.Is(4, 164));
    EXPECT_EQ(p.payload.size(), 48u);
  }
  EXPECT_EQ(got[0].U8(0), 0);
  EXPECT_EQ(got[0].U32(4), a.user_id);
  EXPECT_EQ(got[0].I32(12), 10000);
  EXPECT_EQ(got[0].Text(16, 32), "Rank0001");
  // b started with 10000 and banked 500. Only gold in hand counts for the list.
  EXPECT_EQ(got[1].I32(12), 9500);
  // A non-zero first byte tells the end record from a row.
  EXPECT_NE(got[2].U8(0), 0);
  EXPECT_EQ(got[2].I32(8), 2) << "own rank in the end record";

  // Someone else's id: no rows, rank 0.
  Put32(q, 4, 4242);
  got = Ask(163, q);
  // Only the end record arrives.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].U8(0), 0);
  EXPECT_EQ(got[0].I32(8), 0);
}

TEST_F(ServerTool, BankMovesCoveredAmountsAndRefusesTheRestWithATextOnAnOpenConnection) {
  Logon u = Register("Banker01");
  Packet ok = Bank(BankRecord(0, u.user_id, 3000));
  EXPECT_EQ(ok.I32(0), 0);
  EXPECT_EQ(ok.U32(4), u.user_id);
  // 10000 - 3000 leaves 7000 in hand. The withdrawal of 1000 below then gives 8000 in hand and
  // 2000 in the bank, the balances the refusal cases are built on.
  EXPECT_EQ(ok.I32(8), 7000);
  EXPECT_EQ(ok.I32(12), 3000);
  ok = Bank(BankRecord(1, u.user_id, 1000, kDigest));
  EXPECT_EQ(ok.I32(0), 0);
  EXPECT_EQ(ok.I32(8), 8000);
  EXPECT_EQ(ok.I32(12), 2000);

  struct Case {
    const char* name;
    std::vector<uint8_t> rec;
    const char* text;
  };
  // 2001 and 8001 are each one more than the balance they draw on. The id one above the user's
  // belongs to nobody who has logged on here, so it is refused as not logged on.
  const Case cases[] = {
      {"withdraw with a wrong password", BankRecord(1, u.user_id, 100, kOtherDigest), "保险箱密码错误!"},
      {"withdraw without password", BankRecord(1, u.user_id, 100), "保险箱密码错误!"},
      {"withdraw more than deposited", BankRecord(1, u.user_id, 2001, kDigest), "保险箱存款不足!"},
      {"deposit more than in hand", BankRecord(0, u.user_id, 8001), "身上的晶豆不足!"},
      {"zero", BankRecord(0, u.user_id, 0), "请输入正确的数额!"},
      {"negative", BankRecord(0, u.user_id, -100), "请输入正确的数额!"},
      {"unknown mode", BankRecord(2, u.user_id, 100), "操作类型错误!"},
      {"another user's id", BankRecord(0, u.user_id + 1, 100), "请先登录!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Packet p = Bank(c.rec);
    EXPECT_NE(p.I32(0), 0);
    EXPECT_EQ(p.Text(16, 256), Gb(c.text));
  }
  // Nothing moved.
  Packet last = Bank(BankRecord(0, u.user_id, 1));
  // Depositing 1 turns 8000 and 2000 into 7999 and 2001, which holds only if every refused request
  // left both balances alone.
  EXPECT_EQ(last.I32(8), 7999);
  EXPECT_EQ(last.I32(12), 2001);

  // The bank leaves its connection open: a second request on it is served.
  TestClient c;
  ASSERT_TRUE(c.Connect(Address(), 9002));
  ASSERT_TRUE(c.Send(4, 165, BankRecord(0, u.user_id, 1)));
  ASSERT_TRUE(c.WaitFor(4, 166));
  ASSERT_TRUE(c.Send(4, 165, BankRecord(0, u.user_id, 1)));
  auto second = c.WaitFor(4, 166);
  ASSERT_TRUE(second);
  // 2001 plus one from each of the two requests on this connection.
  EXPECT_EQ(second->I32(12), 2003);
}

TEST_F(ServerTool, NameChecksAnswerBothFormsIn136Bytes) {
  Register("Named001");
  struct Case {
    uint8_t form;
    std::string name;
    const char* text;
  };
  // "Named001" is refused in both forms because registering took it as account and as nickname.
  // "no" is shorter than the four characters an account needs, and the bytes FF FF are not GB2312
  // text.
  const Case cases[] = {
      {1, "Named001", "该帐号已被使用!"},
      {1, "freeacct", "该帐号可以使用!"},
      {1, "no", "帐号需为4-16个字母数字组成"},
      {0, "Named001", "该昵称已被使用!"},
      {0, Gb("新昵称"), "该昵称可以使用!"},
      {0, "\xFF\xFF", "昵称需为1-15个汉字或2-31个字母数字!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = Ask(174, CheckNameRecord(c.form, c.name));
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0].Is(4, 175));
    // The text starts at offset 5 and has 131 bytes, which ends the record at 136.
    ASSERT_EQ(got[0].payload.size(), 136u);
    EXPECT_EQ(got[0].Text(5, 131), Gb(c.text));
  }
}

TEST_F(ServerTool, AccountChangeRenewsTheRoomPasswordAndTheNewPasswordLogsOn) {
  TestClient g;
  ASSERT_TRUE(g.Connect(Address(), 9005));
  ASSERT_TRUE(g.Send(1, 20, GuestLogon(kDigest, "DEVICE-MODIFY")));
  auto guest = ReadLogon(g);
  ASSERT_TRUE(guest);

  // The guest becomes a named account: the record carries the id from the guest's log-on, a new
  // account name, a new password and gender 2.
  auto got = Ask(176, ModifyRecord(1, guest->user_id, "Completed1", kOtherDigest, 2));
  ASSERT_EQ(got.size(), 1u);
  const Packet& r = got[0];
  ASSERT_TRUE(r.Is(4, 177));
  ASSERT_EQ(r.payload.size(), 200u);
  EXPECT_NE(r.U8(0), 0) << "account form";
  EXPECT_NE(r.U8(1), 0) << "success";
  EXPECT_EQ(r.Text(2, 32), "Completed1");
  // The reply puts the name at 2, the new room password at 34, the gender at 68 and the text at
  // 72, up to byte 200.
  const std::string token = r.Text(34, 33);
  EXPECT_TRUE(mjserver::IsDigestText(token));
  EXPECT_NE(token, guest->token);
  EXPECT_EQ(r.U32(68), 2u);
  EXPECT_EQ(r.Text(72, 128), Gb("修改成功!"));

  // The new room password opens a room; the old one no longer does.
  TestClient room;
  std::vector<Packet> seen;
  // Only the token is replaced in the copy, so entering the room depends on the new password while
  // the user id stays the same.
  Logon renewed = *guest;
  renewed.token = token;
  EXPECT_TRUE(EnterRoom(room, 4130, renewed, &seen));
  TestClient stale;
  ASSERT_TRUE(stale.Connect(Address(), 4130));
  ASSERT_TRUE(stale.Send(1, 2, RoomLogon(guest->user_id, guest->token)));
  auto refused = stale.Receive();
  ASSERT_TRUE(refused);
  // The refusal comes as a packet of its own, not as a bare close.
  EXPECT_TRUE(refused->Is(1, 101));

  // The completed account logs on with its new password and is no longer asked to complete.
  TestClient l;
  ASSERT_TRUE(l.Connect(Address(), 9005));
  ASSERT_TRUE(l.Send(1, 1, AccountLogon("completed1", kOtherDigest)));
  auto first = l.Receive();
  ASSERT_TRUE(first && first->Is(1, 100));
  // The same user id as before: completing a guest changes its row and does not create a second
  // account.
  EXPECT_EQ(first->U32(8), guest->user_id);
  EXPECT_EQ(first->U8(4), 2);

  // Nickname form.
  got = Ask(176, ModifyRecord(0, guest->user_id, Gb("雀神"), kOtherDigest, 1));
  ASSERT_EQ(got.size(), 1u);
  // The first byte repeats the form, here 0 for a nickname, and the second is non-zero on success.
  EXPECT_EQ(got[0].U8(0), 0);
  EXPECT_NE(got[0].U8(1), 0);
  EXPECT_EQ(got[0].Text(2, 32), Gb("雀神"));
}

TEST_F(ServerTool, AccountChangeRefusalsSayWhyAndChangeNothing) {
  Logon a = Register("Change01");
  Register("Change02");
  struct Case {
    const char* name;
    std::vector<uint8_t> rec;
    const char* text;
  };
  // Each record is wrong in one respect only, so the text shows which check refused it. "change02"
  // differs from the registered name in case and still counts as taken.
  const Case cases[] = {
      {"taken account", ModifyRecord(1, a.user_id, "change02", kOtherDigest, 1), "该帐号已被使用!"},
      {"taken nickname", ModifyRecord(0, a.user_id, "Change02", kOtherDigest, 1), "该昵称已被使用!"},
      {"bad account", ModifyRecord(1, a.user_id, "x!", kOtherDigest, 1), "帐号需为4-16个字母数字组成"},
      {"bad digest", ModifyRecord(1, a.user_id, "Change03", "nothex", 1), "密码格式错误!"},
      {"bad gender", ModifyRecord(1, a.user_id, "Change03", kOtherDigest, 3), "性别错误!"},
      {"no session for that id", ModifyRecord(1, a.user_id + 100, "Change03", kOtherDigest, 1), "请先登录!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Ask(176, c.rec);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].payload.size(), 200u);
    EXPECT_EQ(got[0].U8(1), 0);
    EXPECT_EQ(got[0].Text(72, 128), Gb(c.text));
  }
  // The old password still logs on.
  TestClient l;
  ASSERT_TRUE(l.Connect(Address(), 9005));
  // None of the refused records carried kDigest, so a log-on with it shows that no password was
  // overwritten.
  ASSERT_TRUE(l.Send(1, 1, AccountLogon("Change01", kDigest)));
  EXPECT_TRUE(ReadLogon(l));
}

TEST_F(ServerTool, ShortRecordsAndOtherMainCommandsCloseTheConnection) {
  // The first four sizes are one byte short of their records of 52, 80, 8 and 33 bytes. The last
  // entry sends a log-on command, main 1, which this port does not serve.
  for (auto [main, sub, size] : {std::tuple<uint16_t, uint16_t, size_t>{4, 165, 51}, {4, 176, 79},
                                 {4, 163, 7}, {4, 174, 32}, {1, 1, 140}}) {
    TestClient c;
    ASSERT_TRUE(c.Connect(Address(), 9002));
    ASSERT_TRUE(c.Send(main, sub, std::vector<uint8_t>(size)));
    EXPECT_FALSE(c.Receive(3000)) << sub;
    // Receive also returns nothing on a time-out, so this second check is what tells a closed
    // connection from a silent one.
    EXPECT_TRUE(c.WaitClosed());
  }
}

TEST_F(ServerTool, ASeatedPlayersDepositKeepsTheRoomsMinimumInHand) {
  // Room 2 (port 4131) asks for 1000 to sit down.
  Logon u = Register("Seated01");
  TestClient room;
  ASSERT_TRUE(EnterRoom(room, 4131, u, nullptr));
  // Reads status packets until one names this user (id at 0) with the wanted status (byte 8).
  // Those for other users or other states are passed over; a time-out or a close gives false.
  auto own_status = [&](uint8_t status) {
    while (auto s = room.WaitFor(2, 101))
      if (s->U32(0) == u.user_id && s->U8(8) == status) return true;
    return false;
  };
  ASSERT_TRUE(room.Send(2, 1, SeatRequest(0, 0)));
  // The bank request travels on another connection, so the test must first see the seat confirmed,
  // or the deposit could be handled while the player still stands.
  ASSERT_TRUE(own_status(2));
  // 10000 - 9000 leaves exactly the 1000 the room asks for, which is still allowed; one more would
  // leave 999.
  Packet p = Bank(BankRecord(0, u.user_id, 9000));
  EXPECT_EQ(p.I32(0), 0) << "down to the minimum";
  p = Bank(BankRecord(0, u.user_id, 1));
  EXPECT_NE(p.I32(0), 0);
  EXPECT_EQ(p.Text(16, 256), Gb("您已坐在游戏桌上,身上至少要保留1000晶豆!"));
  // A refusal reports the balances too, and the gold is unchanged.
  EXPECT_EQ(p.I32(8), 1000);
  // 1001 is more than the 1000 in hand, and that message wins over the one about the room's
  // minimum.
  EXPECT_EQ(Bank(BankRecord(0, u.user_id, 1001)).Text(16, 256), Gb("身上的晶豆不足!"));
  EXPECT_EQ(Bank(BankRecord(1, u.user_id, 1, kDigest)).I32(0), 0) << "withdrawing is fine";
  // Standing, the player may bank everything.
  ASSERT_TRUE(room.Send(2, 3));
  // Waits until the player is seen standing, since the minimum holds only while seated. The
  // withdrawal above made it 1001 in hand, and all of it can now be banked.
  ASSERT_TRUE(own_status(1));
  p = Bank(BankRecord(0, u.user_id, 1001));
  EXPECT_EQ(p.I32(0), 0);
  EXPECT_EQ(p.I32(8), 0);
}

}  // namespace
}  // namespace mjtest
