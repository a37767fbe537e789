// Room servers: logon, users, seats, heartbeat, the table's game plumbing,
// private tables, the match and the operator's commands.
#include <sys/stat.h>

#include "ServerFixture.h"
#include "protocol/GameExtensions.h"
#include "server/control/ControlChannel.h"
#include "server/wire/Gb2312.h"

namespace mjtest {
namespace {

using mjserver::Gb;
using mjserver::RoomConfig;

// A client picks its room by port. The server's address is the same for all of them.
constexpr uint16_t kOrdinary = 4130, kRich = 4131, kHidden = 4133, kPrivate = 4134, kMatch = 4135;

// One room for each behaviour under test, all with 8 tables. Turning off computer fill in the last
// three keeps computer players out of their user lists and seats. The match room needs two
// sign-ups to form a table.
std::vector<RoomConfig> TestRooms() {
  std::vector<RoomConfig> rooms;
  // The reference returned points into the vector, and the next add may move its elements. Finish
  // setting up one room before adding another.
  auto add = [&](uint16_t id, uint16_t port, const char* name) -> RoomConfig& {
    RoomConfig r;
    r.server_id = id;
    r.port = port;
    r.name = name;
    r.sort_id = id;
    r.table_count = 8;
    r.heartbeat_ms = 3000;
    rooms.push_back(r);
    return rooms.back();
  };
  add(1, kOrdinary, "普通场");
  add(2, kRich, "富豪场").min_score = 50000;
  RoomConfig& hidden = add(3, kHidden, "隐藏场");
  hidden.hide_users = true;
  hidden.computer_fill = false;
  RoomConfig& priv = add(4, kPrivate, "私人场");
  priv.private_tables = true;
  priv.computer_fill = false;
  RoomConfig& match = add(5, kMatch, "比赛场");
  match.match = true;
  match.genre = 256;
  match.server_type = 4;
  match.match_players = 2;
  match.computer_fill = false;
  return rooms;
}

struct UserEnter {
  uint32_t user_id;
  uint32_t game_id;
  uint32_t right;
  uint16_t table, chair;
  uint8_t status;
  int32_t score;
  std::string nickname;
};

// Reads a user's entry record, packet 2/100. The fields sit at fixed offsets in the first 148
// bytes, and the nickname comes from the tagged blocks after them.
UserEnter ReadEnter(const Packet& p) {
  EXPECT_GE(p.payload.size(), 148u);
  UserEnter u{p.U32(4), p.U32(8), p.U32(16), p.U16(32), p.U16(34), p.U8(36), p.I32(40), {}};
  // A block is a 2-byte size, a 2-byte type and then size bytes of data. With a size of 9 at
  // offset 148, the text starts at 152 and the next block at 161. Types other than 3 are stepped
  // over, and the walk ends when fewer than 4 bytes remain.
  for (size_t at = 148; at + 4 <= p.payload.size();) {
    const uint16_t size = p.U16(at), type = p.U16(at + 2);
    if (type == 3 && size <= 32) u.nickname = p.Text(at + 4, size);
    at += 4 + size;
  }
  return u;
}

// The tests use these status values: 0 gone from the room, 1 in the room without a seat, 2 seated,
// 3 ready. A table and chair of 0xFFFF mean no seat.
struct Status {
  uint32_t user_id;
  uint16_t table, chair;
  uint8_t status;
};
Status ReadStatus(const Packet& p) {
  EXPECT_GE(p.payload.size(), 12u);
  return {p.U32(0), p.U16(4), p.U16(6), p.U8(8)};
}

// Starts a real server with the rooms above and talks to it over sockets. Tests usually call Enter
// for each person, then send raw packets and wait for particular answers.
class ServerRoom : public ServerTest {
 protected:
  void SetUp() override {
    auto o = TestOptions(dir_);
    o.rooms = TestRooms();
    StartServer(o);
  }

