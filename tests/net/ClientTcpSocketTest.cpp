/*
 * Drives a real CClientTcpSocket over loopback TCP against a scripted server end, and checks the
 * wire bytes, framing, closing, held output, connecting and name lookup. Client and server end
 * share the test's thread: the test calls didReciveData(), which reads, sends held output and
 * calls the delegate, here a Recorder whose vectors are compared afterwards. Eventually() repeats
 * such polls until a condition holds. SocketTest sends one client packet before anything else,
 * because the server end cannot encipher until it has the key from it. The SocketConnect tests set
 * up their own sockets, and the SocketResolve tests need none.
 */
#include "Classes/net/ClientTcpSocket.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <random>

#include "tests/common/CipherPeer.h"

namespace {

using mjtest::Bytes;
using mjtest::Eventually;
using mjtest::Listener;
using Peer = mjtest::StreamPeer;

// A packet as the client's delegate got it.
struct Packet {
  CMD_Command command;
  Bytes payload;
};

// Each callback is appended to a vector, so the tests can check order and count as well as
// content. on_read runs after the packet is stored, so a hook that closes the socket still leaves
// that packet recorded. The hook gets a reference into packets and must not cause another packet
// to be recorded while it uses it.
struct Recorder : ClientTcpSocketDelegate {
  std::vector<Packet> packets;
  std::vector<int> closes;
  std::vector<long> connects;
  std::function<void(const Packet&)> on_read;
  bool OnSocketRead(CMD_Command command, void* data, uint16_t size) override {
    const auto* p = static_cast<const uint8_t*>(data);
    packets.push_back(Packet{command, Bytes(p, p + size)});
    if (on_read) on_read(packets.back());
    return true;
  }
  void OnSocketClose(ClientTcpSocketImpl*, int error) override { closes.push_back(error); }
  void OnSocketConnect(ClientTcpSocketImpl*, long code) override { connects.push_back(code); }
};

// A connected client socket and the server end of its connection.
class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener.ok());
    socket.reset(static_cast<CClientTcpSocket*>(__createClientTcpSocket()));
    ASSERT_TRUE(socket);
    ASSERT_TRUE(socket->Connect(listener.address(), listener.port(), false, 5));
    const int fd = listener.Accept();
    ASSERT_NE(fd, -1);
    peer = std::make_unique<Peer>(fd);
    socket->setDelegate(&rec);
    // The server sends nothing before the client's first packet (it carries the key).
    ASSERT_TRUE(socket->SendData(1, 1));
    // Reading this packet gives the peer its key, and also takes it out of the stream, so that a
    // later ReadPacket() returns the test's own packets.
    ASSERT_TRUE(peer->ReadPacket());
  }
  void TearDown() override {
    // rec is declared last and so destroyed first; closing here ends the connection while the
    // delegate still exists. The pointer is null when a test has deleted the socket itself.
    if (socket) socket->CloseSocket(true);
  }
  // The returned step dereferences socket without a check, so it must not run after a test has
  // reset the pointer.
  std::function<void()> Poll() {
    return [this] { socket->didReciveData(); };
  }

  Listener listener;
  std::unique_ptr<CClientTcpSocket> socket;
  std::unique_ptr<Peer> peer;
  Recorder rec;
};

// A pattern that shows lost or shifted bytes: Seq(3, 3) is 3, 10, 17. Values wrap at 256, and
// neighbours always differ.
Bytes Seq(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

}  // namespace

