// The login server against the client's side of the logon protocol.
#include <arpa/inet.h>

#include <set>

#include "ServerFixture.h"
#include "protocol/RoomMode.h"
#include "server/base/ServerConfig.h"
#include "server/wire/Gb2312.h"

namespace mjtest {
namespace {

using mjserver::Gb;

constexpr const char* kDigest = "5f4dcc3b5aa765d61d8327deb882cf99";

struct Blocks {
  std::string nickname, token;
  std::optional<uint32_t> tip;
};

Blocks ReadBlocks(const Packet& p, size_t from) {
  Blocks b;
  for (size_t at = from; at + 4 <= p.payload.size();) {
    const uint16_t size = p.U16(at), type = p.U16(at + 2);
    EXPECT_LE(at + 4 + size, p.payload.size()) << "block runs past the payload";
    if (type == 3) {
      EXPECT_EQ(size, 32u);
      EXPECT_EQ(p.U8(at + 4 + 31), 0) << "nickname block keeps its last byte 0";
      b.nickname = p.Text(at + 4, size);
    } else if (type == 4) {
      EXPECT_EQ(size, 33u);
      b.token = p.Text(at + 4, size);
    } else if (type == 307) {
      EXPECT_LE(size, 4u);
      b.tip = p.U32(at + 4);
    }
    at += 4 + size;
  }
  return b;
}

class ServerLogin : public ServerTest {
 protected:
  void SetUp() override { StartServer(); }

  std::vector<Packet> Exchange(uint16_t sub, const std::vector<uint8_t>& record) {
    TestClient c;
    EXPECT_TRUE(c.Connect(Address(), 9005));
    EXPECT_TRUE(c.Send(1, sub, record));
    std::vector<Packet> got;
    while (auto p = c.Receive()) got.push_back(std::move(*p));
    return got;  // ends when the server closes
  }
  std::string RefusalText(const std::vector<Packet>& got) {
    EXPECT_EQ(got.size(), 1u);
    if (got.empty() || !got[0].Is(1, 101)) return "(no refusal)";
    EXPECT_GT(got[0].payload.size(), 4u);
    EXPECT_EQ(got[0].payload.back(), 0) << "text NUL-terminated";
    return got[0].Text(4, got[0].payload.size() - 4);
  }
};

TEST_F(ServerLogin, FirstGuestLogonCreatesTheAccountAndSendsTheWholeSequence) {
  auto got = Exchange(20, GuestLogon(kDigest, "DEVICE-0001"));
  // user record, types, kinds, stations, rooms, list end, finished; then closed.
  const std::pair<uint16_t, uint16_t> order[] = {{1, 100}, {2, 100}, {2, 101}, {2, 102},
                                                 {2, 103}, {2, 104}, {1, 102}};
  ASSERT_EQ(got.size(), std::size(order));
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(got[i].Is(order[i].first, order[i].second)) << "packet " << i;

  const Packet& user = got[0];
  ASSERT_GE(user.payload.size(), 324u);
  const uint32_t user_id = user.U32(8);
  EXPECT_NE(user_id, 0u);
  EXPECT_EQ(user.U8(4), 1);                       // gender
  EXPECT_EQ(user.U32(12), 100000 + user_id);      // game id
  EXPECT_EQ(user.I32(32), 10000);                 // gold
  EXPECT_EQ(user.I32(36), 0);                     // lottery tickets
  EXPECT_EQ(user.I32(76), 0);                     // bank
  EXPECT_EQ(user.Text(40, 32).rfind("guest", 0), 0u);
  EXPECT_EQ(user.U8(40 + 31), 0) << "account NUL-terminated in its field";
  // Everything the client does not read is zero.
  auto zero = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) EXPECT_EQ(user.U8(i), 0) << "offset " << i;
  };
  zero(0, 4);
  zero(6, 8);
  zero(16, 32);  // further score, unused, second lobby number
  zero(80, 324);
  Blocks b = ReadBlocks(user, 324);
  EXPECT_EQ(b.nickname.rfind(Gb("游客"), 0), 0u);
  EXPECT_TRUE(mjserver::IsDigestText(b.token)) << b.token;
  EXPECT_EQ(b.tip, 1u) << "a new guest is asked to complete the account";
  EXPECT_TRUE(got[5].payload.empty());
  EXPECT_TRUE(got[6].payload.empty());

  // The same device again: the same account, a new session token.
  auto again = Exchange(20, GuestLogon(kDigest, "DEVICE-0001"));
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0].U32(8), user_id);
  EXPECT_NE(ReadBlocks(again[0], 324).token, b.token);
  // Another device: another account.
  auto other = Exchange(20, GuestLogon(kDigest, "DEVICE-0002"));
  ASSERT_FALSE(other.empty());
  EXPECT_NE(other[0].U32(8), user_id);
}

