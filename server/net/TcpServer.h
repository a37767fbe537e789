#pragma once
// Accepts client connections on one address and port, frames and deciphers
// their packets (PacketStream) and hands them to one PacketHandler, all on the
// event loop of the given io_context.
//
// Limits: at most max_connections at once (further ones are closed at accept);
// each connection's send queue is bounded; a connection that sends no complete
// first packet, or holds a partial packet, for longer than its time limit is
// closed; so is one idle longer than idle_ms (0: no idle limit).
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <asio.hpp>

#include "server/net/Peer.h"

namespace mjserver {

struct NetLimits {
  size_t max_connections = 4096;
  size_t max_send_queue = 4u << 20;  // bytes waiting to be sent
  int first_packet_ms = 30000;
  int stall_ms = 30000;
  int idle_ms = 0;
};

class Connection;

class TcpServer {
 public:
  TcpServer(asio::io_context& io, PacketHandler& handler, NetLimits limits, std::string name);
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  [[nodiscard]] bool Listen(const std::string& address, uint16_t port, std::string* error);
  // Stops accepting and closes every connection at once.
  void Stop();

  size_t ConnectionCount() const { return connections_.size(); }
  uint16_t Port() const { return port_; }
  const std::string& Name() const { return name_; }

 private:
  friend class Connection;
  void Accept();
  void Sweep();
  void Remove(uint64_t id);

  asio::io_context& io_;
  PacketHandler& handler_;
  NetLimits limits_;
  std::string name_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer sweep_timer_;
  std::unordered_map<uint64_t, std::shared_ptr<Connection>> connections_;
  uint64_t next_id_ = 1;
  uint16_t port_ = 0;
  bool stopped_ = false;
  // Outlives pending handlers: they check it before touching the server.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mjserver