TEST(SocketWire, FirstAndSecondPacketsOnTheWireAreTheCiphersBytes) {
  Listener listener;
  ASSERT_TRUE(listener.ok());
  CClientTcpSocket socket;
  ASSERT_TRUE(socket.Connect(listener.address(), listener.port(), false, 5));
  EXPECT_EQ(socket.GetConnectState(), 2);
  Peer peer(listener.Accept());
  uint8_t abc[] = {'a', 'b', 'c'};
  uint8_t z[] = {0x5A};
  ASSERT_TRUE(socket.SendData(1, 2, abc, 3));
  ASSERT_TRUE(socket.SendData(1, 2, z, 1));
  // A packet has an 8-byte header. The first one carries 4 bytes more for the key, so 8 + 4 + 3 =
  // 15, and the second is 8 + 1 = 9.
  EXPECT_EQ(peer.ReadRaw(15 + 9),
            (Bytes{0x66, 0xD7, 0x0F, 0x00, 0x69, 0x5F, 0x47, 0x08, 0xE6, 0x1A, 0x17, 0x16, 0xBE,
                   0x99, 0x2C, 0x66, 0xA3, 0x09, 0x00, 0xAF, 0xBE, 0x4C, 0xC3, 0xE5}));
  socket.CloseSocket(true);

  // A new connection of the same object starts the key again.
  ASSERT_TRUE(socket.Connect(listener.address(), listener.port(), false, 5));
  Peer again(listener.Accept());
  ASSERT_TRUE(socket.SendData(1, 2, abc, 3));
  // The same bytes as the first packet before. A server starts each connection with a fresh
  // cipher, so state left over from the old connection would make this packet unreadable.
  EXPECT_EQ(again.ReadRaw(15), (Bytes{0x66, 0xD7, 0x0F, 0x00, 0x69, 0x5F, 0x47, 0x08, 0xE6, 0x1A,
                                      0x17, 0x16, 0xBE, 0x99, 0x2C}));
  socket.CloseSocket(true);
}

// Connect state is 0 when idle, 1 while connecting and 2 when connected. Converting the socket to
// int gives its descriptor, -1 when there is none.
TEST(SocketWire, NewSocketStartsIdle) {
  CClientTcpSocket s;
  EXPECT_TRUE(s.isInvlidSocket());
  EXPECT_EQ(s.GetConnectState(), 0);
  EXPECT_EQ(s.getScoketType(), 0);
  EXPECT_EQ(s.recv_len(), 0u);
  EXPECT_EQ(static_cast<int>(s), -1);
  EXPECT_FALSE(s.SendData(1, 1));
  s.setSocketType(7);
  EXPECT_EQ(s.getScoketType(), 7);
  s.didReciveData();  // nothing to do, nothing breaks
  EXPECT_EQ(s.InitializeSockets(), 0);
}

TEST_F(SocketTest, TwoPacketsInOneReceiveArriveInOrderInOnePoll) {
  Bytes both = peer->Encode(5, 6, {1, 2});
  const Bytes second = peer->Encode(5, 7, {});
  both.insert(both.end(), second.begin(), second.end());
  ASSERT_TRUE(peer->SendAll(both));
  // The wait ends after the poll that delivers the first packet, so finding two right afterwards
  // shows that one poll handed over both.
  ASSERT_TRUE(Eventually([&] { return !rec.packets.empty(); }, Poll()));
  ASSERT_EQ(rec.packets.size(), 2u);
  EXPECT_EQ(rec.packets[0].command.sub_cmd, 6);
  EXPECT_EQ(rec.packets[0].payload, (Bytes{1, 2}));
  EXPECT_EQ(rec.packets[1].command.sub_cmd, 7);
  EXPECT_TRUE(rec.packets[1].payload.empty()) << "an 8-byte packet has size 0";
}

TEST_F(SocketTest, PacketSplitOverThreeReceivesIsDeliveredWhenComplete) {
  // The packet is enciphered once and then sliced, because each Encode() moves the peer's cipher
  // on. Of its 108 bytes, the first cut falls inside the header, before the size is complete, and
  // the second inside the payload.
  const Bytes wire = peer->Encode(9, 10, Seq(100, 3));
  const size_t cut1 = 3, cut2 = 50;
  ASSERT_TRUE(peer->SendAll(Bytes(wire.begin(), wire.begin() + cut1)));
  // Waiting for the exact count ensures that the client has taken this slice before the next is
  // sent; otherwise the kernel could join them into one receive.
  ASSERT_TRUE(Eventually([&] { return socket->recv_len() == cut1; }, Poll()));
  ASSERT_TRUE(peer->SendAll(Bytes(wire.begin() + cut1, wire.begin() + cut2)));
  ASSERT_TRUE(Eventually([&] { return socket->recv_len() == cut2; }, Poll()));
  EXPECT_TRUE(rec.packets.empty());
  ASSERT_TRUE(peer->SendAll(Bytes(wire.begin() + cut2, wire.end())));
  ASSERT_TRUE(Eventually([&] { return !rec.packets.empty(); }, Poll()));
  EXPECT_EQ(rec.packets[0].payload, Seq(100, 3));
  EXPECT_EQ(socket->recv_len(), 0u);
}

