#pragma once
// Accepts client connections on one address and port, frames and deciphers
// their packets (PacketStream) and hands them to one PacketHandler, all on the
// event loop of the given io_context.
//
// Limits (NetLimits), all about what a client does, never about the server's
// own time to answer:
//   - at most max_connections at once on this server, and per NetGroup at most
//     max_per_address from one source address and a total kept below the
//     descriptor limit; further connections are closed at accept;
//   - the first whole packet within first_packet_ms of the accept;
//   - a packet begun must arrive at min_receive_rate bytes/s once it is older
//     than packet_grace_ms (counted from its first byte, so a trickle is cut);
//   - before the handler marks the peer logged on: no whole packet for idle_ms;
//   - lifetime_ms in all (0: none);
//   - queued output: max_send_queue per connection, and output_budget over all
//     connections of the group, where the one with the most queued (then the
//     oldest waiting) is closed first.
// Out of descriptors (EMFILE, ENFILE), accepting pauses for accept_backoff_ms.
//
// Memory: a connection holds no buffer while it is idle. Reads go through one
// buffer per thread, only an incomplete packet is kept, and queued output is
// given back once it has been written.
#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "server/net/Peer.h"
#include "server/net/ReplyTimes.h"

namespace mjserver {

struct NetLimits {
  // Per server.
  size_t max_connections = 4096;
  size_t max_send_queue = 1u << 20;  // bytes queued for one connection
  int first_packet_ms = 5000;
  int packet_grace_ms = 5000;
  int min_receive_rate = 256;  // bytes per second
  int idle_ms = 120000;        // before logon; 0: none
  int lifetime_ms = 0;         // 0: none
  int accept_backoff_ms = 100;
  int socket_send_buffer = 0;  // SO_SNDBUF of each connection; 0: the system's (autotuned)
  // Per NetGroup (taken from the limits the group is made with).
  size_t max_per_address = 64;
  size_t output_budget = 48u << 20;  // bytes queued over all connections
};

// Raises the soft descriptor limit (RLIMIT_NOFILE) to the hard limit; returns
// the soft limit now in force.
size_t RaiseDescriptorLimit();

class Connection;

// What the servers of one process share, on one event loop: the connection
// count per source address, the total count, and the output budget.
class NetGroup {
 public:
  // max_total: connections over all servers of the group (keep it below the
  // descriptor limit).
  NetGroup(const NetLimits& limits, size_t max_total);
  NetGroup(const NetGroup&) = delete;
  NetGroup& operator=(const NetGroup&) = delete;

  size_t Connections() const { return total_; }
  size_t MaxConnections() const { return max_total_; }
  size_t QueuedBytes() const { return queued_; }
  size_t OutputBudget() const { return budget_; }
  size_t MaxPerAddress() const { return max_per_address_; }

 private:
  friend class Connection;
  friend class TcpServer;
  bool Admit(const std::string& address);
  void Release(const std::string& address);
  // A connection's held output changed from `before` to `after` bytes; over the
  // budget, the slowest readers are closed until it fits.
  void Charge(Connection* c, size_t before, size_t after);

  size_t max_per_address_;
  size_t max_total_;
  size_t budget_;
  size_t total_ = 0;
  size_t queued_ = 0;
  std::unordered_map<std::string, size_t> per_address_;
  std::unordered_set<Connection*> queuing_;
};

class TcpServer {
 public:
  // group: shared with other servers on the same io_context, or null for a
  // group of this server's own (max_connections in all).
  TcpServer(asio::io_context& io, PacketHandler& handler, NetLimits limits, std::string name,
            NetGroup* group = nullptr);
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  [[nodiscard]] bool Listen(const std::string& address, uint16_t port, std::string* error);
  // Stops accepting and closes every connection at once.
  void Stop();

  size_t ConnectionCount() const { return connections_.size(); }
  uint16_t Port() const { return port_; }
  const std::string& Name() const { return name_; }
  const NetGroup& Group() const { return *group_; }
  // Accepts that failed for want of descriptors (each followed by a pause).
  uint64_t AcceptBackoffs() const { return accept_backoffs_; }
  // Answers sent with Peer::SendTimed, from their move's arrival to their last byte out.
  const ReplyTimes& Replies() const { return replies_; }
  void ResetReplies() { replies_ = ReplyTimes(); }

 private:
  friend class Connection;
  void Accept();
  void Sweep();
  void Remove(uint64_t id);
  void FlushSoon(std::shared_ptr<Connection> c);
  void FlushDue(std::shared_ptr<std::vector<std::shared_ptr<Connection>>> due, size_t from);

  asio::io_context& io_;
  PacketHandler& handler_;
  NetLimits limits_;
  std::string name_;
  std::unique_ptr<NetGroup> own_group_;
  NetGroup* group_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer sweep_timer_;
  asio::steady_timer accept_timer_;
  asio::steady_timer soon_timer_;
  std::vector<std::shared_ptr<Connection>> soon_;  // queued announcements, written together
  std::unordered_map<uint64_t, std::shared_ptr<Connection>> connections_;
  uint64_t next_id_ = 1;
  uint64_t accept_backoffs_ = 0;
  ReplyTimes replies_;
  bool accept_paused_ = false;  // said so once, until an accept works again
  uint16_t port_ = 0;
  bool stopped_ = false;
  // Outlives pending handlers: they check it before touching the server.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mjserver
