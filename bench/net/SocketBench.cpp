// One poll of the client socket that drains 1,000 small packets already waiting on a
// loopback connection.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cstring>
#include <vector>

#include "Classes/net/ClientTcpSocket.h"

namespace {

// Measures how long the client socket takes to turn a full receive buffer into delegate calls. One
// thread plays both ends: it listens, connects, accepts, and has the server's cipher decipher the
// client's first packet before it encodes anything. Each iteration builds and sends its burst with
// the clock stopped, then times a single didReciveData call. Counter, set as the client's
// delegate, tallies the packets so that a partial drain is reported as an error.
struct Counter : ClientTcpSocketDelegate {
  size_t packets = 0;
  bool OnSocketRead(CMD_Command, void*, uint16_t) override {
    ++packets;
    return true;
  }
};

void BM_PollDrains1000Packets(benchmark::State& state) {
  const int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in sa is still 0, so the kernel picks a free one; getsockname writes it back for
  // Connect.
  bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  listen(lfd, 4);
  socklen_t len = sizeof sa;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len);

  CClientTcpSocket client;
  Counter counter;
  if (!client.Connect(sa.sin_addr.s_addr, ntohs(sa.sin_port), false, 5)) {
    state.SkipWithError("connect failed");
    close(lfd);
    return;
  }
  const int server = accept(lfd, nullptr, nullptr);
  client.setDelegate(&counter);
  CServerCipher cipher;
  {  // the client's first packet gives the server its key
    client.SendData(1, 1);
    std::vector<uint8_t> first(64);
    const ssize_t n = recv(server, first.data(), first.size(), 0);
    std::vector<uint8_t> buf(SERVER_DECRYPT_BUFFER_SIZE);
    std::memcpy(buf.data(), first.data(), static_cast<size_t>(n));
    size_t plain = 0;
    cipher.Decipher(buf, static_cast<size_t>(n), false, &plain);
  }
  const uint8_t payload[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<uint8_t> burst;
  std::vector<uint8_t> one(ENCRYPT_BUFFER_SIZE);
  for (auto _ : state) {
    state.PauseTiming();
    burst.clear();
    for (int i = 0; i < 1000; ++i) {
      const size_t n = cipher.EncodePacket(100, 51, payload, one);
      burst.insert(burst.end(), one.begin(), one.begin() + static_cast<long>(n));
    }
    send(server, burst.data(), burst.size(), 0);
    int waiting = 0;
    while (waiting < static_cast<int>(burst.size())) ioctl(static_cast<int>(client), FIONREAD, &waiting);
    counter.packets = 0;
    state.ResumeTiming();
    client.didReciveData();
    if (counter.packets != 1000) state.SkipWithError("not every packet in one poll");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
  client.CloseSocket(true);
  close(server);
  close(lfd);
}

BENCHMARK(BM_PollDrains1000Packets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
