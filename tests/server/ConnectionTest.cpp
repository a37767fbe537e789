// The connection core's bounds: silent and stalled streams, connection count,
// and a client that does not read.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <future>
#include <map>
#include <thread>

#include "ServerFixture.h"
#include "server/net/TcpServer.h"

namespace mjtest {
namespace {

// Checks how the server treats clients that are silent, slow, too many or not reading, mostly by
// lowering one limit until a test client can reach it. The first tests talk to a whole server, in
// one case a forked child with few descriptors. The later ones run a bare TcpServer with a
// ReplyHandler on a loop thread of their own, which lets a test choose how much is sent back and
// when. There, state that belongs to the loop is read through OnLoop. What a test sees is mostly
// whether its connection is closed and which packets came before that.
class ServerConnection : public ServerTest {};

constexpr const char* kDigest = "5f4dcc3b5aa765d61d8327deb882cf99";

// A tool connection after a bank reply, or a room connection after its logon.
bool OpenLoggedIn(TestClient& c, uint16_t port, const std::string& address, const Logon& who) {
  // The tool port gets a request of 52 zero bytes, so who matters only for a room port.
  if (!c.Connect(address, port)) return false;
  if (port == 9002) return c.Send(4, 165, std::vector<uint8_t>(52)) && c.WaitFor(4, 166);
  return c.Send(1, 2, RoomLogon(who.user_id, who.token)) && c.WaitFor(1, 102).has_value();
}

bool ClosedNow(TestClient& c) {
  // A poll without waiting first: a quiet open connection costs no time. Readable may mean data as
  // well as an end, so WaitClosed then has 50 ms to tell them apart.
  pollfd p{c.fd(), POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  return c.WaitClosed(50);
}

TEST_F(ServerConnection, SilentAndStalledStreamsAreClosedOthersServed) {
  auto o = TestOptions(dir_);
  // The 20 s waits below are only a ceiling for a slow machine; the limits themselves are 200 ms.
  o.limits.first_packet_ms = 200;
  o.limits.packet_grace_ms = 200;
  StartServer(o);

  TestClient silent;
  ASSERT_TRUE(silent.Connect(Address(), 9005));
  EXPECT_TRUE(silent.WaitClosed(20000)) << "never sent a packet";

  TestClient stalled;
  ASSERT_TRUE(stalled.Connect(Address(), 4130));
  // The head announces 64 bytes (0x40, 0x00, low byte first) and only five are sent, so the packet
  // stays incomplete.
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

TEST_F(ServerConnection, AllServersTogetherStayBelowTheDescriptorLimitRaisedAtStart) {
  auto o = TestOptions(dir_);
  // All 120 clients come from one address, so this bound must lie above 120; otherwise it would
  // refuse them before the descriptors run out.
  o.limits.max_per_address = 1000;
  // The clients stay silent through 150 rounds of at least 10 ms, so the first-packet limit must
  // be far longer than that.
  o.limits.first_packet_ms = 60000;
  struct Case {
    rlim_t soft, hard;
    int refused;  // of 120 connections
  };
  // 200 leaves room for 100 connections next to the server's own descriptors.
  for (const Case& k : {Case{200, 200, 20}, Case{200, 400, 0}}) {
    SCOPED_TRACE(k.hard);
    // The lowered limit holds for the child alone; this process needs its own descriptors for the
    // 120 clients.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit low{k.soft, k.hard};
      setrlimit(RLIMIT_NOFILE, &low);
      mjserver::PlatformServer server(o);
      std::string error;
      // _exit skips the exit handlers and buffered output that the child copied from the test
      // process.
      _exit(server.Run(&error) ? 0 : 1);
    }
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 120; ++i) {
      clients.push_back(std::make_unique<TestClient>());
      ASSERT_TRUE(clients.back()->Connect(o.address, 9005));
    }
    int refused = 0;
    // A closed connection goes on reporting its end, so each client is marked and counted once.
    std::vector<bool> gone(clients.size());
    for (int round = 0; round < 150; ++round) {
      for (size_t i = 0; i < clients.size(); ++i)
        if (!gone[i] && ClosedNow(*clients[i])) gone[i] = true, ++refused;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(refused, k.refused);
    clients.clear();
    // Nothing is stuck: a new client is served.
    bool served = false;
    // The server learns of the closed clients with some delay, so a refused attempt is repeated.
    for (int i = 0; i < 50 && !served; ++i) {
      TestClient c;
      ASSERT_TRUE(c.Connect(o.address, 9005));
      served =
          c.Send(1, 20, GuestLogon(kDigest, "DEV-FD-" + std::to_string(k.hard))) && ReadLogon(c);
    }
    EXPECT_TRUE(served);
    kill(child, SIGKILL);
    // Reaping the child makes sure that it is gone, with its listening ports, before the next case
    // starts a server.
    waitpid(child, nullptr, 0);
  }
}

// ---- limits that a client's own pace runs into ----------------------------------------

class ServerPace : public ServerTest {};

TEST_F(ServerPace, AByteAtATimeIsCutThoughEveryByteIsFresh) {
  auto o = TestOptions(dir_);
  // The first-packet and idle limits are kept out of the way, which leaves the packet's grace time
  // and the receive rate to end the connection.
  o.limits.first_packet_ms = 60000;
  o.limits.idle_ms = 0;
  o.limits.packet_grace_ms = 300;
  o.limits.min_receive_rate = 50;
  StartServer(o);
  const Logon who = Register("pacetrickle");
  for (uint16_t port : {uint16_t{9002}, uint16_t{4130}}) {
    SCOPED_TRACE(port);
    TestClient c;
    ASSERT_TRUE(OpenLoggedIn(c, port, Address(), who));
    // A packet of 64 bytes, one byte every 100 ms: 10 bytes/s.
    const uint8_t head[] = {0x66, 0x00, 0x40, 0x00};
    bool closed = false;
    // At most 60 of the 64 bytes are sent, so the packet never completes; 10 bytes/s stays below
    // the required 50.
    for (int i = 0; i < 60 && !closed; ++i) {
      const uint8_t b = i < 4 ? head[i] : 0;
      if (!c.SendRaw(std::span<const uint8_t>(&b, 1))) break;
      closed = ClosedNow(c) || c.WaitClosed(100);
    }
    EXPECT_TRUE(closed) << "a trickle keeps its connection";
  }
}

TEST_F(ServerPace, SilenceBeforeLogonIsCutALoggedOnUserMayBeSilent) {
  auto o = TestOptions(dir_);
  o.limits.first_packet_ms = 300;
  o.limits.packet_grace_ms = 300;
  o.limits.idle_ms = 300;
  // No lifetime limit here, so that the tool connection ends by idling.
  o.tool_lifetime_ms = 0;
  StartServer(o);
  const Logon who = Register("pacesilent");
  TestClient tool, room;
  ASSERT_TRUE(OpenLoggedIn(tool, 9002, Address(), who));
  ASSERT_TRUE(OpenLoggedIn(room, 4130, Address(), who));
  EXPECT_TRUE(tool.WaitClosed(5000)) << "a tool connection idles";
  // Far past every limit, the room user is still served.
  EXPECT_FALSE(room.WaitClosed(1500));
  ASSERT_TRUE(room.Send(2, 5));
  EXPECT_TRUE(room.WaitFor(2, 108));
}

TEST_F(ServerPace, AToolConnectionEndsAfterItsLifetimeHoweverBusy) {
  auto o = TestOptions(dir_);
  o.tool_lifetime_ms = 500;
  StartServer(o);
  TestClient c;
  ASSERT_TRUE(c.Connect(Address(), 9002));
  bool closed = false;
  // Up to 50 rounds of about 100 ms, some 5 s, against a lifetime of 500 ms.
  for (int i = 0; i < 50 && !closed; ++i) {
    // A whole request every 100 ms: never idle.
    if (!c.Send(4, 165, std::vector<uint8_t>(52))) break;
    // The end may fall between a request and its reply, so a missing reply counts as closed.
    closed = !c.WaitFor(4, 166).has_value();
    if (!closed) closed = c.WaitClosed(100);
  }
  EXPECT_TRUE(closed);
}

TEST_F(ServerPace, ConnectionsPerSourceAddressAreCountedOverAllServers) {
  auto o = TestOptions(dir_);
  o.limits.max_per_address = 2;
  StartServer(o);
  // The clients connect from these source addresses, so the two are counted apart.
  const std::string one = UniqueLoopback(), other = UniqueLoopback();
  TestClient a, b;
  for (TestClient* t : {&a, &b}) {
    ASSERT_TRUE(t->Connect(Address(), 9002, 10000, one));
    ASSERT_TRUE(t->Send(4, 165, std::vector<uint8_t>(52)));
    ASSERT_TRUE(t->WaitFor(4, 166));  // accepted, and kept open by the bank reply
  }
  TestClient third;
  ASSERT_TRUE(third.Connect(Address(), 9005, 10000, one));
  EXPECT_TRUE(third.WaitClosed()) << "a third from the same address, on another server";
  TestClient elsewhere;
  ASSERT_TRUE(elsewhere.Connect(Address(), 9005, 10000, other));
  ASSERT_TRUE(elsewhere.Send(1, 20, GuestLogon(kDigest, "DEV-OTHER")));
  EXPECT_TRUE(ReadLogon(elsewhere));
  // A closed connection gives its place back.
  a.Close();
  bool served = false;
  // b still holds one of the two places, so this succeeds only once the server has noticed that a
  // is gone; hence the retries.
  for (int i = 0; i < 50 && !served; ++i) {
    TestClient again;
    ASSERT_TRUE(again.Connect(Address(), 9005, 10000, one));
    served = again.Send(1, 20, GuestLogon(kDigest, "DEV-AGAIN")) && ReadLogon(again);
  }
  EXPECT_TRUE(served);
}

// ---- the transport on its own ----------------------------------------------------------

// Packets (1, n): n replies of 4,000 bytes to the sender. Packets (2, ms): one
// reply (2, 0) after ms milliseconds, as a server that is slow to answer. Packets
// (3, 0): two announcements (3, 1) and (3, 2); (3, 1): those, a reply (3, 3), a close.
// (4, n): n announcements of 4,000 bytes to the sender; (5, 0): one announcement
// (5, 1) shared by every open connection.
class ReplyHandler : public mjserver::PacketHandler {
 public:
  explicit ReplyHandler(asio::io_context& io) : io_(io) {}
  void OnOpen(mjserver::Peer& p) override { open_[p.Id()] = &p; }
  void OnClose(mjserver::Peer& p) override { open_.erase(p.Id()); }
  void OnPacket(mjserver::Peer& peer, uint16_t main, uint16_t sub,
                std::span<const uint8_t>) override {
    // Counted for each packet, also for kinds without a branch below, so a test can wait until its
    // packets have been handled.
    ++packets;
    if (main == 1) {
      const std::vector<uint8_t> chunk(4000, 7);
      for (int i = 0; i < sub; ++i) peer.Send(1, 1, chunk);
    } else if (main == 2) {
      auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(sub));
      // The id is kept instead of the peer, which may close before the timer fires; the lookup in
      // open_ then finds nothing and no reply is sent.
      const uint64_t id = peer.Id();
      // The handler holds the timer's shared_ptr: without it the timer would be destroyed at the
      // end of this branch, and its wait cancelled.
      timer->async_wait([this, timer, id](const asio::error_code&) {
        if (auto it = open_.find(id); it != open_.end()) it->second->Send(2, 0);
      });
    } else if (main == 4) {
      const std::vector<uint8_t> chunk(4000, 4);
      for (int i = 0; i < sub; ++i) peer.SendSoon(4, 1, chunk);
    } else if (main == 5) {
      auto shared = std::make_shared<const mjserver::Announcement>(
          mjserver::Announcement{5, 1, std::vector<uint8_t>(100, 5)});
      for (auto& [id, p] : open_) p->Announce(shared);
    } else if (main == 3) {
      peer.SendSoon(3, 1, {});
      peer.SendSoon(3, 2, {});
      if (sub == 1) {
        peer.Send(3, 3);
        peer.Close();
      }
    }
  }
  // A plain int that the loop's thread changes, so tests read it through OnLoop.
  int packets = 0;

 private:
  asio::io_context& io_;
  // Pointers that are not owned: OnOpen adds them and OnClose removes them, so an entry stands for
  // an open connection.
  std::map<uint64_t, mjserver::Peer*> open_;
};

class TransportTest : public ::testing::Test {
 protected:
  void Start(mjserver::NetLimits limits) {
    server_ = std::make_unique<mjserver::TcpServer>(io_, handler_, limits, "test");
    std::string error;
    // Port 0 lets the system choose; Port() gives the result. Listening comes before the thread
    // starts, so the port is known when Start returns.
    ASSERT_TRUE(server_->Listen(address_, 0, &error)) << error;
    thread_ = std::thread([this] { io_.run(); });
  }
  // Runs f on the loop's thread and blocks until its result is there. The loop must be running,
  // and the caller must not be on its thread, or the wait would never end.
  template <typename F>
  auto OnLoop(F f) {
    std::packaged_task<decltype(f())()> task(f);
    auto result = task.get_future();
    asio::post(io_, [&task] { task(); });
    return result.get();
  }
  void TearDown() override {
    // If Start failed or was never called there is no loop to post to, and OnLoop would block
    // forever.
    if (thread_.joinable()) {
      // The server stops on the loop's thread, where its handlers run; only then is the loop ended
      // and joined.
      OnLoop([this] {
        server_->Stop();
        return 0;
      });
      work_.reset();
      io_.stop();
      thread_.join();
    }
  }
  uint16_t Port() const { return server_->Port(); }

