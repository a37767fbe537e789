#include "server/net/TcpServer.h"

#include <cstdio>
#include <vector>

#include "server/net/PacketStream.h"

namespace mjserver {

using Clock = std::chrono::steady_clock;

class Connection : public Peer, public std::enable_shared_from_this<Connection> {
 public:
  Connection(TcpServer& server, asio::ip::tcp::socket socket, uint64_t id)
      : server_(server), socket_(std::move(socket)), id_(id) {
    asio::error_code ec;
    auto ep = socket_.remote_endpoint(ec);
    address_ = ec ? std::string("?") : ep.address().to_string();
    auto local = socket_.local_endpoint(ec);
    local_address_ = ec ? std::string("0.0.0.0") : local.address().to_string();
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    opened_ = last_activity_ = Clock::now();
  }

  uint64_t Id() const override { return id_; }
  const std::string& Address() const override { return address_; }
  const std::string& LocalAddress() const override { return local_address_; }
  bool Closing() const override { return closing_; }
  void SetAwaitingServer(bool waiting) override {
    awaiting_server_ = waiting;
    if (!waiting) last_activity_ = Clock::now();  // limits count afresh from the answer
  }

  void Start() {
    server_.handler_.OnOpen(*this);
    Read();
  }

  bool Send(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload) override {
    if (closing_) return false;
    // Packets are enciphered straight into one pending buffer and go out in
    // batches: one allocation and one write for a burst of broadcasts.
    if (!stream_.Encode(main_cmd, sub_cmd, payload, &pending_)) return false;
    if (pending_.size() + writing_buf_.size() > server_.limits_.max_send_queue) {
      // A client that does not read must not make us hold its replies for ever.
      std::fprintf(stderr, "mahjong-server: %s: %s does not read, closed\n",
                   server_.name_.c_str(), address_.c_str());
      Abort();
      return false;
    }
    if (!writing_) Write();
    return true;
  }

  void Close() override {
    if (closing_) return;
    closing_ = true;
    if (!writing_) Finish();
  }

  // Closes at once, dropping what is queued.
  void Abort() {
    closing_ = true;
    pending_.clear();
    Finish();
  }

  // Time limits, checked by the server's sweep.
  void CheckTimes(Clock::time_point now, const NetLimits& limits) {
    if (finished_ || awaiting_server_) return;
    using std::chrono::milliseconds;
    if (!stream_.HasKey() && limits.first_packet_ms > 0 &&
        now - opened_ > milliseconds(limits.first_packet_ms)) {
      Abort();
    } else if (stream_.Partial() && limits.stall_ms > 0 &&
               now - last_activity_ > milliseconds(limits.stall_ms)) {
      Abort();
    } else if (limits.idle_ms > 0 && now - last_activity_ > milliseconds(limits.idle_ms)) {
      Abort();
    }
  }