// A burst above 65535 bytes must not wrap the receive counter.
TEST_F(SocketTest, BurstLargerThanSixteenBitsIsDeliveredIntact) {
  Bytes burst;
  std::vector<Bytes> payloads;
  while (burst.size() < 78000) {
    // Payloads grow by one byte each (300, 301, ...), so packet borders fall at changing places in
    // the receive buffer. The sub command is the count after the push and therefore starts at 1,
    // which is why the check below compares with i + 1.
    payloads.push_back(Seq(300 + payloads.size() % 500, static_cast<uint8_t>(payloads.size())));
    const Bytes p = peer->Encode(100, static_cast<uint16_t>(payloads.size()), payloads.back());
    burst.insert(burst.end(), p.begin(), p.end());
  }
  // The client is polled while sending: both ends share this thread, so a full kernel buffer would
  // otherwise never drain.
  ASSERT_TRUE(peer->SendAll(burst, Poll()));
  ASSERT_TRUE(Eventually([&] { return rec.packets.size() == payloads.size(); }, Poll()));
  for (size_t i = 0; i < payloads.size(); ++i) {
    ASSERT_EQ(rec.packets[i].command.sub_cmd, i + 1);
    ASSERT_EQ(rec.packets[i].payload, payloads[i]) << i;
  }
}

TEST_F(SocketTest, OversizeFrameIsNeverDeliveredNorAnythingBehindIt) {
  // The size is little-endian in bytes 2 and 3: 0x2009 is 8201.
  Bytes bad = {PACKET_MARKER, 0, 0x09, 0x20};  // packet_size 8201
  // All the claimed bytes are supplied, so the frame is held back because of its size and not
  // because it is incomplete.
  bad.resize(8201, 0);
  const Bytes good = peer->Encode(1, 2, {3});
  bad.insert(bad.end(), good.begin(), good.end());
  // The socket may close while this is still being sent.
  (void)peer->SendAll(bad, Poll());
  // A stream that cannot be framed any more closes at once, so its owner can reconnect.
  ASSERT_TRUE(Eventually([&] { return socket->isInvlidSocket(); }, Poll()));
  EXPECT_TRUE(rec.packets.empty());
  EXPECT_EQ(rec.closes, (std::vector<int>{EPROTO}));
}

// Servers of this protocol do not all fill the check byte as the client would compute it:
// the client never looks at it, and the link stays up.
TEST_F(SocketTest, APacketWithAnotherCheckByteIsStillDelivered) {
  Bytes stream = peer->Encode(1, 2, {3});
  Bytes other = peer->Encode(1, 3, {4, 5, 6});
  // Byte 1 is the check byte. It is changed after enciphering, and XOR with a nonzero value always
  // gives a different one.
  other[1] ^= 0x5A;
  stream.insert(stream.end(), other.begin(), other.end());
  ASSERT_TRUE(peer->SendAll(stream, Poll()));
  ASSERT_TRUE(Eventually([&] { return rec.packets.size() == 2u; }, Poll()));
  EXPECT_FALSE(socket->isInvlidSocket());
  EXPECT_TRUE(rec.closes.empty());
}

TEST_F(SocketTest, ABadMarkerClosesAtOnceAfterThePacketsBeforeIt) {
  Bytes stream = peer->Encode(1, 2, {3});
  // Eight bytes make a whole header, so the client has enough to judge the marker instead of
  // waiting for more.
  stream.insert(stream.end(), {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5});
  ASSERT_TRUE(peer->SendAll(stream, Poll()));
  ASSERT_TRUE(Eventually([&] { return socket->isInvlidSocket(); }, Poll()));
  EXPECT_EQ(rec.packets.size(), 1u);
  EXPECT_EQ(rec.closes, (std::vector<int>{EPROTO}));
}