TEST_F(ServerLogin, ServerListHasTheRoomsTheLobbyExpects) {
  auto got = Exchange(20, GuestLogon(kDigest, "DEVICE-LIST"));
  ASSERT_EQ(got.size(), 7u);
  const Packet& types = got[1];
  ASSERT_EQ(types.payload.size() % 38, 0u);
  ASSERT_GE(types.payload.size(), 38u);
  const uint16_t type_id = types.U16(2);

  const Packet& kinds = got[2];
  ASSERT_EQ(kinds.payload.size() % 84, 0u);
  bool has17 = false;
  for (size_t at = 0; at < kinds.payload.size(); at += 84) {
    EXPECT_EQ(kinds.U16(at + 2), type_id);
    if (kinds.U16(at + 4) == 17) has17 = true;
  }
  EXPECT_TRUE(has17);
  ASSERT_EQ(got[3].payload.size() % 40, 0u);

  const Packet& rooms = got[4];
  ASSERT_EQ(rooms.payload.size() % 116, 0u);
  const size_t n = rooms.payload.size() / 116;
  ASSERT_GE(n, 5u);
  in_addr expect{};
  ASSERT_EQ(inet_pton(AF_INET, Address().c_str(), &expect), 1);
  std::set<uint16_t> sorts;
  bool private_room = false, match_room = false, foreign = false;
  for (size_t i = 0; i < n; ++i) {
    const size_t at = i * 116;
    const uint16_t sort = rooms.U16(at), kind = rooms.U16(at + 2), port = rooms.U16(at + 8);
    const uint16_t server_type = rooms.U16(at + 94);
    uint32_t addr_bytes = 0;
    std::memcpy(&addr_bytes, rooms.payload.data() + at + 12, 4);
    EXPECT_EQ(addr_bytes, expect.s_addr) << "server_addr in network order";
    EXPECT_TRUE(mjserver::IsGb2312(rooms.Text(at + 28, 32)));
    EXPECT_GE(sort, 1);
    EXPECT_LE(sort, 9);
    sorts.insert(sort);
    if (i == 0) {
      EXPECT_EQ(kind, 17);
      EXPECT_EQ(server_type, 2) << "quick start takes the first ordinary room";
      EXPECT_LE(rooms.U32(at + 24), 249u);
    }
    if (port == 4134) private_room = kind == 17 && server_type == 2;
    if (server_type == 4 || server_type == 256) match_room = kind == 17;
    if (kind != 17) foreign = true;
  }
  EXPECT_TRUE(private_room);
  EXPECT_TRUE(match_room);
  EXPECT_TRUE(foreign) << "a room the client must not list";
  EXPECT_EQ(sorts.size(), n) << "each room its own picture";
}

// The teaching room carries our mark in the record's unused bytes after the port; no
// other room has anything there.
TEST_F(ServerLogin, OnlyTheTeachingRoomIsMarkedInTheServerList) {
  std::set<uint16_t> teaching;
  for (const auto& r : mjserver::DefaultRooms())
    if (r.teaching) teaching.insert(r.server_id);
  ASSERT_EQ(teaching.size(), 1u);
  auto got = Exchange(20, GuestLogon(kDigest, "DEVICE-MARK"));
  ASSERT_EQ(got.size(), 7u);
  const Packet& rooms = got[4];
  int marked = 0;
  for (size_t at = 0; at + 116 <= rooms.payload.size(); at += 116) {
    const bool expect = teaching.count(rooms.U16(at + 4)) > 0;
    EXPECT_EQ(rooms.U16(at + mjproto::kRoomModeOffset), expect ? mjproto::kRoomModeTeaching : 0)
        << "room " << rooms.U16(at + 4);
    marked += expect;
  }
  EXPECT_EQ(marked, 1);
}

TEST_F(ServerLogin, RegistrationLogsOnAndTheAccountThenLogsOnWithItsPassword) {
  auto reg = Exchange(3, Registration("Player01", kDigest, 2));
  ASSERT_EQ(reg.size(), 7u);
  ASSERT_TRUE(reg[0].Is(1, 100));
  const uint32_t id = reg[0].U32(8);
  EXPECT_EQ(reg[0].U8(4), 2);
  EXPECT_EQ(reg[0].Text(40, 32), "Player01");
  Blocks b = ReadBlocks(reg[0], 324);
  EXPECT_EQ(b.nickname, "Player01");
  EXPECT_EQ(b.tip, 0u);

  auto logon = Exchange(1, AccountLogon("player01", kDigest));
  ASSERT_EQ(logon.size(), 7u);
  EXPECT_TRUE(logon[0].Is(1, 100));
  EXPECT_EQ(logon[0].U32(8), id);
  EXPECT_TRUE(logon[6].Is(1, 102));

  EXPECT_EQ(RefusalText(Exchange(1, AccountLogon("Player01", "00000000000000000000000000000000"))),
            Gb("帐号不存在或密码错误!"));
  EXPECT_EQ(RefusalText(Exchange(1, AccountLogon("Nobody99", kDigest))), Gb("帐号不存在或密码错误!"));
}