 private:
  void Read() {
    if (closing_) return;
    auto space = stream_.Writable();
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(space.data(), space.size()),
                            [self](const asio::error_code& ec, size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(const asio::error_code& ec, size_t n) {
    if (finished_) return;
    if (ec) {
      Abort();
      return;
    }
    last_activity_ = Clock::now();
    stream_.Commit(n);
    CMD_Command cmd;
    std::span<const uint8_t> payload;
    const char* why = nullptr;
    while (!closing_) {
      const auto r = stream_.Next(&cmd, &payload, &why);
      if (r == PacketStream::Result::kNeedMore) break;
      if (r == PacketStream::Result::kError) {
        std::fprintf(stderr, "mahjong-server: %s: %s: %s, closed\n", server_.name_.c_str(),
                     address_.c_str(), why);
        Abort();
        return;
      }
      server_.handler_.OnPacket(*this, cmd.main_cmd, cmd.sub_cmd, payload);
    }
    Read();
  }

  void Write() {
    writing_ = true;
    writing_buf_.swap(pending_);
    auto self = shared_from_this();
    asio::async_write(socket_, asio::buffer(writing_buf_),
                      [self](const asio::error_code& ec, size_t) { self->OnWritten(ec); });
  }

  void OnWritten(const asio::error_code& ec) {
    writing_ = false;
    if (finished_) return;
    if (ec) {
      Abort();
      return;
    }
    writing_buf_.clear();
    // Keep a room's usual traffic allocation-free, but give back what a burst took.
    if (writing_buf_.capacity() > kKeepBuffer) std::vector<uint8_t>().swap(writing_buf_);
    if (!pending_.empty()) {
      Write();
    } else {
      if (pending_.capacity() > kKeepBuffer) std::vector<uint8_t>().swap(pending_);
      if (closing_) Finish();
    }
  }

  void Finish() {
    if (finished_) return;
    finished_ = true;
    asio::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    // Never re-enter the handler from inside its own call: tell it on the next turn.
    auto self = shared_from_this();
    std::weak_ptr<bool> alive = server_.alive_;
    asio::post(server_.io_, [self, alive] {
      if (alive.expired()) return;
      self->server_.handler_.OnClose(*self);
      self->server_.Remove(self->id_);
    });
  }

  TcpServer& server_;
  asio::ip::tcp::socket socket_;
  uint64_t id_;
  std::string address_;
  std::string local_address_;
  PacketStream stream_;
  static constexpr size_t kKeepBuffer = 64 * 1024;
  std::vector<uint8_t> pending_;      // enciphered, not yet handed to the socket
  std::vector<uint8_t> writing_buf_;  // being written
  bool writing_ = false;
  bool closing_ = false;
  bool finished_ = false;
  bool awaiting_server_ = false;
  Clock::time_point opened_;
  Clock::time_point last_activity_;

  friend class TcpServer;
};

TcpServer::TcpServer(asio::io_context& io, PacketHandler& handler, NetLimits limits,
                     std::string name)
    : io_(io),
      handler_(handler),
      limits_(limits),
      name_(std::move(name)),
      acceptor_(io),
      sweep_timer_(io) {}

TcpServer::~TcpServer() {
  Stop();
  *alive_ = false;
}

bool TcpServer::Listen(const std::string& address, uint16_t port, std::string* error) {
  asio::error_code ec;
  const auto addr = asio::ip::make_address(address, ec);
  if (ec) {
    if (error) *error = "bad address " + address;
    return false;
  }
  const asio::ip::tcp::endpoint ep(addr, port);
  acceptor_.open(ep.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(ep, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s: cannot listen on %s:%u: %s", name_.c_str(),
                    address.c_str(), static_cast<unsigned>(port), ec.message().c_str());
      *error = buf;
    }
    acceptor_.close(ec);
    return false;
  }
  port_ = acceptor_.local_endpoint(ec).port();
  stopped_ = false;
  Accept();
  Sweep();
  return true;
}

void TcpServer::Stop() {
  stopped_ = true;
  asio::error_code ec;
  acceptor_.close(ec);
  sweep_timer_.cancel();
  auto connections = std::move(connections_);
  connections_.clear();
  for (auto& [id, c] : connections) {
    if (!c->finished_) {
      c->finished_ = true;
      c->socket_.close(ec);
      handler_.OnClose(*c);
    }
  }
}

void TcpServer::Accept() {
  std::weak_ptr<bool> alive = alive_;
  acceptor_.async_accept([this, alive](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (alive.expired() || stopped_) return;
    if (!ec) {
      if (connections_.size() >= limits_.max_connections) {
        asio::error_code ignored;
        socket.close(ignored);
      } else {
        const uint64_t id = next_id_++;
        auto c = std::make_shared<Connection>(*this, std::move(socket), id);
        connections_.emplace(id, c);
        c->Start();
      }
    } else if (ec == asio::error::operation_aborted) {
      return;
    }
    Accept();
  });
}

void TcpServer::Sweep() {
  int shortest = 1000;
  for (int ms : {limits_.first_packet_ms, limits_.stall_ms, limits_.idle_ms})
    if (ms > 0 && ms / 4 < shortest) shortest = ms / 4;
  if (shortest < 5) shortest = 5;
  std::weak_ptr<bool> alive = alive_;
  sweep_timer_.expires_after(std::chrono::milliseconds(shortest));
  sweep_timer_.async_wait([this, alive](const asio::error_code& ec) {
    if (ec || alive.expired() || stopped_) return;
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Connection>> all;
    all.reserve(connections_.size());
    for (auto& [id, c] : connections_) all.push_back(c);
    for (auto& c : all) c->CheckTimes(now, limits_);
    Sweep();
  });
}

void TcpServer::Remove(uint64_t id) { connections_.erase(id); }

}  // namespace mjserver