// An orderly close by the server reaches the delegate as error 0, unlike the errno values for
// broken framing or overfull output. The socket is back in state 0 by then and refuses to send.
TEST_F(SocketTest, PeerCloseReportsZeroAndInvalidatesTheSocket) {
  peer->Close();
  ASSERT_TRUE(Eventually([&] { return socket->isInvlidSocket(); }, Poll()));
  EXPECT_EQ(rec.closes, (std::vector<int>{0}));
  EXPECT_EQ(socket->GetConnectState(), 0);
  EXPECT_FALSE(socket->SendData(1, 1));
}

// All three packets are sent together, so the rest can already be buffered when the first callback
// closes the socket. Delivery has to stop right there, and the close must also reset the receive
// count and the cipher.
TEST_F(SocketTest, CloseInsideOnSocketReadStopsDeliveryAndDropsBufferedBytes) {
  Bytes three;
  for (uint16_t i = 0; i < 3; ++i) {
    const Bytes p = peer->Encode(2, i, {static_cast<uint8_t>(i)});
    three.insert(three.end(), p.begin(), p.end());
  }
  rec.on_read = [&](const Packet&) { socket->CloseSocket(true); };
  ASSERT_TRUE(peer->SendAll(three));
  ASSERT_TRUE(Eventually([&] { return !rec.packets.empty(); }, Poll()));
  // Further polls give any leftover bytes a chance to show up as packets.
  for (int i = 0; i < 5; ++i) socket->didReciveData();
  EXPECT_EQ(rec.packets.size(), 1u);
  EXPECT_TRUE(socket->isInvlidSocket());
  EXPECT_EQ(socket->recv_len(), 0u);
  EXPECT_EQ(socket->cipher_state().send_count, 0u);
}

// The owner's rule: closed inside its own callback, deleted once the poll has returned.
TEST_F(SocketTest, CloseInsideOnSocketReadStopsThePollAndTheOwnerDeletesAfterIt) {
  Bytes two = peer->Encode(2, 1, {});
  const Bytes p = peer->Encode(2, 2, {});
  two.insert(two.end(), p.begin(), p.end());
  bool closed = false;
  rec.on_read = [&](const Packet&) {
    socket->CloseSocket(true);
    closed = true;
  };
  ASSERT_TRUE(peer->SendAll(two));
  ASSERT_TRUE(Eventually([&] { return !rec.packets.empty(); }, [&] {
    if (socket) socket->didReciveData();
    // didReciveData() is still running on the object during the callback, so deleting it there
    // would pull it away from under the poll. The callback only sets a flag, and the socket goes
    // once the poll is over.
    if (closed) socket.reset();
  }));
  EXPECT_EQ(rec.packets.size(), 1u);
  EXPECT_FALSE(socket);
}

// A reply sent from inside the read callback uses the sending cipher in the middle of a receive.
// Twenty rounds with changing sizes (0, 13, 26, 39, 12, ...) would expose either direction
// drifting, since each packet depends on the state left by those before it.
TEST_F(SocketTest, SendInsideOnSocketReadKeepsBothCiphersInStep) {
  rec.on_read = [&](const Packet& p) {
    Bytes echo = p.payload;
    socket->SendData(p.command.main_cmd, p.command.sub_cmd + 1, echo.data(),
                     static_cast<uint16_t>(echo.size()));
  };
  for (uint8_t i = 0; i < 20; ++i) {
    ASSERT_TRUE(peer->SendPacket(3, i, Seq(i * 13 % 40, i)));
    // The client answers only when polled, so the wait for the reply has to drive it.
    const auto reply = peer->ReadPacket(Poll());
    ASSERT_TRUE(reply) << int{i};
    EXPECT_EQ(reply->sub, i + 1);
    EXPECT_EQ(reply->payload, Seq(i * 13 % 40, i));
  }
}