  // A registered user in a room, with what the room sent up to "logon finished".
  struct InRoom {
    Logon who;
    // Held by pointer so that an InRoom can be returned or moved into a vector while the client
    // itself stays where it is.
    std::unique_ptr<TestClient> c = std::make_unique<TestClient>();
    std::vector<Packet> seen;
  };
  InRoom Enter(const std::string& account, uint16_t port) {
    InRoom r;
    r.who = Register(account);
    EXPECT_TRUE(EnterRoom(*r.c, port, r.who, &r.seen)) << account;
    return r;
  }
  // Reads until the status of user_id shows `status`; the rest goes to *seen.
  std::optional<Status> WaitStatus(TestClient& c, uint32_t user_id, uint8_t status,
                                   std::vector<Packet>* seen = nullptr) {
    // Status records about other users or other values are read and dropped, so successive waits
    // on one client must follow the order in which the room sends. The limit ends the wait if the
    // room keeps announcing other people.
    for (int i = 0; i < 200; ++i) {
      auto p = c.WaitFor(2, 101, seen);
      if (!p) return std::nullopt;
      Status s = ReadStatus(*p);
      if (s.user_id == user_id && s.status == status) return s;
    }
    return std::nullopt;
  }
};

TEST_F(ServerRoom, LogonSendsConfigOnlineUsersTablesThenFinished) {
  InRoom a = Enter("Roomer01", kOrdinary);
  ASSERT_GE(a.seen.size(), 4u);
  const Packet& cfg = a.seen[0];
  ASSERT_TRUE(cfg.Is(3, 100));
  ASSERT_GE(cfg.payload.size(), 24u);
  EXPECT_EQ(cfg.U16(2), 8);       // table_count
  EXPECT_EQ(cfg.U16(12), 2);      // genre
  EXPECT_EQ(cfg.U8(14), 0);       // hide flag
  EXPECT_EQ(cfg.U32(16), 3000u);  // heartbeat
  ASSERT_TRUE(a.seen[1].Is(11, 100));
  EXPECT_EQ(a.seen[1].payload.size() % 8, 0u);
  EXPECT_EQ(a.seen[1].U16(0), 17);
  ASSERT_TRUE(a.seen[2].Is(2, 100));
  UserEnter me = ReadEnter(a.seen[2]);
  EXPECT_EQ(me.user_id, a.who.user_id);
  // The game id is derived from the user id by adding 100000, so user 7 would show 100007.
  EXPECT_EQ(me.game_id, 100000 + a.who.user_id);
  EXPECT_EQ(me.table, 0xFFFF);
  EXPECT_EQ(me.chair, 0xFFFF);
  EXPECT_EQ(me.status, 1);
  EXPECT_EQ(me.score, 10000);
  EXPECT_EQ(me.nickname, "Roomer01");
  const Packet& tables = a.seen.back();
  ASSERT_TRUE(tables.Is(4, 100));
  EXPECT_EQ(tables.U16(0), 8);
  EXPECT_EQ(tables.payload.size(), 2u + 16 * 8);
  // After a 2-byte count come 16 bytes for each table. The flag is byte 3 of a table's record, as
  // in the single 4/101 record, hence 2 + 3 + 16 * i. Zero means no round is running.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(tables.U8(5 + 16 * i), 0);

  // A second user: own record first, then the first user; the first one is told.
  InRoom b = Enter("Roomer02", kOrdinary);
  std::vector<UserEnter> users;
  for (const Packet& p : b.seen)
    if (p.Is(2, 100)) users.push_back(ReadEnter(p));
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].user_id, b.who.user_id);
  EXPECT_EQ(users[1].user_id, a.who.user_id);
  EXPECT_EQ(users[1].nickname, "Roomer01");
  // The newcomer's entry is also pushed to those already in the room, so the first user need not
  // ask for a new list.
  auto told = a.c->WaitFor(2, 100);
  ASSERT_TRUE(told);
  EXPECT_EQ(ReadEnter(*told).user_id, b.who.user_id);
}

TEST_F(ServerRoom, BadTokensAreRefusedWithATextAndClosed) {
  Logon u = Register("Refused1");
  struct Case {
    const char* name;
    uint32_t user_id;
    std::string token;
  };
  // The second case pairs a valid token with the wrong user, so a token has to be checked against
  // its owner and not just for existence.
  const Case cases[] = {{"wrong token", u.user_id, "0123456789abcdef0123456789abcdef"},
                        {"another user's id", u.user_id + 1, u.token},
                        {"empty token", u.user_id, ""},
                        {"user 0", 0, u.token}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient t;
    ASSERT_TRUE(t.Connect(Address(), kOrdinary));
    ASSERT_TRUE(t.Send(1, 2, RoomLogon(c.user_id, c.token)));
    // The refusal must be the first packet, with no room details sent ahead of it. The text is the
    // same in all four cases, so it does not reveal which part was wrong.
    auto p = t.Receive();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->Is(1, 101));
    ASSERT_GT(p->payload.size(), 8u);
    EXPECT_EQ(p->payload.back(), 0);
    EXPECT_EQ(p->Text(8, p->payload.size() - 8), Gb("登录已失效,请重新登录!"));
    EXPECT_TRUE(t.WaitClosed());
  }
}

TEST_F(ServerRoom, SeatAnywhereAndComputerPlayersFillTheTableAnnouncedBeforeTheirStatus) {
  InRoom a = Enter("Seated01", kOrdinary);
  // 0xFFFF for both table and chair lets the room choose a free seat.
  ASSERT_TRUE(a.c->Send(2, 1, SeatRequest(0xFFFF, 0xFFFF)));
  std::vector<Packet> seen;
  auto mine = WaitStatus(*a.c, a.who.user_id, 2, &seen);
  ASSERT_TRUE(mine);
  ASSERT_LT(mine->table, 8);
  ASSERT_LT(mine->chair, 4);
  // Starts with the person's own chair. Each seated computer player adds one, so ending with four
  // proves that no chair was given twice.
  std::set<uint16_t> chairs{mine->chair};
  std::set<uint32_t> announced;
  // Counts seated computer players, not packets. Their entry records and other traffic arrive in
  // between and do not count towards the three.
  for (int n = 0; n < 3;) {
    auto p = a.c->Receive();
    ASSERT_TRUE(p);
    if (p->Is(2, 100)) {
      UserEnter bot = ReadEnter(*p);
      EXPECT_EQ(bot.status, 1) << "announced free, then seated";
      EXPECT_FALSE(bot.nickname.empty());
      announced.insert(bot.user_id);
    } else if (p->Is(2, 101)) {
      Status s = ReadStatus(*p);
      EXPECT_TRUE(announced.count(s.user_id)) << "a status before the user was announced";
      EXPECT_EQ(s.table, mine->table);
      EXPECT_EQ(s.status, 2);
      chairs.insert(s.chair);
      ++n;
    }
  }
  EXPECT_EQ(chairs.size(), 4u);

  // Heartbeats are answered one for one.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(a.c->Send(2, 5));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(a.c->WaitFor(2, 108));

  // Standing up frees the seat; the computer players leave the room with the last person.
  ASSERT_TRUE(a.c->Send(2, 3));
  ASSERT_TRUE(WaitStatus(*a.c, a.who.user_id, 1));
  // The set yields ids in ascending order and WaitStatus drops records about others, so this
  // expects the computer players to leave in that order too.
  for (uint32_t bot : announced) EXPECT_TRUE(WaitStatus(*a.c, bot, 0)) << bot;
}

