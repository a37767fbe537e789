// The connection core's bounds: silent and stalled streams, connection count,
// and a client that does not read.
#include "ServerFixture.h"

namespace mjtest {
namespace {

class ServerConnection : public ServerTest {};

TEST_F(ServerConnection, SilentAndStalledStreamsAreClosedOthersServed) {
  auto o = TestOptions(dir_);
  o.limits.first_packet_ms = 200;
  o.limits.packet_grace_ms = 200;
  StartServer(o);

  TestClient silent;
  ASSERT_TRUE(silent.Connect(Address(), 9005));
  EXPECT_TRUE(silent.WaitClosed(20000)) << "never sent a packet";

  TestClient stalled;
  ASSERT_TRUE(stalled.Connect(Address(), 4130));
  const uint8_t half[] = {0x66, 0x00, 0x40, 0x00, 0x01};
  ASSERT_TRUE(stalled.SendRaw(half));
  EXPECT_TRUE(stalled.WaitClosed(20000)) << "half a packet, then nothing";

  TestClient fine;
  ASSERT_TRUE(fine.Connect(Address(), 9005));
  ASSERT_TRUE(fine.Send(1, 20, GuestLogon("5f4dcc3b5aa765d61d8327deb882cf99", "DEV-FINE")));
  EXPECT_TRUE(ReadLogon(fine));
}

TEST_F(ServerConnection, ConnectionsBeyondTheLimitAreClosedAtOnce) {
  auto o = TestOptions(dir_);
  o.limits.max_connections = 2;
  StartServer(o);
  // Accepts run in connect order, so the third is the one over the limit.
  TestClient a, b, c;
  ASSERT_TRUE(a.Connect(Address(), 9002));
  ASSERT_TRUE(b.Connect(Address(), 9002));
  ASSERT_TRUE(c.Connect(Address(), 9002));
  EXPECT_TRUE(c.WaitClosed());
  // The first two are served; a bank reply keeps its connection open.
  std::vector<uint8_t> bank(52);
  for (TestClient* t : {&a, &b}) {
    ASSERT_TRUE(t->Send(4, 165, bank));
    EXPECT_TRUE(t->WaitFor(4, 166));
  }
  // Other listeners count their own connections.
  TestClient room;
  ASSERT_TRUE(room.Connect(Address(), 9005));
  ASSERT_TRUE(room.Send(1, 20, GuestLogon("5f4dcc3b5aa765d61d8327deb882cf99", "DEV-LIMIT")));
  EXPECT_TRUE(ReadLogon(room));
}

TEST_F(ServerConnection, AClientThatDoesNotReadIsCutAtTheSendQueueBound) {
  auto o = TestOptions(dir_);
  o.limits.max_send_queue = 600;  // less than one logon reply sequence
  StartServer(o);
  TestClient c;
  ASSERT_TRUE(c.Connect(Address(), 9005));
  ASSERT_TRUE(c.Send(1, 20, GuestLogon("5f4dcc3b5aa765d61d8327deb882cf99", "DEV-QUEUE")));
  std::vector<Packet> got;
  EXPECT_FALSE(c.WaitFor(1, 102, &got)) << "the sequence cannot complete";
  EXPECT_TRUE(c.WaitClosed());
}

}  // namespace
}  // namespace mjtest