TEST_F(SocketTest, OversizeSendIsRefusedWithoutTouchingTheCipher) {
  Bytes big(MAX_PAYLOAD_SIZE + 1, 0x33);
  // A copy, to compare with after the refused send. Had the key or count moved, the server would
  // decipher the next packet wrongly; the packet of exactly MAX_PAYLOAD_SIZE sent below shows that
  // both ends still agree.
  const tagCipherState before = socket->cipher_state();
  EXPECT_FALSE(socket->SendData(4, 4, big.data(), static_cast<uint16_t>(big.size())));
  EXPECT_EQ(socket->cipher_state().send_key, before.send_key);
  EXPECT_EQ(socket->cipher_state().send_count, before.send_count);
  ASSERT_TRUE(socket->SendData(4, 5, big.data(), MAX_PAYLOAD_SIZE));
  const auto got = peer->ReadPacket(Poll());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->sub, 5);
  EXPECT_EQ(got->payload, Bytes(MAX_PAYLOAD_SIZE, 0x33));
}

// The refusal must leave the open connection alone: same descriptor, and a packet sent afterwards
// still arrives.
TEST_F(SocketTest, ConnectWhileConnectedIsRefusedAndTheConnectionKeepsWorking) {
  const int fd = static_cast<int>(*socket);
  EXPECT_FALSE(socket->Connect(listener.address(), listener.port(), false, 5));
  EXPECT_EQ(static_cast<int>(*socket), fd);
  ASSERT_TRUE(socket->SendData(8, 8));
  const auto got = peer->ReadPacket();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->main, 8);
}

TEST_F(SocketTest, BytesBufferedBeforeCloseNeverReachTheFormerDelegate) {
  ASSERT_TRUE(peer->SendPacket(6, 6, {1}));
  // Gives the packet time to reach the client's kernel buffer, so that there is something for the
  // close to discard.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  socket->CloseSocket(true);
  socket->setDelegate(nullptr);
  socket->didReciveData();
  EXPECT_TRUE(rec.packets.empty());
}