// The game behind the table answers simple commands: 100/1 echoes the data with the sender's chair
// in front, and 100/9 plays and settles a round worth 10 gold to the sender.
TEST_F(ServerRoom, TheTablesGameGetsMessagesAndItsScoresAreStored) {
  InRoom a = Enter("Gamer001", kOrdinary);
  ASSERT_TRUE(a.c->Send(2, 1, SeatRequest(0xFFFF, 0xFFFF)));
  auto mine = WaitStatus(*a.c, a.who.user_id, 2);
  ASSERT_TRUE(mine);
  // Ready (frame 2): the game sets the status, the room announces it.
  ASSERT_TRUE(a.c->Send(101, 2));
  ASSERT_TRUE(WaitStatus(*a.c, a.who.user_id, 3));
  // A game message reaches the game with the sender's own chair.
  const uint8_t hello[] = {0xAB, 0xCD};
  ASSERT_TRUE(a.c->Send(100, 1, hello));
  auto echo = a.c->WaitFor(100, 1);
  ASSERT_TRUE(echo);
  ASSERT_EQ(echo->payload.size(), 3u);
  EXPECT_EQ(echo->U8(0), mine->chair);
  EXPECT_EQ(echo->U8(1), 0xAB);
  // A settled round: table flag on and off, score message, stored gold.
  ASSERT_TRUE(a.c->Send(100, 9));
  // Collects what arrives ahead of the game's result message, so the flag changes and the score
  // checked below must come before it.
  std::vector<Packet> seen;
  auto result = a.c->WaitFor(100, 10, &seen);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->U8(0), 1);
  std::vector<uint8_t> flags;
  bool scored = false;
  for (const Packet& p : seen) {
    if (p.Is(4, 101)) {
      EXPECT_EQ(p.payload.size(), 16u);
      EXPECT_EQ(p.U16(0), mine->table);
      flags.push_back(p.U8(3));
    }
    if (p.Is(2, 102) && p.U32(8) == a.who.user_id) {
      EXPECT_EQ(p.payload.size(), 48u);
      EXPECT_EQ(p.I32(12), 10010);
      scored = true;
    }
  }
  // Exactly one change to playing and one back. A repeated or missing announcement would alter
  // this list.
  EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0}));
  EXPECT_TRUE(scored);
  // A new logon at another port reads the account afresh, so 10010 here shows the gold was stored
  // and not just announced in the room.
  TestClient l;
  ASSERT_TRUE(l.Connect(Address(), 9005));
  ASSERT_TRUE(l.Send(1, 1, AccountLogon("Gamer001", "5f4dcc3b5aa765d61d8327deb882cf99")));
  auto again = ReadLogon(l);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->gold, 10010);
}

// What is hidden depends on who is reading. People get their own record complete, while others
// appear with their user id and score but a stock nickname and no game id.
TEST_F(ServerRoom, AHidingRoomSendsOthersNoDetails) {
  InRoom a = Enter("Hidden01", kHidden);
  EXPECT_EQ(a.seen[0].U8(14), 1);
  InRoom b = Enter("Hidden02", kHidden);
  std::vector<UserEnter> users;
  for (const Packet& p : b.seen)
    if (p.Is(2, 100)) users.push_back(ReadEnter(p));
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].nickname, "Hidden02") << "own record complete";
  EXPECT_EQ(users[0].game_id, 100000 + b.who.user_id);
  EXPECT_EQ(users[1].user_id, a.who.user_id);
  EXPECT_EQ(users[1].nickname, Gb("游戏玩家"));
  EXPECT_EQ(users[1].game_id, 0u);
  EXPECT_EQ(users[1].score, 10000) << "score stays visible";
}

