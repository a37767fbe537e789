// Fair play in a room, driven in process on a virtual clock: how a round is paid
// when a loser is short of gold, the minimum checked again on ready, the start
// clock at ordinary tables, and computer players at private tables.
#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <memory>
#include <set>

#include "TestClient.h"
#include "server/room/RoomService.h"
#include "server/room/Settlement.h"
#include "server/wire/Gb2312.h"

namespace mjtest {
namespace {

using mjserver::SettleRound;
using Deltas = std::array<int64_t, 4>;

TEST(RoomSettlement, LosersPayWhatTheyHoldAndWinnersShareItInProportion) {
  struct Case {
    const char* name;
    // The round's result by the rules, the gold in hand before it, and what should really change
    // hands, by chair.
    Deltas delta, gold, paid;
  };
  // Shares are cut down in proportion. With {-9, 3, 6} and 4 held, the winners are due 1.33 and
  // 2.67, so they get 1 and 2 and the spare unit goes to the larger remainder: 1 and 3. With {-10,
  // 5, 5} and 3 held both are due 1.5, so the lower chair gets the spare. In the last case chair 0
  // has room for 4 and chair 1 takes 10, so the losers pay 14 instead of 20, 7 each.
  const Case cases[] = {
      {"everyone covers", {30, -10, -10, -10}, {0, 50, 50, 50}, {30, -10, -10, -10}},
      {"one payer short", {30, -10, -10, -10}, {0, 4, 50, 50}, {24, -4, -10, -10}},
      {"a payer with nothing", {8, -8, 0, 0}, {100, 0, 100, 100}, {0, 0, 0, 0}},
      {"two winners share in proportion", {-40, 30, 10, 0}, {20, 0, 0, 0}, {-20, 15, 5, 0}},
      {"a unit left over goes to the larger remainder", {-9, 3, 6, 0}, {4, 0, 0, 0}, {-4, 1, 3, 0}},
      {"equal remainders: the lower chair", {-10, 5, 5, 0}, {3, 0, 0, 0}, {-3, 2, 1, 0}},
      {"a negative balance holds nothing", {5, -5, 0, 0}, {0, -7, 0, 0}, {0, 0, 0, 0}},
      {"no balance passes INT32_MAX", {-10, 10, 0, 0}, {100, INT32_MAX - 4, 0, 0}, {-4, 4, 0, 0}},
      {"what a capped winner cannot take is not paid",
       {10, 10, -10, -10},
       {INT32_MAX - 4, 0, 100, 100},
       {4, 10, -7, -7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Deltas got = SettleRound(c.delta, c.gold);
    EXPECT_EQ(got, c.paid);
    EXPECT_EQ(got[0] + got[1] + got[2] + got[3], 0) << "zero-sum";
    // Settling the settled result must change nothing: the losers can already cover it and the
    // winners have room for it, so a second pass finds nothing to cut.
    EXPECT_EQ(SettleRound(got, c.gold), got) << "a settled round stays as it is";
  }
}

// ---- an in-process room ----------------------------------------------------------------

struct Sent {
  uint16_t main, sub;
  std::vector<uint8_t> payload;
};

// Takes the place of a network connection. Packets for this client are kept in the order sent, and
// the tests read that log instead of a socket. Closing only sets a flag, so the log stays readable
// afterwards.
class FakePeer : public mjserver::Peer {
 public:
  explicit FakePeer(uint64_t id) : id_(id) {}
  uint64_t Id() const override { return id_; }
  const std::string& Address() const override { return address_; }
  const std::string& LocalAddress() const override { return address_; }
  bool Send(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload) override {
    // The span is copied into a vector of its own, because the caller's buffer need not outlive
    // the call.
    sent.push_back({main_cmd, sub_cmd, {payload.begin(), payload.end()}});
    return true;
  }
  void Close() override { closing_ = true; }
  bool Closing() const override { return closing_; }

  std::vector<Sent> sent;

 private:
  uint64_t id_;
  std::string address_ = "127.0.0.1";
  bool closing_ = false;
};

// Readies on frame 2 and settles game message 12 (four int32 deltas).
class ScriptedGame : public mjserver::TableGame {
 public:
  // Keeps a reference to the sink the room's factory was given, so the sink has to outlive this
  // game.
  explicit ScriptedGame(mjserver::TableSink& sink) : sink_(sink) {}
  void OnSit(int, int64_t) override {}
  void OnStand(int, int64_t) override {}
  void OnDisconnect(int, int64_t) override {}
  void OnReconnect(int, int64_t) override {}
  void OnFrameMessage(int chair, uint16_t sub, std::span<const uint8_t>, int64_t) override {
    // Status 3 is ready. It goes through the sink, so the room does the announcing and StatusOf
    // can find it in the peers' logs.
    if (sub == 2) sink_.SetUserStatus(chair, 3);
  }
  void OnGameMessage(int, uint16_t sub, std::span<const uint8_t> p, int64_t) override {
    if (sub != 12 || p.size() != 16) return;
    Deltas d{};
    // Little-endian bytes become an int32, so F6 FF FF FF reads as -10. The top byte is made
    // unsigned before the shift, since a value of 0x80 or more shifted by 24 does not fit an int.
    for (int c = 0; c < 4; ++c)
      d[c] = static_cast<int32_t>(p[4 * c] | p[4 * c + 1] << 8 | p[4 * c + 2] << 16 |
                                  static_cast<uint32_t>(p[4 * c + 3]) << 24);
    sink_.ApplyScores(d);
  }
  void Tick(int64_t) override {}
  bool Playing() const override { return false; }

 private:
  mjserver::TableSink& sink_;
};

// Runs a RoomService without sockets or threads of its own. A test adjusts config_ and ctx_, calls
// MakeRoom, brings people in with Join, and then alternates Send and Advance. Results are read
// from the FakePeer logs and from the in-memory database. The database and sessions last for the
// whole test, even when the room is rebuilt for another case.
class RoomFairPlay : public ::testing::Test {
 protected:
  struct Person {
    uint32_t id = 0;
    std::unique_ptr<FakePeer> peer;
  };

  void SetUp() override {
    std::string error;
    db_ = mjserver::Database::Open(":memory:", &error);
    ASSERT_TRUE(db_) << error;
    ctx_.db = db_.get();
    ctx_.sessions = &sessions_;
    ctx_.settings.computer_wait_ms = 0;
    ctx_.settings.computer_think_ms = 0;
    // The room's clock reads now_ through this, so it agrees with the time that Advance hands to
    // Poll.
    ctx_.now_ms = [this] { return now_; };
    config_.server_id = 1;
    config_.name = "test";
    config_.port = 4130;
    config_.table_count = 4;
    config_.computer_fill = false;
  }
  // The room has to go first. people_ is declared last and would otherwise be destroyed before it,
  // taking away the peers the room was handed.
  void TearDown() override { room_.reset(); }

  // Builds the room from config_ and ctx_, so tests set these before the call. The scripted game
  // settles scores on demand. The real one is needed where clocks matter, as ScriptedGame's Tick
  // does nothing.
  void MakeRoom(bool real_game = false) {
    mjserver::TableGameFactory factory;
    if (real_game)
      factory = [](mjserver::TableSink& s, const mjserver::TableGameOptions& o) {
        return mjserver::MakeMahjongTable(s, o);
      };
    else
      factory = [](mjserver::TableSink& s, const mjserver::TableGameOptions&) {
        return std::make_unique<ScriptedGame>(s);
      };
    room_ = std::make_unique<mjserver::RoomService>(ctx_, config_, factory);
  }

  // Brings a new person in as a client would arrive: an account with the given gold, a session
  // token, then the room logon packet. One database serves all cases of a test, so callers number
  // the names to keep them distinct.
  Person& Join(const std::string& account, int64_t gold) {
    mjserver::NewAccount a;
    a.account = a.nickname = account;
    a.password_hash = "x";
    a.gold = gold;
    std::string error;
    auto id = db_->CreateAccount(a, &error);
    EXPECT_TRUE(id) << error;
    // people_ is a deque, so growing it leaves references to earlier people valid. Tests hold
    // several of these at once.
    Person& p = people_.emplace_back();
    // EXPECT does not stop this function, so a failed creation goes on with id 0 instead of
    // reading an empty optional.
    p.id = id.value_or(0);
    p.peer = std::make_unique<FakePeer>(people_.size());
    const std::string token = sessions_.Begin(p.id, "127.0.0.1");
    room_->OnPacket(*p.peer, 1, 2, RoomLogon(p.id, token));
    return p;
  }
  // The packet is handled before this returns, so the tests look for the answer in the logs right
  // after it, without waiting.
  void Send(Person& p, uint16_t main, uint16_t sub, std::span<const uint8_t> payload = {}) {
    room_->OnPacket(*p.peer, main, sub, payload);
  }
  // Moves time in steps of at most 50 ms and polls after each, so timers fire near their due time.
  // Advance(120) polls at 50, 100 and 120. Advance(0) does not poll.
  void Advance(int64_t ms) {
    for (const int64_t end = now_ + ms; now_ < end;) {
      now_ = std::min(end, now_ + 50);
      room_->Poll(now_);
    }
  }
  // The last status the room announced to `to` for user `id` (0xFF: none).
  static uint8_t StatusOf(const Person& to, uint32_t id, uint16_t* table = nullptr) {
    // The search runs from the newest packet back, so the first match is the current status.
    // *table is written only on a match, so a caller can preset a value that shows nothing was
    // found.
    for (auto it = to.peer->sent.rbegin(); it != to.peer->sent.rend(); ++it) {
      if (it->main != 2 || it->sub != 101 || it->payload.size() < 12) continue;
      Packet p{2, 101, it->payload};
      if (p.U32(0) != id) continue;
      if (table) *table = p.U16(4);
      return p.U8(8);
    }
    return 0xFF;
  }
  // Counts over the person's whole log, which is never cleared. A test that loops over cases uses
  // a new person for each.
  static size_t Count(const Person& p, uint16_t main, uint16_t sub) {
    size_t n = 0;
    for (const Sent& s : p.peer->sent) n += s.main == main && s.sub == sub;
    return n;
  }
  // Computer players announced to anyone so far.
  int Computers() const {
    // A computer player is announced to several people, so ids go into a set to be counted once.
    // Ids from 0x7F000001 up are taken as computer players. The total covers the whole test, so
    // callers compare it with an earlier value.
    std::set<uint32_t> ids;
    for (const Person& p : people_)
      for (const Sent& s : p.peer->sent)
        if (s.main == 2 && s.sub == 100 && Packet{2, 100, s.payload}.U32(4) >= 0x7F000001u)
          ids.insert(Packet{2, 100, s.payload}.U32(4));
    return static_cast<int>(ids.size());
  }
  // Reads the stored balance, not the room's idea of it. The id must exist, as the result of the
  // lookup is used unchecked.
  int64_t Gold(uint32_t id) { return db_->FindById(id)->gold; }
  // Moves gold from the hand to the bank directly in the database. The room does not hear of it
  // unless the test also calls BalanceChanged.
  void Deposit(uint32_t id, int64_t amount) {
    int64_t g = 0, b = 0;
    ASSERT_EQ(db_->Bank(id, false, amount, &g, &b), mjserver::BankStatus::kOk);
  }
  // Writes what ScriptedGame reads: four little-endian int32 values. A negative delta passes
  // through int32 first, so -10 is sent as 0xFFFFFFF6.
  static std::vector<uint8_t> Deltas4(const Deltas& d) {
    std::vector<uint8_t> b(16);
    for (int c = 0; c < 4; ++c) Put32(b, 4 * c, static_cast<uint32_t>(static_cast<int32_t>(d[c])));
    return b;
  }
  // The 66-byte record of packet 2/7: a leading 1 to create a table, the name at offset 1 and the
  // password at offset 33.
  static std::vector<uint8_t> CreatePrivate(const std::string& name, const std::string& password) {
    std::vector<uint8_t> b(66);
    b[0] = 1;
    PutText(b, 1, name, 32);
    PutText(b, 33, password, 32);
    return b;
  }

  int64_t now_ = 100000;
  std::unique_ptr<mjserver::Database> db_;
  mjserver::Sessions sessions_;
  mjserver::ServiceContext ctx_;
  mjserver::RoomConfig config_;
  std::unique_ptr<mjserver::RoomService> room_;
  std::deque<Person> people_;
};

TEST_F(RoomFairPlay, AReadyIsRefusedOnceTheGoldInHandIsBelowTheMinimum) {
  config_.min_score = 1000;
  MakeRoom();
  struct Case {
    const char* name;
    int64_t deposit;
    bool told;  // the tool server told the room of the change
    bool refused;
  };
  // Everyone starts with 5000 against a minimum of 1000. A deposit of 4000 leaves exactly 1000,
  // which is still enough, and 4001 leaves 999. In the last case the room was not told, so it can
  // refuse only by looking at the stored gold when the person readies.
  const Case cases[] = {{"down to the minimum", 4000, true, false},
                        {"below it, the room told", 4001, true, true},
                        {"below it, only the store changed", 4001, false, true}};
  uint16_t table = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Person& p = Join(std::string("Ready") + std::to_string(table), 5000);
    Send(p, 2, 1, SeatRequest(table, 0));
    ASSERT_EQ(StatusOf(p, p.id), 2);
    Deposit(p.id, c.deposit);
    if (c.told) room_->BalanceChanged(p.id);
    Send(p, 101, 2);
    EXPECT_EQ(Count(p, 2, 106), c.refused ? 1u : 0u) << "score too low";
    // A refusal does more than ignore the ready: the person loses the seat and goes back to status
    // 1.
    EXPECT_EQ(StatusOf(p, p.id), c.refused ? 1 : 3) << "stood up, or ready";
    ++table;
  }
}

TEST_F(RoomFairPlay, ALoserShortOfGoldPaysWhatIsHeldAndEveryoneElsesResultIsKept) {
  MakeRoom();
  std::vector<Person*> at;
  for (int c = 0; c < 4; ++c) {
    at.push_back(&Join("Payer" + std::to_string(c), 100));
    Send(*at[c], 2, 1, SeatRequest(2, static_cast<uint16_t>(c)));
  }
  Deposit(at[1]->id, 96);  // chair 1 keeps 4 in hand
  room_->BalanceChanged(at[1]->id);
  // Chair 0's message makes the game settle for the whole table. Chair 1 can pay 4 of its 10, so
  // the winner gets 4 + 10 + 10 = 24 and ends with 124, while chairs 2 and 3 pay their full 10.
  Send(*at[0], 100, 12, Deltas4({30, -10, -10, -10}));
  EXPECT_EQ(Gold(at[0]->id), 124);
  EXPECT_EQ(Gold(at[1]->id), 0);
  EXPECT_EQ(Gold(at[2]->id), 90);
  EXPECT_EQ(Gold(at[3]->id), 90);
  // Everyone hears the stored balances.
  const Sent* last = nullptr;
  // Keeps the last match, as earlier score records about chair 0 may be in the log. The pointer
  // leads into that log and holds only while nothing more is sent.
  for (const Sent& s : at[3]->peer->sent)
    if (s.main == 2 && s.sub == 102 && Packet{2, 102, s.payload}.U32(8) == at[0]->id) last = &s;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ((Packet{2, 102, last->payload}.I32(12)), 124);
}

TEST_F(RoomFairPlay, SeatedMinScoreIsTheRoomsMinimumWhileSeated) {
  config_.min_score = 700;
  MakeRoom();
  Person& p = Join("Seated01", 5000);
  // No value means not seated here, which differs from a seat in a room with a minimum of 0.
  // Entering the room is not enough, and standing up takes the value away again.
  EXPECT_EQ(room_->SeatedMinScore(p.id), std::nullopt) << "in the room, not at a table";
  Send(p, 2, 1, SeatRequest(1, 1));
  EXPECT_EQ(room_->SeatedMinScore(p.id), std::optional<int64_t>(700));
  Send(p, 2, 3);
  EXPECT_EQ(room_->SeatedMinScore(p.id), std::nullopt) << "stood up";
  EXPECT_EQ(room_->SeatedMinScore(4242), std::nullopt) << "unknown";
}

TEST_F(RoomFairPlay, APersonNotReadyWhenTheStartClockRunsOutIsStoodUpAtOrdinaryTablesOnly) {
  ctx_.settings.start_clock_s = 2;
  struct Case {
    const char* name;
    bool private_table;
    bool readies;
    bool stood_up;
  };
  const Case cases[] = {{"ordinary, never ready", false, false, true},
                        {"ordinary, ready in time", false, true, false},
                        {"private: the owner waits for friends", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_.private_tables = c.private_table;
    config_.port = c.private_table ? 4134 : 4130;
    // The rooms differ in port and in whether tables are private, so each case builds its own,
    // with the real game because it runs the start clock.
    MakeRoom(true);
    Person& p =
        Join(std::string("Clock") + (c.private_table ? "P" : "O") + (c.readies ? "R" : "N"), 5000);
    if (c.private_table)
      Send(p, 2, 7, CreatePrivate("friends", ""));
    else
      Send(p, 2, 1, SeatRequest(0, 2));
    ASSERT_EQ(StatusOf(p, p.id), 2);
    // The clock shows at the sitter's own chair.
    const Sent* clock = nullptr;
    for (const Sent& s : p.peer->sent)
      if (s.main == 100 && s.sub == 6) clock = &s;
    if (c.private_table) {
      EXPECT_EQ(clock, nullptr);
    } else {
      ASSERT_NE(clock, nullptr);
      EXPECT_EQ(clock->payload, (std::vector<uint8_t>{3, 2, 2}));
    }
    if (c.readies) {
      // Ready at 1900 ms, 100 ms before the 2 s clock would run out.
      Advance(1900);
      Send(p, 101, 2);
    }
    // For someone who never readies, 1950 ms is the last poll before the 2000 ms limit and the
    // next 100 ms carry the time past it. The one who readied is already well beyond it here and
    // must still be seated.
    Advance(1950);
    EXPECT_NE(StatusOf(p, p.id), 1) << "still seated just before the clock ran out";
    Advance(100);
    EXPECT_EQ(StatusOf(p, p.id) == 1, c.stood_up);
    EXPECT_EQ(Count(p, 10, 100), c.stood_up ? 1u : 0u) << "told why";
    // A minute more must change nothing: no late stand-up for the ready person or the private
    // owner, and the outcome of the first case stays.
    Advance(60000);
    EXPECT_EQ(StatusOf(p, p.id) == 1, c.stood_up);
    // Ends this room before the next is built. Assigning over it in MakeRoom would construct the
    // new room while the old one still existed.
    room_.reset();
  }
}

TEST_F(RoomFairPlay, ComputerPlayersJoinAPrivateTableOnlyWithoutAPasswordAndOnceEveryoneIsReady) {
  config_.private_tables = true;
  config_.port = 4134;
  config_.computer_fill = true;
  ctx_.settings.private_fill_ms = 10000;
  MakeRoom();
  struct Case {
    const char* password;
    bool filled;
  };
  const Case cases[] = {{"secret", false}, {"", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    const int before = Computers();
    Person& owner = Join("Owner" + std::to_string(n), 5000);
    Send(owner, 2, 7, CreatePrivate("t" + std::to_string(n), c.password));
    uint16_t table = 0xFFFF;
    ASSERT_EQ(StatusOf(owner, owner.id, &table), 2);
    Person& guest = Join("Friend" + std::to_string(n++), 5000);
    Send(guest, 2, 1, SeatRequest(table, 0xFFFF, c.password));
    ASSERT_EQ(StatusOf(guest, guest.id), 2);
    // Three times the fill wait passes with nobody ready, so sitting down alone must not start it.
    Advance(30000);
    EXPECT_EQ(Computers(), before) << "no one ready yet";
    Send(owner, 101, 2);
    Advance(5000);
    Send(guest, 101, 2);
    // The wait runs from the last ready, not the first. The owner has now been ready for 14950 ms
    // but the guest for 9950, just short of 10000. The next 100 ms pass the limit and, without a
    // password, fill the two empty chairs.
    Advance(9950);
    EXPECT_EQ(Computers(), before) << "the last one ready for less than the wait";
    Advance(100);
    EXPECT_EQ(Computers() - before, c.filled ? 2 : 0) << "the two empty chairs";
  }
}

}  // namespace
}  // namespace mjtest

namespace mjtest {
namespace {

// The teaching room: long clocks and beginners at its tables, and a round's scores
// shown but never paid, however short a loser is.
TEST_F(RoomFairPlay, TheTeachingRoomHasLongClocksBeginnersAndNoGoldAtStake) {
  struct Case {
    const char* name;
    bool teaching;
    uint8_t strength;
    int discard_s, claim_s;
    int64_t gold_after[4];
  };
  // The same round with chair 1 holding 4. The ordinary room pays it as far as the gold goes. The
  // teaching room leaves the balances as they were, so chair 1 still has its 4.
  const Case cases[] = {
      {"ordinary room", false, mjserver::kComputerExpert, 15, 8, {124, 0, 90, 90}},
      {"teaching room", true, mjserver::kComputerBeginner, 60, 30, {100, 4, 100, 100}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_.teaching = c.teaching;
    config_.computer_strength = c.strength;
    // The factory writes here by reference each time it makes a table. The room holding that
    // factory is reset at the end of the case, before this goes out of scope.
    mjserver::TableGameOptions seen;
    room_ = std::make_unique<mjserver::RoomService>(
        ctx_, config_, [&seen](mjserver::TableSink& s, const mjserver::TableGameOptions& o) {
          seen = o;
          return std::make_unique<ScriptedGame>(s);
        });
    std::vector<Person*> at;
    for (int chair = 0; chair < 4; ++chair) {
      at.push_back(&Join("Pupil" + std::to_string(n++), 100));
      Send(*at[chair], 2, 1, SeatRequest(0, static_cast<uint16_t>(chair)));
    }
    EXPECT_EQ(seen.discard_clock_s, c.discard_s);
    EXPECT_EQ(seen.claim_clock_s, c.claim_s);
    for (uint8_t s : seen.computer_strength) EXPECT_EQ(s, c.strength);
    Deposit(at[1]->id, 96);  // chair 1 keeps 4 in hand
    room_->BalanceChanged(at[1]->id);
    Send(*at[0], 100, 12, Deltas4({30, -10, -10, -10}));
    for (int chair = 0; chair < 4; ++chair) EXPECT_EQ(Gold(at[chair]->id), c.gold_after[chair]);
    room_.reset();
  }
}

TEST(RoomConfigFile, StrengthsAndTheTeachingRoomAreRead) {
  std::vector<mjserver::RoomConfig> rooms;
  std::string error;
  // The second room is marked as teaching and names no strength, and the fourth has neither, which
  // gives it the intermediate default.
  ASSERT_TRUE(mjserver::ParseRoomConfig(
      R"({"rooms": [{"server_id": 1, "name": "新手场", "port": 4130, "computer": "初级"},
                    {"server_id": 2, "name": "教学场", "port": 4131, "teaching": true},
                    {"server_id": 3, "name": "高级场", "port": 4132, "computer": "高级"},
                    {"server_id": 4, "name": "中级场", "port": 4133}]})",
      &rooms, &error))
      << error;
  EXPECT_EQ(rooms[0].computer_strength, mjserver::kComputerBeginner);
  EXPECT_TRUE(rooms[1].teaching);
  EXPECT_EQ(rooms[2].computer_strength, mjserver::kComputerExpert);
  EXPECT_EQ(rooms[3].computer_strength, mjserver::kComputerIntermediate);
  // An unknown strength fails the whole parse instead of falling back to that default.
  EXPECT_FALSE(mjserver::ParseRoomConfig(
      R"({"rooms": [{"server_id": 1, "name": "a", "port": 4130, "computer": "大师"}]})", &rooms,
      &error));
  // The built-in list: beginners in 新手场 and in the one teaching room.
  int teaching = 0;
  for (const auto& r : mjserver::DefaultRooms()) {
    if (r.name == "新手场") EXPECT_EQ(r.computer_strength, mjserver::kComputerBeginner);
    if (!r.teaching) continue;
    ++teaching;
    EXPECT_EQ(r.computer_strength, mjserver::kComputerBeginner);
  }
  EXPECT_EQ(teaching, 1);
}

}  // namespace
}  // namespace mjtest
