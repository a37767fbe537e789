// The room session: connect and logon, refusals, logon finished, notices, heartbeat,
// hidden-room notices and the automatic reconnect.
#include <gtest/gtest.h>

#include "engine/services/Log.h"
#include "tests/room/RoomSessionFixture.h"

namespace roomtest {
namespace {

using RoomSession = RoomSessionTest;

// Checks the logon payload by offset: 52 bytes, with the user id at 8, a zero-terminated text at
// 12 and a 16-bit value at 46. The room's poll loop must be on as well, since later messages reach
// the room through it.
TEST_F(RoomSession, ConnectSendsTheLogonRequest) {
  std::optional<Packet> logon = Connect();
  ASSERT_TRUE(logon);
  ASSERT_EQ(logon->payload.size(), 52u);
  EXPECT_EQ(Get32(logon->payload, 0), 0x0009000Au);
  EXPECT_EQ(Get32(logon->payload, 8), kMe);
  // The string is built up to the first zero byte, so this also proves a terminator at offset 44,
  // right after the 32 characters that start at 12.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&logon->payload[12])),
            "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(Get16(logon->payload, 46), 2);
  EXPECT_TRUE(room().loop);
}

// A missing server ends the connect before a socket exists. The room stays open without a message,
// unlike the refused connect below, which shows an error and pops.
TEST_F(RoomSession, NoCurrentServerMeansNoConnectionAndNoMessage) {
  g_GlobalUnits.current_server = nullptr;
  EXPECT_FALSE(room().ConnectGameServer());
  EXPECT_EQ(room().GetRoomSocket(), nullptr);
  EXPECT_TRUE(room().messages.empty());
  EXPECT_EQ(room().pops, 0);
}

// The peer stops listening first, so the connect is refused at once. 111 is ECONNREFUSED on Linux,
// which ties the expected text to that platform.
TEST_F(RoomSession, RefusedConnectShowsTheErrorAndPops) {
  peer_.StopListening();
  EXPECT_FALSE(room().ConnectGameServer());
  ASSERT_EQ(room().messages.size(), 1u);
  EXPECT_EQ(room().messages[0], "网络错误号:111");
  EXPECT_EQ(room().pops, 1);
  EXPECT_EQ(room().GetRoomSocket(), nullptr);
  EXPECT_FALSE(room().loop);
}

// A refusal is 8 bytes followed by an optional text. With the bare 8 bytes the room closes without
// a message; with a text it shows that text, and it pops once either way.
TEST_F(RoomSession, LogonRefusal) {
  struct Case {
    Bytes payload;
    std::vector<std::string> messages;
  } cases[] = {
      {Bytes(8, 0), {}},
      {[] { Bytes b(8, 0); Bytes t = Text(u2a("房间已满")); b.insert(b.end(), t.begin(), t.end()); return b; }(),
       {"房间已满"}},
  };
  for (const Case& c : cases) {
    // Running SetUp by hand gives each case a fresh room and peer, so the exact counts of pops and
    // messages do not include the case before.
    SetUp();
    ASSERT_TRUE(Connect());
    Deliver(1, 101, c.payload);
    EXPECT_EQ(room().messages, c.messages);
    EXPECT_EQ(room().pops, 1);
    EXPECT_FALSE(room().teardown_in_read);
    EXPECT_EQ(room().GetRoomSocket(), nullptr);
    EXPECT_FALSE(room().loop);
    EXPECT_TRUE(peer_.ClientClosed());
  }
  // Shorter than 8 bytes: logged and ignored.
  SetUp();
  ASSERT_TRUE(Connect());
  Deliver(1, 101, Bytes(7, 0));
  EXPECT_EQ(room().pops, 0);
  EXPECT_NE(room().GetRoomSocket(), nullptr);
}

// Passes 4135 to the fixture. With this value the end of logon leads to a seat request, while 4134
// in PrivateTableRoom below opens the private tables.
class OrdinaryRoom : public RoomSessionTest {
 protected:
  OrdinaryRoom() : RoomSessionTest(4135) {}
};

TEST_F(OrdinaryRoom, LogonFinishedAsksForAnySeat) {
  Enter(2);
  Deliver(1, 102);
  const std::vector<Packet> sent = Sent();
  ASSERT_EQ(Commands(sent), std::vector<std::string>{"2/1"});
  // Table and chair are both 0xFFFF, meaning any seat, and the last byte is the length of an empty
  // password.
  EXPECT_EQ(sent[0].payload, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(room().private_tables_opened, 0);
}

// With 256 in place of 2, the end of logon neither asks for a seat nor creates a view.
TEST_F(RoomSession, LogonFinishedInAMatchRoomWaits) {
  Enter(256);
  Deliver(1, 102);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(room().view(), nullptr);
}

TEST_F(RoomSession, LogonFinishedWhileSeatedStartsTheGameClient) {
  // The configuration and the player's record are delivered by hand instead of through Enter, so
  // that the player is already seated at table 4, chair 0 before 1/102 arrives. The room must then
  // create the view and not ask for another seat.
  ASSERT_TRUE(Connect());
  Deliver(3, 100, RoomConfig(60, 2, 0, 0));
  UserFields me;
  me.user_id = kMe;
  me.table = 4;
  me.chair = 0;
  me.status = 5;
  Deliver(2, 100, UserEnter(me));
  Deliver(1, 102);
  ASSERT_NE(room().view(), nullptr);
  EXPECT_TRUE(Sent().empty());  // no seat request
}

class PrivateTableRoom : public RoomSessionTest {
 protected:
  PrivateTableRoom() : RoomSessionTest(4134) {}
};

TEST_F(PrivateTableRoom, LogonFinishedOpensThePrivateTablesInsteadOfASeat) {
  Enter(2);
  Deliver(1, 102);
  EXPECT_EQ(room().private_tables_opened, 1);
  EXPECT_TRUE(Sent().empty());
}

// The type decides two things separately: 0x0002 shows the text and stays, 0x1002 shows it and
// closes, and 0x4000 closes without showing it.
TEST_F(RoomSession, SystemNotices) {
  struct Case {
    std::uint16_t type;
    bool message;
    bool closes;
  } cases[] = {{0x0002, true, false}, {0x1002, true, true}, {0x4000, false, true}};
  for (const Case& c : cases) {
    SetUp();
    Enter();
    Deliver(10, 100, SystemNotice(c.type, u2a("维护通知")));
    EXPECT_EQ(room().messages.size(), c.message ? 1u : 0u) << c.type;
    if (c.message) {
      EXPECT_EQ(room().messages[0], "维护通知");
    }
    EXPECT_EQ(room().pops, c.closes ? 1 : 0) << c.type;
    EXPECT_FALSE(room().teardown_in_read);
    if (c.closes) {
      EXPECT_EQ(room().GetRoomSocket(), nullptr);
      // The room sends an empty 2/4 packet before it closes the socket, so the peer can still read
      // it ahead of the end of the connection.
      std::optional<Packet> leave = peer_.Receive();
      ASSERT_TRUE(leave);
      EXPECT_EQ(leave->main, 2);
      EXPECT_EQ(leave->sub, 4);
      EXPECT_TRUE(leave->payload.empty());
      EXPECT_TRUE(peer_.ClientClosed());
    } else {
      EXPECT_TRUE(Sent().empty());
    }
  }
}

// A notice is a 16-bit type, a 16-bit text length and the text. The room must limit the length
// field to the bytes that really arrived.
TEST_F(RoomSession, ShortOrOversizedNoticesNeverReadPastThePayload) {
  Enter();
  Deliver(10, 100, Bytes(8, 0));  // not more than 8 bytes: ignored
  Bytes lying = SystemNotice(0x0002, "abcdef");
  // The true length is 7, six letters and the terminator. The field now claims 65535, yet the
  // message must still come out as the six letters.
  Put16(lying, 2, 0xFFFF);
  Deliver(10, 100, lying);
  ASSERT_EQ(room().messages.size(), 1u);
  EXPECT_EQ(room().messages[0], "abcdef");
  EXPECT_EQ(room().pops, 0);
}

// The notice closes the room only if the room hides its users and the value is 1. Each condition
// is first tried without the other, and only the last delivery pops and sets reenter_room.
TEST_F(RoomSession, HiddenRoomNotice) {
  Enter(2, 0);
  Bytes one(4, 0);
  one[0] = 1;
  Deliver(8, 502, one);  // not a hiding room: ignored
  EXPECT_EQ(room().pops, 0);
  // A second configuration during the session replaces the first, which turns hiding on without a
  // new logon.
  Deliver(3, 100, RoomConfig(60, 2, 1, 0));
  Deliver(8, 502, Bytes{2, 0, 0, 0});
  EXPECT_EQ(room().pops, 0);
  Deliver(8, 502, one);
  EXPECT_EQ(room().pops, 1);
  EXPECT_TRUE(g_GlobalUnits.reenter_room);
  EXPECT_TRUE(peer_.ClientClosed());
}

// Two conditions must hold before a heartbeat is scheduled: a non-zero interval and a started
// view. The interval arrives in milliseconds and is scheduled in seconds, so 3000 becomes 3.0.
TEST_F(RoomSession, HeartbeatStartsOnlyWithAnIntervalAndOnceTheViewStarted) {
  Enter(2, 0, 0);
  SeatAndStartView();
  EXPECT_EQ(room().heartbeat_schedules, 0);

  SetUp();
  Enter(2, 0, 3000);
  // This seats the player and creates the view but does not start it, which SeatAndStartView would
  // do in one go.
  Deliver(2, 101, UserStatus(kMe, 5, 1, 2));
  EXPECT_EQ(room().heartbeat_schedules, 0);  // the view is still loading
  room().view()->StartGameViewSuccess(&room(), room().view());
  EXPECT_FLOAT_EQ(room().heartbeat_period, 3.0f);
}

// Each HeartBeatTime call sends one 2/5 packet and raises the pending count. After four calls the
// count is 4 and the room is still open; the fifth sends its packet too, then closes the room with
// a message and stops the schedule.
TEST_F(RoomSession, FiveUnansweredHeartbeatsCloseTheRoom) {
  Enter(2, 0, 3000);
  SeatAndStartView();
  for (int i = 1; i <= 4; ++i) {
    room().HeartBeatTime(3.0f);
    EXPECT_EQ(room().pops, 0) << i;
  }
  EXPECT_EQ(room().GetHeartbeatPending(), 4);
  room().HeartBeatTime(3.0f);
  EXPECT_EQ(room().pops, 1);
  EXPECT_EQ(room().messages, std::vector<std::string>{"与服务器断开连接!"});
  EXPECT_FALSE(room().loop);
  EXPECT_EQ(room().heartbeat_period, 0);
  int beats = 0;
  // Reads everything the peer received and counts only the heartbeats, since the seating sends
  // packets of its own.
  while (std::optional<Packet> p = peer_.Receive())
    if (p->main == 2 && p->sub == 5) ++beats;
  EXPECT_EQ(beats, 5);
}

// A 2/108 reply brings the pending count from 1 back to 0. Twenty answered beats are four times
// the limit of five, so a count that was not reset would close the room here.
TEST_F(RoomSession, InterleavedRepliesKeepTheHeartbeatAlive) {
  Enter(2, 0, 3000);
  SeatAndStartView();
  for (int i = 0; i < 20; ++i) {
    room().HeartBeatTime(3.0f);
    EXPECT_EQ(room().GetHeartbeatPending(), 1);
    Deliver(2, 108);
    EXPECT_EQ(room().GetHeartbeatPending(), 0);
  }
  EXPECT_EQ(room().pops, 0);
}

// Losing the connection after logon is silent: no message and no pop, only a new connect and a
// second logon with the same user id. Both loops share one real-time deadline of 20 seconds, so a
// failure cannot hang the test.
TEST_F(RoomSession, ReconnectsAtOnceAfterTheServerClosesAndLogsOnAgain) {
  Enter();
  Deliver(1, 102);
  peer_.CloseConnection();
  // The loss is seen on a poll, the new connect starts on the next one without waiting.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!peer_.HasPendingConnection() && std::chrono::steady_clock::now() < end)
    room().GameServerLoop(1.0f / 60);
  ASSERT_TRUE(peer_.Accept());
  // Accepting completes only the server's side. The room has to be polled further until its own
  // socket reports state 2, and only then is the logon awaited.
  while (room().GetRoomSocket()->GetConnectState() != 2 &&
         std::chrono::steady_clock::now() < end)
    room().GameServerLoop(1.0f / 60);
  std::optional<Packet> logon = peer_.ReceiveCommand(1, 2);
  ASSERT_TRUE(logon);
  EXPECT_EQ(Get32(logon->payload, 8), kMe);
  EXPECT_TRUE(room().messages.empty());
  EXPECT_EQ(room().pops, 0);
}

// The pause after a failed attempt goes 0.5, 1, 2 and then stays at 2 seconds, and the room keeps
// trying without a message or a pop. Pauses are measured by the time passed to GameServerLoop, so
// the test does not have to wait for them.
TEST_F(RoomSession, FailedReconnectsPauseHalfASecondDoublingToTwo) {
  Enter();
  Deliver(1, 102);
  peer_.StopListening();
  peer_.CloseConnection();
  const float expected[] = {0.5f, 1, 2, 2, 2, 2, 2};
  for (int i = 0; i < 7; ++i) {
    // Poll without letting virtual time pass until this attempt has failed; no poll waits.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // An attempt is over only when the counter has reached i + 1 and no connect is under way.
    while ((room().GetReconnectAttempts() != i + 1 || room().IsReconnecting()) &&
           std::chrono::steady_clock::now() < end) {
      const auto t0 = std::chrono::steady_clock::now();
      room().GameServerLoop(0);
      EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
    }
    ASSERT_EQ(room().GetReconnectAttempts(), i + 1);
    EXPECT_FLOAT_EQ(room().GetReconnectPause(), expected[i]) << i;
    // Splits the pause to test its end from both sides. For i = 1 the pause is 1 second: 0.75
    // passes and the counter must still be 2, then the last 0.25 lets the next attempt begin,
    // which the next round waits for.
    room().GameServerLoop(expected[i] - 0.25f);
    EXPECT_EQ(room().GetReconnectAttempts(), i + 1) << "attempt before the pause was over";
    room().GameServerLoop(0.25f);
  }
  EXPECT_EQ(room().pops, 0);
  EXPECT_TRUE(room().messages.empty());
}

// The packet has no payload, so the message is the room's own text and not one from the server.
TEST_F(RoomSession, ScoreTooLowClosesAndPops) {
  Enter();
  Deliver(2, 106);
  EXPECT_EQ(room().pops, 1);
  EXPECT_EQ(room().messages, std::vector<std::string>{"分数不足!"});
  EXPECT_FALSE(room().teardown_in_read);
  EXPECT_TRUE(peer_.ClientClosed());
}

TEST_F(RoomSession, SeatRefusedPopsAndShowsTheServerText) {
  Enter();
  Deliver(2, 103, Text(u2a("桌子已满")));
  EXPECT_EQ(room().pops, 1);
  EXPECT_EQ(room().messages, std::vector<std::string>{"桌子已满"});
  EXPECT_FALSE(room().teardown_in_read);
  // An unterminated text is read only up to the end of the payload.
  SetUp();
  Enter();
  // Without the terminator the payload is exactly four bytes, and all four must appear with
  // nothing after them.
  Deliver(2, 103, Text("full", false));
  EXPECT_EQ(room().messages, std::vector<std::string>{"full"});
}

// Differs from a closing notice, which sends 2/4 first: here the peer sees the connection end with
// no packet before it.
TEST_F(RoomSession, CloseGameClientSendsNoLeavePacket) {
  Enter();
  room().CloseGameClient();
  EXPECT_EQ(room().pops, 1);
  EXPECT_FALSE(room().loop);
  EXPECT_FALSE(peer_.Receive());
  EXPECT_TRUE(peer_.ClientClosed());
}

}  // namespace
}  // namespace roomtest

namespace roomtest {
namespace {

// A configuration record has 24 bytes, so 23 is one too few. The 0xFF filling would show up in the
// interval or the table count if any field were taken over before the length check.
TEST_F(RoomSession, AShortRecordWritesOneErrorLineAndChangesNothing) {
  Enter(2, 0, 3000);
  std::vector<std::string> errors;
  eng::SetLogSink([&](eng::LogLevel level, std::string_view line) {
    if (level == eng::LogLevel::Error) errors.emplace_back(line);
  });
  Deliver(3, 100, Bytes(23, 0xFF));
  // The sink holds a reference to the local vector, so it is removed before the first ASSERT,
  // which can leave the test early.
  eng::SetLogSink({});
  ASSERT_EQ(errors.size(), 1u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The source line number after the prefix is left open.
  EXPECT_EQ(errors[0].rfind("Classes/room/RoomSession.cpp function:OnSocketMainInfo line:", 0), 0u)
      << errors[0];
  EXPECT_EQ(room().GetHeartbeatInterval(), 3000u);
  EXPECT_EQ(room().GetTableCount(), 60);
}

}  // namespace
}  // namespace roomtest