TEST_F(ServerRoom, SeatRefusalsAndChecksOfWhatTheClientSends) {
  // A new account holds 10000, below this room's minimum of 50000. That refusal is its own packet,
  // 2/106, not the text packet 2/103 used below.
  InRoom rich = Enter("Poorman1", kRich);
  ASSERT_TRUE(rich.c->Send(2, 1, SeatRequest(0xFFFF, 0xFFFF)));
  EXPECT_TRUE(rich.c->WaitFor(2, 106)) << "score too low";

  InRoom a = Enter("Checker1", kOrdinary);
  struct Case {
    std::vector<uint8_t> rec;
    const char* text;
  };
  // Tables run from 0 to 7 and chairs from 0 to 3, so 8 and 4 are the first values out of range.
  // 0xFFFE shows that only 0xFFFF stands for no preference. The connection stays open after each
  // of these, as the next request uses it again.
  const Case cases[] = {{SeatRequest(8, 0xFFFF), "桌子号码错误!"},
                        {SeatRequest(0xFFFE, 0xFFFF), "桌子号码错误!"},
                        {SeatRequest(1, 4), "座位号码错误!"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(a.c->Send(2, 1, c.rec));
    auto p = a.c->WaitFor(2, 103);
    ASSERT_TRUE(p) << c.text;
    EXPECT_EQ(p->payload.back(), 0);
    EXPECT_EQ(p->Text(0, p->payload.size()), Gb(c.text));
  }
  // A password length beyond 32, or beyond the record, is malformed: closed.
  auto bad = SeatRequest(1, 0xFFFF, std::string(33, 'x'));
  ASSERT_TRUE(a.c->Send(2, 1, bad));
  EXPECT_TRUE(a.c->WaitClosed());

  // Nothing but the logon before the logon.
  TestClient early;
  ASSERT_TRUE(early.Connect(Address(), kOrdinary));
  ASSERT_TRUE(early.Send(2, 1, SeatRequest(0xFFFF, 0xFFFF)));
  // Nothing is sent back before the close, not even a refusal text.
  EXPECT_FALSE(early.Receive(3000));
  EXPECT_TRUE(early.WaitClosed());
}

TEST_F(ServerRoom, LeavingAnnouncesStatusZeroToTheRoom) {
  InRoom a = Enter("Leaver01", kOrdinary);
  InRoom b = Enter("Stayer01", kOrdinary);
  // With 2/4 the client leaves on purpose, and the room closes the connection from its side.
  ASSERT_TRUE(a.c->Send(2, 4));
  EXPECT_TRUE(a.c->WaitClosed());
  EXPECT_TRUE(WaitStatus(*b.c, a.who.user_id, 0));
}

TEST_F(ServerRoom, PrivateTablesAreListedAndTheirPasswordIsChecked) {
  InRoom a = Enter("Owner001", kPrivate);
  // The same 66-byte create record as in a normal client request: 1 in the first byte, then the
  // name at 1 and the password at 33.
  std::vector<uint8_t> create(66);
  create[0] = 1;
  PutText(create, 1, "我的桌", 32);
  PutText(create, 33, "abc", 33);
  ASSERT_TRUE(a.c->Send(2, 7, create));
  auto seat = WaitStatus(*a.c, a.who.user_id, 2);
  ASSERT_TRUE(seat);

  InRoom b = Enter("Guest001", kPrivate);
  // A free choice of table works in ordinary rooms but is refused here, since private tables
  // belong to someone.
  ASSERT_TRUE(b.c->Send(2, 1, SeatRequest(0xFFFF, 0xFFFF)));
  EXPECT_TRUE(b.c->WaitFor(2, 103)) << "no table chosen";
  // With 0 in the first byte the same packet asks for the list instead of creating a table.
  ASSERT_TRUE(b.c->Send(2, 7, std::vector<uint8_t>(66)));
  auto row = b.c->WaitFor(2, 308);
  ASSERT_TRUE(row);
  ASSERT_EQ(row->payload.size(), 48u);
  // Zero in the first byte marks a row, non-zero marks the end of the list. A reader has to go on
  // until the end record, as no count is sent ahead.
  EXPECT_EQ(row->U8(0), 0);
  EXPECT_NE(row->U8(1), 0) << "has a password";
  EXPECT_EQ(row->U32(4), seat->table);
  EXPECT_EQ(row->Text(16, 32), Gb("我的桌")) << "kept and listed in GB2312";
  auto end = b.c->WaitFor(2, 308);
  ASSERT_TRUE(end);
  EXPECT_NE(end->U8(0), 0);

  // One letter off is refused, and the refusal costs neither the connection nor the right to try
  // again with the correct password.
  ASSERT_TRUE(b.c->Send(2, 1, SeatRequest(seat->table, 0xFFFF, "abd")));
  auto refused = b.c->WaitFor(2, 103);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Text(0, refused->payload.size()), Gb("房间密码错误!"));
  ASSERT_TRUE(b.c->Send(2, 1, SeatRequest(seat->table, 0xFFFF, "abc")));
  auto in = WaitStatus(*b.c, b.who.user_id, 2);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->table, seat->table);
  EXPECT_NE(in->chair, seat->chair);

  // A name GB2312 cannot carry gets a notice, not a table.
  std::vector<uint8_t> bad(66);
  bad[0] = 1;
  PutText(bad, 1, "\xF0\x9F\x98\x80", 32);
  ASSERT_TRUE(a.c->Send(2, 7, bad));
  auto notice = a.c->WaitFor(10, 100);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->U16(0), 0x0002);
}

TEST_F(ServerRoom, MatchSignUpSetsTheRightBitAndEnoughPlayersFormATable) {
  InRoom a = Enter("Match001", kMatch);
  EXPECT_EQ(a.seen[0].U16(12), 256);
  ASSERT_TRUE(a.c->Send(2, 1, SeatRequest(0xFFFF, 0xFFFF)));
  EXPECT_TRUE(a.c->WaitFor(2, 103)) << "the match seats players itself";
  ASSERT_TRUE(a.c->Send(9, 600));
  auto right = a.c->WaitFor(2, 104);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->payload.size(), 8u);
  EXPECT_EQ(right->U32(0), a.who.user_id);
  // Bit 0x10000000 of the user's rights shows the sign-up. 9/600 sets it and 9/601 clears it, and
  // either way the user is told the new value.
  EXPECT_EQ(right->U32(4) & 0x10000000u, 0x10000000u);
  ASSERT_TRUE(a.c->Send(9, 601));
  right = a.c->WaitFor(2, 104);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->U32(4) & 0x10000000u, 0u);
  // Signs up again so that one player is waiting when the second arrives.
  ASSERT_TRUE(a.c->Send(9, 600));
  ASSERT_TRUE(a.c->WaitFor(2, 104));

  InRoom b = Enter("Match002", kMatch);
  // Starts with no rights set, so if the first player is missing from the list, the check below
  // fails.
  UserEnter a_seen_by_b{};
  for (const Packet& p : b.seen)
    if (p.Is(2, 100) && ReadEnter(p).user_id == a.who.user_id) a_seen_by_b = ReadEnter(p);
  EXPECT_EQ(a_seen_by_b.right & 0x10000000u, 0x10000000u);
  ASSERT_TRUE(b.c->Send(9, 600));
  // Two signed up: a table is formed for both.
  std::vector<Packet> seen;
  // Both seats are read from the first player's connection, which shows that the table is
  // announced to its members and not just to the one who sat.
  auto sa = WaitStatus(*a.c, a.who.user_id, 2, &seen);
  ASSERT_TRUE(sa);
  auto sb = WaitStatus(*a.c, b.who.user_id, 2, &seen);
  ASSERT_TRUE(sb);
  EXPECT_EQ(sa->table, sb->table);
  bool arranging = false;
  for (const Packet& p : seen)
    if (p.Is(7, 409)) {
      EXPECT_EQ(p.payload.size(), 8u);
      if (p.U16(6) == 1) arranging = true;
    }
  EXPECT_TRUE(arranging);

  // A finished round ends the match: ranking, result, status 3, sign-up bit cleared.
  ASSERT_TRUE(a.c->Send(100, 9));
  // The waits follow the order of sending: ranking, result, match status 3, rights. A wait reads
  // past whatever arrives before its match, so changing their order here could lose a packet.
  auto ranking = a.c->WaitFor(7, 408);
  ASSERT_TRUE(ranking);
  EXPECT_EQ(ranking->payload.size(), 832u);
  EXPECT_EQ(ranking->Text(0, 16), Gb("第1名"));
  EXPECT_EQ(ranking->Text(64, 64), "Match001");
  auto result = a.c->WaitFor(7, 410);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->U32(0), 1u);
  EXPECT_EQ(result->Text(4, 64), Gb("比赛场"));
  auto done = a.c->WaitFor(7, 409);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->U16(6), 3);
  right = a.c->WaitFor(2, 104);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->U32(4) & 0x10000000u, 0u);
}