// What the kernel cannot take at once is kept and sent later, in order.
TEST_F(SocketTest, UnsentTailsGoOutOnLaterPollsInOrder) {
  // Small buffers at both ends make the kernel refuse data early, so the loop below soon leaves a
  // tail in PendingOutput().
  int small = 4096;
  ASSERT_EQ(setsockopt(static_cast<int>(*socket), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  ASSERT_EQ(setsockopt(peer->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  std::vector<Bytes> sent;
  for (int i = 0; i < 400 && socket->PendingOutput() == 0; ++i) {
    sent.push_back(Seq(1000 + i, static_cast<uint8_t>(i)));
    ASSERT_TRUE(socket->SendData(7, static_cast<uint16_t>(i), sent.back().data(),
                                 static_cast<uint16_t>(sent.back().size())));
  }
  ASSERT_GT(socket->PendingOutput(), 0u) << "the kernel took everything";
  for (int i = 0; i < 5; ++i) {  // more behind the held tail
    sent.push_back(Seq(7, static_cast<uint8_t>(i)));
    // These must queue even if the kernel has room again by now: sent directly, they would land in
    // the middle of the held packet and break the framing. The sub command is the index in sent,
    // as in the loop above.
    ASSERT_TRUE(socket->SendData(7, static_cast<uint16_t>(sent.size() - 1), sent.back().data(), 7));
  }
  for (size_t i = 0; i < sent.size(); ++i) {
    // Each read by the peer frees kernel space, and the poll uses it to send more of the held
    // output.
    const auto got = peer->ReadPacket(Poll());
    ASSERT_TRUE(got) << i;
    ASSERT_EQ(got->sub, i);
    ASSERT_EQ(got->payload, sent[i]) << i;
  }
  EXPECT_TRUE(Eventually([&] { return socket->PendingOutput() == 0; }, Poll()));
}

TEST_F(SocketTest, PeerThatTakesNothingIsDroppedOnceTooMuchIsHeld) {
  int small = 4096;
  setsockopt(static_cast<int>(*socket), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(peer->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Bytes data(MAX_PAYLOAD_SIZE, 0x5C);
  bool refused = false;
  size_t sent = 0;
  // The peer never reads, so held output grows until the client gives up. The bound of four times
  // the limit ends the loop should no send be refused.
  while (!refused && sent < 4 * CClientTcpSocket::MAX_PENDING_OUTPUT) {
    refused = !socket->SendData(2, 2, data.data(), MAX_PAYLOAD_SIZE);
    sent += MAX_PAYLOAD_SIZE;
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(socket->isInvlidSocket());
  EXPECT_EQ(rec.closes, (std::vector<int>{ENOBUFS}));
}

TEST_F(SocketTest, SendingToAClosedPeerNeitherKillsTheProcessNorReportsSuccessForEver) {
  // Linger switched on with a time of 0 makes close() reset the connection instead of ending it in
  // order.
  struct linger lg{1, 0};
  setsockopt(peer->fd(), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  peer->Close();  // reset
  Bytes data(1000, 1);
  bool refused = false;
  // The first sends may still succeed, because the reset takes a moment to be noticed; the pauses
  // allow up to about 0.4 seconds for it. An unguarded write to a reset connection would raise
  // SIGPIPE and end the test process.
  for (int i = 0; i < 2000 && !refused; ++i) {
    refused = !socket->SendData(1, 1, data.data(), 1000);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(socket->isInvlidSocket());
}

// Closing a listener yields a port that nothing listens on. A failed connect must close the
// descriptor it opened, which the counts before and after reveal, in both the waiting and the
// blocking form.
TEST(SocketConnect, RefusedConnectLeavesNoDescriptor) {
  Listener listener;
  ASSERT_TRUE(listener.ok());
  const uint32_t addr = listener.address();
  const uint16_t port = listener.port();
  listener.Close();  // nothing listens there any more
  CClientTcpSocket s;
  const int before = mjtest::OpenDescriptorCount();
  EXPECT_FALSE(s.Connect(addr, port, false, 5));
  EXPECT_EQ(s.GetError(), ECONNREFUSED);
  EXPECT_TRUE(s.isInvlidSocket());
  EXPECT_EQ(mjtest::OpenDescriptorCount(), before);
  EXPECT_FALSE(s.Connect(addr, port, true, 5)) << "blocking form";
  EXPECT_EQ(mjtest::OpenDescriptorCount(), before);
}

TEST(SocketConnect, BadArgumentsAreRefusedAtOnce) {
  CClientTcpSocket s;
  EXPECT_FALSE(s.Connect(0u, 9005, false, 5));
  EXPECT_FALSE(s.Connect(mjtest::Addr("127.0.0.1"), 0, false, 5));
  EXPECT_FALSE(s.Connect("not an address", 9005, false, 5));
  // The cast selects the overload that takes text; a bare nullptr would not state which one is
  // meant.
  EXPECT_FALSE(s.Connect(static_cast<const char*>(nullptr), 9005, false, 5));
  EXPECT_TRUE(s.isInvlidSocket());
}

namespace {
// A listener that accepts nothing, with its one-place backlog filled: further connects hang.
struct FullBacklog {
  Listener listener{0};
  std::vector<int> fillers;
  // Opens connections until one stays unfinished for 300 ms, which means the kernel has no place
  // left for it. Returns false if 16 attempts all complete, and the caller's ASSERT then stops the
  // test. The descriptors stay open until the destructor.
  bool Fill() {
    for (int i = 0; i < 16; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      fillers.push_back(fd);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = listener.address();
      sa.sin_port = htons(listener.port());
      ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 300) == 0) return true;  // this one hangs: the backlog is full
    }
    return false;
  }
  ~FullBacklog() {
    for (int fd : fillers) ::close(fd);
  }
};
}  // namespace

TEST(SocketConnect, WaitingConnectTimesOutAgainstAFullBacklog) {
  FullBacklog full;
  ASSERT_TRUE(full.listener.ok());
  ASSERT_TRUE(full.Fill());
  CClientTcpSocket s;
  // Counted after the fillers are open, so only a descriptor left by the socket under test can
  // change the result.
  const int before = mjtest::OpenDescriptorCount();
  EXPECT_FALSE(s.Connect(full.listener.address(), full.listener.port(), false, 1));
  EXPECT_EQ(s.GetError(), ETIMEDOUT);
  EXPECT_EQ(s.GetConnectState(), 0);
  EXPECT_TRUE(s.isInvlidSocket());
  EXPECT_EQ(mjtest::OpenDescriptorCount(), before);
}

TEST(SocketConnect, ConnectThatDoesNotWaitTimesOutInALaterPoll) {
  FullBacklog full;
  ASSERT_TRUE(full.listener.ok());
  ASSERT_TRUE(full.Fill());
  CClientTcpSocket s;
  Recorder rec;
  s.setDelegate(&rec);
  // ConnectAsync() returns true once the attempt is under way. The outcome comes later, from a
  // poll, through OnSocketConnect: here ETIMEDOUT, once, after the 1-second limit, with the socket
  // idle again.
  ASSERT_TRUE(s.ConnectAsync(full.listener.address(), full.listener.port(), 1));
  EXPECT_EQ(s.GetConnectState(), 1);
  EXPECT_FALSE(s.isInvlidSocket());
  s.didReciveData();
  ASSERT_TRUE(Eventually([&] { return !rec.connects.empty(); }, [&] { s.didReciveData(); }));
  EXPECT_EQ(rec.connects, (std::vector<long>{ETIMEDOUT}));
  EXPECT_TRUE(s.isInvlidSocket());
  EXPECT_EQ(s.GetConnectState(), 0);
}

TEST(SocketConnect, ConnectThatDoesNotWaitCompletesAndSendsWhatWasHeld) {
  Listener listener;
  ASSERT_TRUE(listener.ok());
  CClientTcpSocket s;
  Recorder rec;
  s.setDelegate(&rec);
  ASSERT_TRUE(s.ConnectAsync(listener.address(), listener.port(), 5));
  uint8_t hello[] = {'h', 'i'};
  ASSERT_TRUE(s.SendData(1, 3, hello, 2)) << "held until connected";
  // Accepting works before the client has polled, since the kernel finishes the handshake alone.
  // The client learns of it in its next poll, reports 0 to the delegate and then sends the held
  // packet.
  Peer peer(listener.Accept());
  const auto got = peer.ReadPacket([&] { s.didReciveData(); });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->sub, 3);
  EXPECT_EQ(got->payload, (Bytes{'h', 'i'}));
  EXPECT_EQ(rec.connects, (std::vector<long>{0}));
  EXPECT_EQ(s.GetConnectState(), 2);
  ASSERT_TRUE(peer.SendPacket(1, 4, {5}));
  ASSERT_TRUE(Eventually([&] { return !rec.packets.empty(); }, [&] { s.didReciveData(); }));
  EXPECT_EQ(rec.packets[0].payload, (Bytes{5}));
  s.CloseSocket(true);
}

TEST(SocketConnect, RefusedConnectThatDoesNotWaitReportsTheError) {
  Listener listener;
  const uint32_t addr = listener.address();
  const uint16_t port = listener.port();
  listener.Close();
  CClientTcpSocket s;
  Recorder rec;
  s.setDelegate(&rec);
  const int before = mjtest::OpenDescriptorCount();
  // On loopback the refusal may be known at once or only in a later poll. Both are valid: false
  // with the error in GetError(), or true followed by the delegate's report.
  if (s.ConnectAsync(addr, port, 5)) {
    ASSERT_TRUE(Eventually([&] { return !rec.connects.empty(); }, [&] { s.didReciveData(); }));
    EXPECT_EQ(rec.connects, (std::vector<long>{ECONNREFUSED}));
  } else {
    EXPECT_EQ(s.GetError(), ECONNREFUSED);
  }
  EXPECT_TRUE(s.isInvlidSocket());
  EXPECT_EQ(mjtest::OpenDescriptorCount(), before);
}

// Descriptors above FD_SETSIZE must work (a select-based wait would write out of bounds).
TEST(SocketConnect, DescriptorAboveFdSetSizeConnects) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  // Raises the soft limit as far as the hard limit allows. The 64 spare places cover the fillers
  // above FD_SETSIZE and the sockets opened afterwards.
  if (lim.rlim_cur < FD_SETSIZE + 64) {
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, FD_SETSIZE + 64);
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  if (lim.rlim_cur < FD_SETSIZE + 64) GTEST_SKIP() << "descriptor limit too low";
  Listener listener;
  ASSERT_TRUE(listener.ok());
  std::vector<int> fillers;
  for (;;) {
    // dup() returns the lowest free number, so once it passes FD_SETSIZE all lower ones are taken
    // and the client's socket must get a high one.
    const int fd = ::dup(listener.fd());
    if (fd < 0) break;
    fillers.push_back(fd);
    if (fd >= FD_SETSIZE + 8) break;
  }
  CClientTcpSocket s;
  const bool ok = s.Connect(listener.address(), listener.port(), false, 5);
  // Read before the close, after which the conversion would no longer give the number.
  const int fd = static_cast<int>(s);
  s.CloseSocket(true);
  for (int f : fillers) ::close(f);
  EXPECT_TRUE(ok);
  EXPECT_GE(fd, FD_SETSIZE);
}

TEST(SocketResolve, DnsParseAndTheResolverThatReportsFailure) {
  EXPECT_STREQ(CClientTcpSocket::DnsParse(""), "127.0.0.1");
  EXPECT_STREQ(CClientTcpSocket::DnsParse(nullptr), "127.0.0.1");
  EXPECT_STREQ(CClientTcpSocket::DnsParse("127.3.4.5"), "127.3.4.5");
  EXPECT_STREQ(CClientTcpSocket::DnsParse("localhost"), "127.0.0.1");

  // The marker value shows that a failed lookup leaves the output untouched. DnsParse(), by
  // contrast, hides the failure behind the loopback address.
  uint32_t addr = 0xDEADBEEF;
  const int err = CClientTcpSocket::ResolveIPv4("", &addr);
  EXPECT_NE(err, 0);
  EXPECT_EQ(addr, 0xDEADBEEFu);
  EXPECT_EQ(CClientTcpSocket::ResolveIPv4("127.3.4.5", &addr), 0);
  EXPECT_EQ(addr, mjtest::Addr("127.3.4.5"));
}

TEST(SocketResolve, DnsParseAnswersDottedTextAndFallsBackToLoopback) {
  // Only names that resolve or fail without asking the network.
  const struct {
    const char* host;
    const char* text;
  } cases[] = {
      {"127.3.4.5", "127.3.4.5"},
      {"localhost", "127.0.0.1"},
      {"", "127.0.0.1"},
      {nullptr, "127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host ? c.host : "(null)");
    EXPECT_STREQ(CClientTcpSocket::DnsParse(c.host), c.text);
  }
  // One buffer, overwritten by the next call.
  const char* first = CClientTcpSocket::DnsParse("127.9.9.9");
  CClientTcpSocket::DnsParse("127.1.1.1");
  // The earlier pointer now shows the later answer, so a caller must copy the text before asking
  // again.
  EXPECT_STREQ(first, "127.1.1.1");
}

TEST(SocketResolve, ResolveIPv4ReportsFailureInsteadOfLoopback) {
  uint32_t address = 0xDEADBEEF;
  EXPECT_EQ(CClientTcpSocket::ResolveIPv4("127.10.20.30", &address), 0);
  // The address is in network byte order, so the first octet is at the lowest memory address on
  // any machine.
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&address);
  EXPECT_EQ(b[0], 127);
  EXPECT_EQ(b[1], 10);
  EXPECT_EQ(b[2], 20);
  EXPECT_EQ(b[3], 30);
  for (const char* bad : {"", static_cast<const char*>(nullptr)}) {
    uint32_t untouched = 0xDEADBEEF;
    const int err = CClientTcpSocket::ResolveIPv4(bad, &untouched);
    EXPECT_NE(err, 0);
    EXPECT_EQ(err, EAI_NONAME);
    EXPECT_EQ(untouched, 0xDEADBEEFu);
  }
}