TEST_F(ServerLogin, RefusalsCarryATextTheClientShows) {
  ASSERT_EQ(Exchange(3, Registration("Taken001", kDigest, 1)).size(), 7u);
  struct Case {
    const char* name;
    uint16_t sub;
    std::vector<uint8_t> record;
    const char* text;
  };
  const Case cases[] = {
      {"name taken", 3, Registration("taken001", kDigest, 1), "该帐号已被注册!"},
      {"name too short", 3, Registration("abc", kDigest, 1), "帐号需为4-16个字母数字组成"},
      {"name too long", 3, Registration("abcdefghijklmnopq", kDigest, 1), "帐号需为4-16个字母数字组成"},
      {"name not alphanumeric", 3, Registration("ab_cd", kDigest, 1), "帐号需为4-16个字母数字组成"},
      {"digests differ", 3, Registration("fresh001", kDigest, 1, "0123456789abcdef0123456789abcdef"),
       "两次输入的密码不一致!"},
      {"digest not lowercase hex", 3, Registration("fresh002", "5F4DCC3B5AA765D61D8327DEB882CF99", 1),
       "密码格式错误!"},
      {"gender", 3, Registration("fresh003", kDigest, 7), "性别错误!"},
      {"logon name invalid", 1, AccountLogon("a b", kDigest), "帐号需为4-16个字母数字组成"},
      {"guest without serial", 20, GuestLogon(kDigest, ""), "获取设备号失败!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RefusalText(Exchange(c.sub, c.record)), Gb(c.text));
  }
}

TEST_F(ServerLogin, AccountCheckAnswersWith136Bytes) {
  ASSERT_EQ(Exchange(3, Registration("Checked1", kDigest, 1)).size(), 7u);
  struct Case {
    const char* account;
    const char* text;
  };
  const Case cases[] = {{"Checked1", "该帐号已被注册!"},
                        {"freename", "该帐号可以注册!"},
                        {"x", "帐号需为4-16个字母数字组成"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> rec(32);
    PutText(rec, 0, c.account, 32);
    auto got = Exchange(9, rec);
    ASSERT_EQ(got.size(), 1u) << c.account;
    ASSERT_TRUE(got[0].Is(1, 4));
    ASSERT_EQ(got[0].payload.size(), 136u);
    EXPECT_EQ(got[0].Text(5, 131), Gb(c.text)) << c.account;
  }
}

TEST_F(ServerLogin, RepeatedFailuresOfOneAccountAreSlowedDown) {
  ASSERT_EQ(Exchange(3, Registration("Slowed01", kDigest, 1)).size(), 7u);
  const std::string wrong = "00000000000000000000000000000000";
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(RefusalText(Exchange(1, AccountLogon("Slowed01", wrong))), Gb("帐号不存在或密码错误!"));
  // Paused now: even the right password is refused until the pause ends.
  const std::string text = RefusalText(Exchange(1, AccountLogon("slowed01", kDigest)));
  EXPECT_NE(text.find(Gb("登录失败次数过多")), std::string::npos);
  // Other accounts are not affected.
  ASSERT_EQ(Exchange(3, Registration("Other001", kDigest, 1)).size(), 7u);
  EXPECT_EQ(Exchange(1, AccountLogon("Other001", kDigest)).size(), 7u);
}

TEST_F(ServerLogin, MalformedInputClosesOnlyThatConnection) {
  struct Case {
    const char* name;
    std::function<void(TestClient&)> send;
  };
  const Case cases[] = {
      {"short logon record", [](TestClient& c) { c.Send(1, 1, std::vector<uint8_t>(139)); }},
      {"unknown command", [](TestClient& c) { c.Send(7, 7); }},
      {"bad marker", [](TestClient& c) {
         const uint8_t junk[] = {0x65, 0, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8};
         c.SendRaw(junk);
       }},
      {"size too large", [](TestClient& c) {
         const uint8_t big[] = {0x66, 0, 0xFF, 0xFF, 1, 2, 3, 4};
         c.SendRaw(big);
       }},
      {"wrong check byte", [](TestClient& c) {
         std::vector<uint8_t> buf(ENCRYPT_BUFFER_SIZE);
         CClientCipher cipher;
         const size_t n = cipher.EncodePacket(1, 9, std::vector<uint8_t>(32, 'a'), buf);
         buf[1] ^= 0x5A;
         c.SendRaw(std::span<const uint8_t>(buf.data(), n));
       }},
  };
  TestClient bystander;
  ASSERT_TRUE(bystander.Connect(Address(), 9005));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient client;
    ASSERT_TRUE(client.Connect(Address(), 9005));
    c.send(client);
    EXPECT_FALSE(client.Receive(5000)) << "no reply";
    EXPECT_TRUE(client.WaitClosed());
  }
  // The bystander's connection still serves its request.
  ASSERT_TRUE(bystander.Send(1, 20, GuestLogon(kDigest, "DEVICE-BYSTANDER")));
  EXPECT_TRUE(ReadLogon(bystander));
}

}  // namespace
}  // namespace mjtest