TEST_F(ServerRoom, OperatorDropKeepsTheSeatAndTheReconnectFindsIt) {
  InRoom a = Enter("Dropped1", kOrdinary);
  ASSERT_TRUE(a.c->Send(2, 1, SeatRequest(2, 1)));
  ASSERT_TRUE(WaitStatus(*a.c, a.who.user_id, 2));

  struct stat st {};
  ASSERT_EQ(stat(server_->ControlPath().c_str(), &st), 0);
  // Only the account that runs the server may open the control socket.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string reply, error;
  ASSERT_TRUE(mjserver::SendControlLine(server_->ControlPath(),
                                        "drop all " + std::to_string(a.who.user_id), &reply, &error))
      << error;
  EXPECT_EQ(reply, "ok");
  EXPECT_TRUE(a.c->WaitClosed());
  // Control runs a command inside the test process, without the socket. A user with no room
  // connection is an error, not a silent success.
  EXPECT_EQ(server_->Control("drop all 4242"), "error user 4242 has no room connection");

  TestClient back;
  std::vector<Packet> seen;
  // Entering with the old token works, so an operator's drop closes the connection but not the
  // session.
  ASSERT_TRUE(EnterRoom(back, kOrdinary, a.who, &seen));
  const Packet* own = nullptr;
  for (const Packet& p : seen)
    if (p.Is(2, 100)) {
      own = &p;
      break;
    }
  ASSERT_TRUE(own);
  // The first entry record is the person's own. It shows the table and chair taken before the
  // drop, still as seated.
  UserEnter me = ReadEnter(*own);
  EXPECT_EQ(me.user_id, a.who.user_id);
  EXPECT_EQ(me.table, 2);
  EXPECT_EQ(me.chair, 1);
  EXPECT_EQ(me.status, 2);
  auto hello = back.WaitFor(100, 77);
  ASSERT_TRUE(hello) << "the game is told of the reconnect";
  EXPECT_EQ(hello->U8(0), 1);
}

TEST_F(ServerRoom, OperatorNoticeReachesEveryoneInTheRoom) {
  InRoom a = Enter("Notice01", kOrdinary);
  InRoom b = Enter("Notice02", kPrivate);
  std::string reply, error;
  ASSERT_TRUE(mjserver::SendControlLine(server_->ControlPath(), "notice all show 服务器维护", &reply,
                                        &error))
      << error;
  // The two people are in different rooms, so "all" has to reach beyond a single one.
  EXPECT_EQ(reply, "ok 2");
  for (TestClient* c : {a.c.get(), b.c.get()}) {
    auto n = c->WaitFor(10, 100);
    ASSERT_TRUE(n);
    EXPECT_GT(n->payload.size(), 8u);
    EXPECT_EQ(n->U16(0), 0x0002);
    const std::string gb = Gb("服务器维护");
    // The length counts the closing zero. The five characters take two bytes each in GB2312,
    // giving 10, so 11 is sent.
    EXPECT_EQ(n->U16(2), gb.size() + 1);
    EXPECT_EQ(n->Text(4, n->U16(2)), gb);
  }
  EXPECT_EQ(server_->Control("notice 1 show+close bye"), "ok 1");
  auto n = a.c->WaitFor(10, 100);
  ASSERT_TRUE(n);
  // The kind is a set of bits: showing is 0x0002, and asking the client to close as well adds
  // 0x1000.
  EXPECT_EQ(n->U16(0), 0x1002);
  EXPECT_EQ(server_->Control("notice 99 show x"), "error no such room: 99");
  EXPECT_EQ(server_->Control("notice all loud x"), "error notice kind must be show, close or show+close");
  EXPECT_EQ(server_->Control("reboot"), "error unknown command (notice, drop, turns)");
}

}  // namespace
}  // namespace mjtest