  asio::io_context io_;
  // Keeps io_.run() from returning whenever the loop has nothing to do.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{
      asio::make_work_guard(io_)};
  ReplyHandler handler_{io_};
  // Declared after io_ and handler_, which it was given by reference, so it is destroyed before
  // them.
  std::unique_ptr<mjserver::TcpServer> server_;
  std::thread thread_;
  std::string address_ = UniqueLoopback();
};

TEST_F(TransportTest, AWholePacketMeetsTheClientsLimitsHoweverLongTheAnswerTakes) {
  mjserver::NetLimits limits;
  limits.first_packet_ms = 200;
  limits.packet_grace_ms = 200;
  limits.idle_ms = 0;
  Start(limits);
  TestClient c;
  ASSERT_TRUE(c.Connect(address_, Port()));
  // The answer takes 900 ms, far beyond both 200 ms limits: the time the server needs is not held
  // against the client.
  ASSERT_TRUE(c.Send(2, 900));
  EXPECT_TRUE(c.WaitFor(2, 0)) << "closed while the server worked";
}

TEST_F(TransportTest, OverTheOutputBudgetTheReaderWithTheMostQueuedGoesFirst) {
  mjserver::NetLimits limits;
  limits.output_budget = 700 * 1024;
  // The largest ask, 150 * 4,000 = 600,000 bytes, stays below this bound of 665,600, so only the
  // shared budget of 716,800 can close its connection. With one ask of 38 * 4,000 = 152,000 added,
  // the total is 752,000 and over the budget; the two small ones alone need 304,000.
  limits.max_send_queue = 650 * 1024;
  limits.socket_send_buffer = 16 * 1024;
  Start(limits);
  // None of them reads until the end, and the kernel takes in little for them.
  TestClient most, fewer, fewest;
  const std::pair<TestClient*, int> asks[] = {{&most, 150}, {&fewer, 38}, {&fewest, 38}};
  int sent = 0;
  for (auto [c, n] : asks) {
    ASSERT_TRUE(c->Connect(address_, Port(), 10000, "", 2048));
    ASSERT_TRUE(c->Send(1, static_cast<uint16_t>(n)));
    ++sent;
    // Each ask is handled before the next is sent, so the largest queue is already there when the
    // others grow.
    for (int i = 0; i < 500 && OnLoop([this] { return handler_.packets; }) < sent; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<Packet> got;
  // No (9, 9) is ever sent: the wait just collects what arrives until the connection ends or the
  // time is up.
  EXPECT_FALSE(most.WaitFor(9, 9, &got, 5000));
  EXPECT_LT(got.size(), 150u) << "the slowest reader was closed";
  for (TestClient* c : {&fewer, &fewest}) {
    got.clear();
    for (int i = 0; i < 38; ++i) {
      auto p = c->Receive();
      if (!p) break;
      got.push_back(*p);
    }
    EXPECT_EQ(got.size(), 38u) << "a smaller queue was cut";
  }
}

TEST_F(TransportTest, AnnouncementsGoOutAloneOrAheadOfWhatFollowsThem) {
  Start(mjserver::NetLimits{});
  // With 0 nothing follows the two announcements, so they must go out by themselves; with 1 they
  // must come before the reply (3, 3) and the close.
  for (uint16_t then_reply_and_close : {0, 1}) {
    TestClient c;
    ASSERT_TRUE(c.Connect(address_, Port()));
    ASSERT_TRUE(c.Send(3, then_reply_and_close));
    std::vector<uint16_t> subs;
    for (size_t n = then_reply_and_close ? 3 : 2; subs.size() < n;) {
      auto p = c.Receive(5000);
      if (!p) break;
      subs.push_back(p->sub);
    }
    const std::vector<uint16_t> want = {1, 2, 3};
    EXPECT_EQ(subs,
              std::vector<uint16_t>(want.begin(), want.begin() + (then_reply_and_close ? 3 : 2)));
    if (then_reply_and_close) EXPECT_TRUE(c.WaitClosed());
  }
}

// More connections than one turn of the loop writes announcements to.
TEST_F(TransportTest, ASharedAnnouncementReachesEveryConnectionOnce) {
  Start(mjserver::NetLimits{});
  std::vector<std::unique_ptr<TestClient>> clients(60);  // under the per-address bound
  for (auto& c : clients) {
    c = std::make_unique<TestClient>();
    ASSERT_TRUE(c->Connect(address_, Port()));
    ASSERT_TRUE(c->Send(9, 0));  // its first packet sets up its cipher
  }
  // All 60 first packets must be handled before the announcement is asked for, or a client might
  // not be ready for it.
  for (int i = 0; i < 500 && OnLoop([this] { return handler_.packets; }) < 60; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(clients[0]->Send(5, 0));
  for (auto& c : clients) {
    auto p = c->Receive(5000);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->Is(5, 1));
    EXPECT_EQ(p->payload, std::vector<uint8_t>(100, 5));
  }
  // A zero wait, after each client has already taken its one announcement.
  for (auto& c : clients) EXPECT_FALSE(c->Receive(0)) << "announced twice";
}

TEST_F(TransportTest, AnnouncementsToAClientThatDoesNotReadStopAtItsQueueBound) {
  mjserver::NetLimits limits;
  // 65,536 bytes hold 16 chunks of 4,000 (64,000) but not 17 (68,000), hence the 17 below.
  limits.max_send_queue = 64 * 1024;
  Start(limits);
  TestClient c;
  ASSERT_TRUE(c.Connect(address_, Port()));
  ASSERT_TRUE(c.Send(4, 200));  // 800,000 bytes announced in one go
  std::vector<Packet> got;
  EXPECT_FALSE(c.WaitFor(9, 9, &got, 5000));
  EXPECT_LT(got.size(), 17u) << "held more than the bound for a client";
  // The bytes queued for the closed client must be taken off the group's total too.
  EXPECT_EQ(OnLoop([this] { return server_->Group().QueuedBytes(); }), 0u);
}

TEST_F(TransportTest, OutOfDescriptorsAcceptPausesInsteadOfSpinning) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks open pipes, and fail when there is no descriptor left.
  GTEST_SKIP() << "needs a build without sanitizers";
#endif
  mjserver::NetLimits limits;
  limits.accept_backoff_ms = 50;
  Start(limits);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Fill the descriptor table but for the client's own socket.
  int top = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(top, 0);
  ::close(top);
  rlimit low = saved;
  // A new descriptor gets the lowest free number, so top marks where free ones begin; the limit
  // leaves few above it for the loop below to use up.
  low.rlim_cur = static_cast<rlim_t>(top + 16);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  // Opens until the table is full; the last one is then given back for the client's socket.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);
  ::close(fillers.back());
  fillers.pop_back();
  TestClient c;
  // The kernel completes the connection from the listen queue, so this can succeed while the
  // server has no descriptor to accept it with.
  const bool connected = c.Connect(address_, Port());
  // 500 ms with pauses of 50 ms gives about 10 retries; the bounds of 2 and 20 leave room for a
  // loaded machine, while a spinning loop would far exceed them.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint64_t backoffs = OnLoop([this] { return server_->AcceptBackoffs(); });
  for (int i = 0; i < 4; ++i) {
    ::close(fillers.back());
    fillers.pop_back();
  }
  bool served = false;
  if (connected) served = c.Send(2, 0) && c.WaitFor(2, 0).has_value();
  for (int fd : fillers) ::close(fd);
  // Restored before the assertions: a failing ASSERT returns at once and would leave the process
  // with the low limit.
  setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(connected);
  EXPECT_GE(backoffs, 2u);
  EXPECT_LE(backoffs, 20u) << "accept retried at once";
  EXPECT_TRUE(served) << "the waiting client was taken once descriptors were free";
}

}  // namespace
}  // namespace mjtest