namespace mjtest {
namespace {

// Starts no server by itself, because each test needs its own grace period and has to set it
// before the start.
class ServerRoomGrace : public ServerTest {};

// The others at the table hear of a drop (with the seconds the seat is kept) and of the return;
// one who comes back hears of whoever else is still away.
TEST_F(ServerRoomGrace, TheTableIsToldOfADropAndOfTheReturn) {
  auto o = TestOptions(dir_);
  o.reconnect_grace_ms = 60000;
  o.computer_wait_ms = 600000;  // the two people alone at the table
  o.tick_ms = 10;
  StartServer(o);
  Logon a = Register("Link0001");
  Logon b = Register("Link0002");
  auto ca = std::make_unique<TestClient>();
  TestClient cb;
  std::vector<Packet> seen;
  ASSERT_TRUE(EnterRoom(*ca, 4130, a, &seen));
  ASSERT_TRUE(EnterRoom(cb, 4130, b, &seen));
  // Reads until the given user is shown as seated, or gives up when the connection brings no
  // further status.
  auto seated = [](TestClient& c, uint32_t user_id) {
    for (;;) {
      auto p = c.WaitFor(2, 101);
      if (!p) return false;
      if (p->U32(0) == user_id && p->U8(8) == 2) return true;
    }
  };
  // Each seat is confirmed on the other person's connection, so both clients know of each other
  // before one of them drops.
  ASSERT_TRUE(ca->Send(2, 1, SeatRequest(3, 0)));
  ASSERT_TRUE(seated(cb, a.user_id));
  ASSERT_TRUE(cb.Send(2, 1, SeatRequest(3, 1)));
  ASSERT_TRUE(seated(*ca, b.user_id));
  // Closing without 2/4 is a lost connection, not a leave, so the seat is kept and the table is
  // told.
  ca->Close();
  auto dropped = cb.WaitFor(100, mjext::SUB_S_SEAT_LINK);
  ASSERT_TRUE(dropped);
  mjext::SeatLink link;
  ASSERT_TRUE(link.Read(dropped->payload));
  EXPECT_EQ(link.chair, 0);
  EXPECT_EQ(link.state, mjext::SeatLink::kDropped);
  // The 60000 ms grace is sent in whole seconds.
  EXPECT_EQ(link.seconds_kept, 60u);

  // The second person drops before the first returns, so nobody at the table is connected for a
  // moment and both seats have to survive that.
  cb.Close();
  ca = std::make_unique<TestClient>();
  seen.clear();
  ASSERT_TRUE(EnterRoom(*ca, 4130, a, &seen));
  auto away = ca->WaitFor(100, mjext::SUB_S_SEAT_LINK);
  ASSERT_TRUE(away) << "b's drop is news to a";
  ASSERT_TRUE(link.Read(away->payload));
  EXPECT_EQ(link.chair, 1) << "a is not told of a's own return";
  EXPECT_EQ(link.state, mjext::SeatLink::kDropped);
  // The time left keeps running while nobody is there to hear it, so the returning person gets
  // what remains, not necessarily the full 60.
  EXPECT_GT(link.seconds_kept, 50u);
  EXPECT_LE(link.seconds_kept, 60u);

  TestClient cb2;
  ASSERT_TRUE(EnterRoom(cb2, 4130, b, &seen));
  auto back = ca->WaitFor(100, mjext::SUB_S_SEAT_LINK);
  ASSERT_TRUE(back);
  ASSERT_TRUE(link.Read(back->payload));
  EXPECT_EQ(link.chair, 1);
  EXPECT_EQ(link.state, mjext::SeatLink::kBack);
}

TEST_F(ServerRoomGrace, AKeptSeatRunsOutAfterTheGraceAndTheRoomIsTold) {
  auto o = TestOptions(dir_);
  o.reconnect_grace_ms = 200;
  o.tick_ms = 10;
  StartServer(o);
  Logon a = Register("Grace001");
  Logon b = Register("Grace002");
  TestClient ca, cb;
  std::vector<Packet> seen;
  ASSERT_TRUE(EnterRoom(ca, 4130, a, &seen));
  ASSERT_TRUE(EnterRoom(cb, 4130, b, &seen));
  ASSERT_TRUE(ca.Send(2, 1, SeatRequest(3, 0)));
  // b learns a's seat, then a's connection drops without a leave.
  for (;;) {
    auto p = cb.WaitFor(2, 101);
    ASSERT_TRUE(p);
    if (p->U32(0) == a.user_id && p->U8(8) == 2) break;
  }
  ca.Close();
  // After the grace: a stands up and leaves; the computer players go with the last person.
  bool stood = false, left = false;
  // Reading stops at status 0, so the stand-up must have been announced before the leave. Had it
  // come after, stood would still be false.
  while (!left) {
    auto p = cb.WaitFor(2, 101);
    ASSERT_TRUE(p) << "the kept seat never ran out";
    if (p->U32(0) != a.user_id) continue;
    if (p->U8(8) == 1) stood = true;
    if (p->U8(8) == 0) left = true;
  }
  EXPECT_TRUE(stood);
  // a can come back as a fresh user.
  TestClient again;
  seen.clear();
  ASSERT_TRUE(EnterRoom(again, 4130, a, &seen));
  // After the room settings and the column list, the third packet is the person's own entry.
  ASSERT_TRUE(seen.size() > 2 && seen[2].Is(2, 100));
  // No seat this time: the old one was given up with the grace, so this entry starts afresh.
  EXPECT_EQ(seen[2].U16(32), 0xFFFF);
}

}  // namespace
}  // namespace mjtest

namespace mjtest {
namespace {

// Builds the bank request 4/165, with the user id at offset 4 and the amount at 12. Bytes not
// written here stay zero.
std::vector<uint8_t> Deposit(uint32_t user_id, int32_t amount) {
  std::vector<uint8_t> b(52);
  Put32(b, 4, user_id);
  Put32(b, 8, 17);
  Put32(b, 12, static_cast<uint32_t>(amount));
  return b;
}

TEST_F(ServerRoom, ARunningRoundHoldsTheSeatAndClosesTheBankAndBankChangesReachTheRoom) {
  InRoom a = Enter("Round001", kOrdinary);
  InRoom b = Enter("Round002", kOrdinary);
  // A deposit while in the room: the room hears the new balances.
  TestClient bank;
  ASSERT_TRUE(bank.Connect(Address(), 9002));
  ASSERT_TRUE(bank.Send(4, 165, Deposit(a.who.user_id, 400)));
  auto reply = bank.WaitFor(4, 166);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->I32(0), 0);
  // Depositing 400 of 10000 leaves 9600 in hand, at offset 12, and 400 in the bank, at 20. The
  // bank has its own port, yet both people in the room hear of it.
  for (TestClient* c : {a.c.get(), b.c.get()}) {
    auto score = c->WaitFor(2, 102);
    ASSERT_TRUE(score);
    EXPECT_EQ(score->U32(8), a.who.user_id);
    EXPECT_EQ(score->I32(12), 9600);
    EXPECT_EQ(score->I32(20), 400);
  }

  ASSERT_TRUE(a.c->Send(2, 1, SeatRequest(0, 0)));
  ASSERT_TRUE(WaitStatus(*a.c, a.who.user_id, 2));
  // Starts a round without ending it, unlike 100/9, so the refusals below can be tried while it
  // runs.
  ASSERT_TRUE(a.c->Send(100, 8));  // the round starts
  auto flag = a.c->WaitFor(4, 101);
  ASSERT_TRUE(flag);
  EXPECT_EQ(flag->U8(3), 1);

  // One gold is well within what the person has, so the running round must be the reason for the
  // refusal.
  ASSERT_TRUE(bank.Send(4, 165, Deposit(a.who.user_id, 1)));
  reply = bank.WaitFor(4, 166);
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->I32(0), 0);
  EXPECT_EQ(reply->Text(16, 256), Gb("游戏中不能操作保险箱!"));

  // Standing up, changing table and sitting at the running table are refused.
  ASSERT_TRUE(a.c->Send(2, 3));
  // The answers to these two requests are not read. Their refusal shows at the end, when the
  // person comes back to table 0, chair 0.
  ASSERT_TRUE(a.c->Send(2, 1, SeatRequest(5, 0)));
  ASSERT_TRUE(b.c->Send(2, 1, SeatRequest(0, 3)));
  auto refused = b.c->WaitFor(2, 103);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Text(0, refused->payload.size()), Gb("游戏已经开始,不能加入!"));
  // Leaving mid-round keeps the seat: no status 0 for a, and a heartbeat shows b is served.
  ASSERT_TRUE(a.c->Send(2, 4));
  EXPECT_TRUE(a.c->WaitClosed());
  ASSERT_TRUE(b.c->Send(2, 5));
  std::vector<Packet> before;
  ASSERT_TRUE(b.c->WaitFor(2, 108, &before));
  // The room answers in order, so a status sent on account of the leave would be in this list
  // ahead of the heartbeat's reply.
  for (const Packet& p : before) {
    if (p.Is(2, 101)) {
      EXPECT_NE(ReadStatus(p).user_id, a.who.user_id) << "a kept the seat";
    }
  }
  TestClient back;
  std::vector<Packet> seen;
  ASSERT_TRUE(EnterRoom(back, kOrdinary, a.who, &seen));
  ASSERT_TRUE(seen.size() > 2 && seen[2].Is(2, 100));
  EXPECT_EQ(ReadEnter(seen[2]).table, 0);
  EXPECT_EQ(ReadEnter(seen[2]).chair, 0);
}

}  // namespace
}  // namespace mjtest

namespace mjtest {
namespace {

TEST(ServerRoomLimits, TokenBucketsGiveABurstThenOnePerRefillPerKey) {
  // Two tokens per key at most, with one coming back every 1000 ms.
  mjserver::KeyedBuckets b(2, 1000);
  struct Step {
    uint64_t key;
    int64_t at_ms;
    bool allowed;
  };
  // Key 7 spends both tokens at 0, has none at 999 and gets one at 1000. By 1500 only half a
  // period has passed. By 9000 eight periods have, but the bucket holds no more than 2, so the
  // third take fails.
  const Step steps[] = {
      {7, 0, true},     {7, 0, true},    {7, 0, false},  // the burst, then nothing
      {8, 0, true},                                      // another key has its own
      {7, 999, false},  {7, 1000, true}, {7, 1500, false},
      {7, 9000, true},  {7, 9000, true}, {7, 9000, false},  // refilled to the burst, no more
      {7, 5000, false},                                     // a clock that jumps back gives nothing
  };
  for (const Step& s : steps)
    EXPECT_EQ(b.Take(s.key, s.at_ms), s.allowed) << "key " << s.key << " at " << s.at_ms;
  // A burst of 0 with a refill of 0 switches the limit off: a hundred takes at the same instant
  // all pass.
  mjserver::KeyedBuckets off(0, 0);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(off.Take(1, 0));
}

class ServerRoomLimited : public ServerRoom {
 protected:
  // Left empty on purpose, so that the base class does not start a server before the test has
  // chosen its limits with Start.
  void SetUp() override {}
  void Start(const mjserver::RoomLimits& limits) {
    auto o = TestOptions(dir_);
    o.rooms = TestRooms();
    o.rooms[0].computer_fill = false;  // only the spammer's own records
    o.room_limits = limits;
    StartServer(o);
  }
  // Reads up to the reply of a heartbeat sent now: everything the room sent before it.
  std::vector<Packet> Drain(TestClient& c) {
    // The room handles a client's packets in order, so once the heartbeat's reply is here,
    // everything this client sent earlier has been dealt with.
    std::vector<Packet> seen;
    EXPECT_TRUE(c.Send(2, 5));
    EXPECT_TRUE(c.WaitFor(2, 108, &seen));
    return seen;
  }
};

TEST_F(ServerRoomLimited, SitStandSpamReachesTheOtherReadersOnlyUpToTheBurst) {
  mjserver::RoomLimits limits;
  limits.seat_burst = 3;
  // A refill takes an hour, so no token comes back during the test and the counts below are exact.
  limits.seat_refill_ms = 3600000;
  Start(limits);
  InRoom spammer = Enter("Spammer1", kOrdinary);
  std::vector<InRoom> readers;
  for (int i = 0; i < 3; ++i) readers.push_back(Enter("Reader0" + std::to_string(i), kOrdinary));
  for (InRoom& r : readers) Drain(*r.c);  // the others' entries

  constexpr int kPairs = 200;
  for (int i = 0; i < kPairs; ++i) {
    ASSERT_TRUE(spammer.c->Send(2, 1, SeatRequest(1, 0)));
    ASSERT_TRUE(spammer.c->Send(2, 3));
  }
  int refusals = 0;
  // The spammer is drained first, which makes sure all 400 requests are handled before the readers
  // are checked.
  for (const Packet& p : Drain(*spammer.c))
    if (p.Is(2, 103)) {
      ++refusals;
      EXPECT_EQ(p.Text(0, p.payload.size()), Gb("操作太频繁,请稍后再试!"));
    }
  // Three seats use up the burst and the other 197 are refused. A stand-up without a seat brings
  // no such refusal, and the readers hear nothing of it either.
  EXPECT_EQ(refusals, kPairs - 3);
  for (InRoom& r : readers) {
    int about_spammer = 0;
    for (const Packet& p : Drain(*r.c))
      about_spammer += p.Is(2, 101) && p.U32(0) == spammer.who.user_id;
    EXPECT_EQ(about_spammer, 2 * 3) << "three seats and three stand-ups";
  }
}

TEST_F(ServerRoomLimited, RepeatedRoomEntriesAreRefusedOverTheBurst) {
  mjserver::RoomLimits limits;
  limits.entry_burst = 2;
  limits.entry_refill_ms = 3600000;
  Start(limits);
  Logon who = Register("Entrant1");
  for (int i = 0; i < 2; ++i) {
    TestClient c;
    ASSERT_TRUE(EnterRoom(c, kOrdinary, who, nullptr)) << "entry " << i;
    // Leaving properly and waiting for the close makes the next logon a new entry, not a return to
    // a kept place.
    ASSERT_TRUE(c.Send(2, 4));
    ASSERT_TRUE(c.WaitClosed());
  }
  TestClient third;
  ASSERT_TRUE(third.Connect(Address(), kOrdinary));
  ASSERT_TRUE(third.Send(1, 2, RoomLogon(who.user_id, who.token)));
  auto refused = third.Receive();
  ASSERT_TRUE(refused);
  ASSERT_TRUE(refused->Is(1, 101));
  EXPECT_EQ(refused->Text(8, refused->payload.size() - 8), Gb("进入房间太频繁,请稍后再试!"));
  EXPECT_TRUE(third.WaitClosed());
  // Another room keeps its own count.
  TestClient other;
  // The count is kept by room, and the same token still works, so being refused did not end the
  // session.
  EXPECT_TRUE(EnterRoom(other, kHidden, who, nullptr));
}

TEST_F(ServerRoomLimited, WrongTablePasswordsBuyAGrowingPausePerUserAndTable) {
  Start(mjserver::RoomLimits{});
  InRoom owner = Enter("PwOwner1", kPrivate);
  std::vector<uint8_t> create(66);
  create[0] = 1;
  PutText(create, 1, "guess me", 32);
  PutText(create, 33, "1234", 33);
  ASSERT_TRUE(owner.c->Send(2, 7, create));
  auto seat = WaitStatus(*owner.c, owner.who.user_id, 2);
  ASSERT_TRUE(seat);

  InRoom guesser = Enter("PwGuess1", kPrivate);
  const std::string wrong = Gb("房间密码错误!"), paused = Gb("密码错误次数太多,请300秒后再试!");
  struct Try {
    const char* password;
    // Holds references to the two texts above, which therefore must outlive the table of tries.
    const std::string& refusal;
  };
  // Three free failures; the fourth starts a pause (its cap of 300 s in these tests) in which
  // even the right password is not compared.
  const Try tries[] = {
      {"0000", wrong}, {"0001", wrong}, {"0002", wrong}, {"0003", wrong}, {"1234", paused}};
  // The fourth wrong password is still answered as wrong, though it sets off the pause. The fifth
  // try shows the pause: the password is right and is refused all the same.
  for (const Try& t : tries) {
    ASSERT_TRUE(guesser.c->Send(2, 1, SeatRequest(seat->table, 0xFFFF, t.password)));
    auto p = guesser.c->WaitFor(2, 103);
    ASSERT_TRUE(p) << t.password;
    EXPECT_EQ(p->Text(0, p->payload.size()), t.refusal) << t.password;
  }
  // Another user is not paused by the guesser's failures.
  InRoom friend_ = Enter("PwFriend", kPrivate);
  // Same table, same password, another user: the pause belongs to the one who guessed and does not
  // lock the table for others.
  ASSERT_TRUE(friend_.c->Send(2, 1, SeatRequest(seat->table, 0xFFFF, "1234")));
  auto in = WaitStatus(*friend_.c, friend_.who.user_id, 2);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->table, seat->table);
}

}  // namespace
}  // namespace mjtest
