#include "server/net/TcpServer.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <vector>

#include "server/base/ServerLog.h"
#include "server/net/ArrivalStamp.h"
#include "server/net/PacketStream.h"

namespace mjserver {

using Clock = std::chrono::steady_clock;
constexpr int kAnnouncementMs = 50;
constexpr size_t kAnnouncementSlice = 32;

size_t RaiseDescriptorLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
  if (r.rlim_cur < r.rlim_max) {
    rlimit raised = r;
    raised.rlim_cur = r.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
  }
  return r.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<size_t>(r.rlim_cur);
}

class Connection : public Peer, public std::enable_shared_from_this<Connection> {
 public:
  Connection(TcpServer& server, asio::ip::tcp::socket socket, uint64_t id, std::string address)
      : server_(server), socket_(std::move(socket)), id_(id), address_(std::move(address)) {
    asio::error_code ec;
    auto local = socket_.local_endpoint(ec);
    local_address_ = ec ? std::string("0.0.0.0") : local.address().to_string();
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    if (server_.limits_.socket_send_buffer > 0)
      socket_.set_option(asio::socket_base::send_buffer_size(server_.limits_.socket_send_buffer),
                         ec);
    // Reads and writes are tried at once and waited for only when they would block.
    socket_.non_blocking(true, ec);
    // The kernel stamps what arrives, so reply times count from arrival, not from
    // whenever the loop got round to reading.
    const int on = 1;
    stamped_ =
        ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
    opened_ = last_packet_ = Clock::now();
  }

  uint64_t Id() const override { return id_; }
  const std::string& Address() const override { return address_; }
  const std::string& LocalAddress() const override { return local_address_; }
  bool Closing() const override { return closing_; }
  void MarkLoggedOn() override { logged_on_ = true; }
  void SetAwaitingServer(bool waiting) override {
    awaiting_server_ = waiting;
    if (!waiting) last_packet_ = Clock::now();  // limits count afresh from the answer
  }

  void Start() {
    server_.handler_.OnOpen(*this);
    Read();
  }

  size_t Queued() const { return out_.size() - out_sent_; }
  Clock::time_point QueuedSince() const { return queued_since_; }

  bool Send(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload) override {
    return Queue(main_cmd, sub_cmd, payload, false);
  }
  int64_t ArrivalNs() const override { return arrival_ns_; }
  bool SendTimed(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload,
                 int64_t from_ns) override {
    if (!Queue(main_cmd, sub_cmd, payload, false)) return false;
    if (from_ns > 0) timed_.push_back({written_ + Queued(), from_ns});
    return true;
  }
  bool Announce(std::shared_ptr<const Announcement> packet) override {
    if (!packet || closing_ || !stream_.HasKey()) return false;
    announced_bytes_ += PACKET_MIN_SIZE + packet->payload.size() + 3;
    announced_.push_back(std::move(packet));
    if (Queued() + announced_bytes_ > server_.limits_.max_send_queue) {
      ServerLog(LogPriority::kWarning, "%s: %s does not read, closed", server_.name_.c_str(),
                address_.c_str());
      Abort();
      return false;
    }
    if (!flush_posted_ && !waiting_write_ && !soon_listed_) {
      soon_listed_ = true;
      server_.FlushSoon(shared_from_this());
    }
    return true;
  }

  bool Queue(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload, bool soon) {
    if (closing_ || !stream_.HasKey()) return false;
    // What was announced before goes out before this.
    EncodeAnnounced();
    if (closing_) return false;
    const size_t held = out_.capacity();
    Reserve(PACKET_MIN_SIZE + payload.size() + 3);
    if (Queued() == 0) queued_since_ = Clock::now();
    // Packets are enciphered straight into the queue and go out together once
    // the handler's turn is over: one write for a burst of broadcasts.
    const bool encoded = stream_.Encode(main_cmd, sub_cmd, payload, &out_);
    server_.group_->Charge(this, held, out_.capacity());
    if (closing_) return false;  // closed to keep the group's budget
    if (!encoded) return false;  // a payload over the limit
    if (Queued() > server_.limits_.max_send_queue) {
      // A client that does not read must not make us hold its replies for ever.
      ServerLog(LogPriority::kWarning, "%s: %s does not read, closed", server_.name_.c_str(),
                address_.c_str());
      Abort();
      return false;
    }
    if (soon) {
      if (!flush_posted_ && !waiting_write_ && !soon_listed_) {
        soon_listed_ = true;
        server_.FlushSoon(shared_from_this());
      }
      return true;
    }
    if (!flush_posted_ && !waiting_write_) {
      flush_posted_ = true;
      auto self = shared_from_this();
      asio::post(server_.io_, [self] { self->Flush(); });
    }
    return true;
  }

  void Close() override {
    if (closing_) return;
    closing_ = true;
    if (Queued() == 0 && announced_.empty() && !flush_posted_ && !waiting_write_) Finish();
  }

  // Closes at once, dropping what is queued.
  void Abort() {
    closing_ = true;
    Finish();
  }

  // Time limits, checked by the server's sweep.
  void CheckTimes(Clock::time_point now, const NetLimits& limits) {
    if (finished_ || awaiting_server_) return;
    using std::chrono::milliseconds;
    const char* why = nullptr;
    if (!got_packet_ && limits.first_packet_ms > 0 &&
        now - opened_ > milliseconds(limits.first_packet_ms)) {
      why = "no first packet in time";
    } else if (stream_.Partial() && limits.min_receive_rate > 0 &&
               now - packet_started_ > milliseconds(limits.packet_grace_ms)) {
      const auto late = std::chrono::duration_cast<milliseconds>(
          now - packet_started_ - milliseconds(limits.packet_grace_ms));
      const double owed = static_cast<double>(limits.min_receive_rate) * late.count() / 1000.0;
      if (static_cast<double>(stream_.PartialBytes()) < owed) why = "a packet too slow";
    }
    if (!why && !logged_on_ && limits.idle_ms > 0 &&
        now - last_packet_ > milliseconds(limits.idle_ms)) {
      why = "idle before logon";
    }
    if (!why && limits.lifetime_ms > 0 && now - opened_ > milliseconds(limits.lifetime_ms))
      why = "connection too old";
    if (why) Abort();
  }

  // The server goes: closed without telling anyone but the handler.
  void Drop() {
    if (finished_) return;
    finished_ = true;
    closing_ = true;
    asio::error_code ec;
    socket_.close(ec);
    Release();
  }

 private:
  void Read() {
    if (closing_) return;
    auto self = shared_from_this();
    socket_.async_wait(asio::ip::tcp::socket::wait_read,
                       [self](const asio::error_code& ec) { self->OnReadable(ec); });
  }

  void OnReadable(const asio::error_code& ec) {
    if (finished_ || closing_) return;
    if (ec) {
      Abort();
      return;
    }
    // One read buffer for all connections of the thread.
    thread_local std::vector<uint8_t> buffer(64 * 1024);
    asio::error_code rec;
    const size_t n = ReadSome(buffer, rec);
    if (rec == asio::error::would_block || rec == asio::error::try_again) {
      Read();
      return;
    }
    if (rec) {
      Abort();
      return;
    }
    const auto now = Clock::now();
    const bool was_partial = stream_.Partial();
    bool completed = false;
    stream_.Feed(std::span<const uint8_t>(buffer.data(), n));
    CMD_Command cmd;
    std::span<const uint8_t> payload;
    const char* why = nullptr;
    while (!closing_) {
      const auto r = stream_.Next(&cmd, &payload, &why);
      if (r == PacketStream::Result::kNeedMore) break;
      if (r == PacketStream::Result::kError) {
        ServerLog(LogPriority::kWarning, "%s: %s: %s, closed", server_.name_.c_str(),
                  address_.c_str(), why);
        Abort();
        return;
      }
      // The client's part is done once a whole packet is here, however long
      // the server then takes to answer.
      got_packet_ = true;
      completed = true;
      last_packet_ = now;
      server_.handler_.OnPacket(*this, cmd.main_cmd, cmd.sub_cmd, payload);
    }
    // A packet's clock starts with its first byte.
    if (stream_.Partial() && (completed || !was_partial)) packet_started_ = now;
    Read();
  }

  // read_some, noting the kernel's arrival stamp of what was read.
  size_t ReadSome(std::vector<uint8_t>& buffer, asio::error_code& ec) {
    if (!stamped_) return socket_.read_some(asio::buffer(buffer), ec);
    const ssize_t n =
        RecvStamped(socket_.native_handle(), buffer.data(), buffer.size(), &arrival_ns_);
    if (n < 0) {
      ec = asio::error_code(errno, asio::system_category());
      if (errno == EAGAIN || errno == EWOULDBLOCK) ec = asio::error::would_block;
      return 0;
    }
    if (n == 0) {
      ec = asio::error::eof;
      return 0;
    }
    return static_cast<size_t>(n);
  }

  // Room for `more` bytes behind the queue: the written part goes first, and
  // the queue grows by doubling up to its bound, not past it.
  void Reserve(size_t more) {
    const size_t need = Queued() + more;
    if (out_.capacity() - out_.size() >= more) return;
    size_t cap = std::max<size_t>(need, std::max<size_t>(512, out_.capacity() * 2));
    cap = std::min(cap, std::max(need, server_.limits_.max_send_queue + ENCRYPT_BUFFER_SIZE));
    std::vector<uint8_t> grown;
    grown.reserve(cap);
    grown.insert(grown.end(), out_.begin() + static_cast<std::ptrdiff_t>(out_sent_), out_.end());
    out_.swap(grown);
    out_sent_ = 0;
  }

  // The announcements' turn has come: written unless a write is already on its way.
  void FlushAnnouncements() {
    soon_listed_ = false;
    if (!flush_posted_ && !waiting_write_) Flush();
  }

  // Enciphers the announcements into the queue, in the order they were made.
  void EncodeAnnounced() {
    if (announced_.empty() || finished_) return;
    const size_t held = out_.capacity();
    for (const auto& a : announced_) {
      Reserve(PACKET_MIN_SIZE + a->payload.size() + 3);
      if (Queued() == 0) queued_since_ = Clock::now();
      stream_.Encode(a->main_cmd, a->sub_cmd, a->payload, &out_);  // over the limit: dropped
    }
    announced_.clear();
    announced_bytes_ = 0;
    server_.group_->Charge(this, held, out_.capacity());
  }

  void Flush() {
    flush_posted_ = false;
    if (finished_) return;
    EncodeAnnounced();
    if (finished_) return;
    while (out_sent_ < out_.size()) {
      asio::error_code ec;
      const size_t n =
          socket_.write_some(asio::buffer(out_.data() + out_sent_, out_.size() - out_sent_), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) break;
      if (ec) {
        Abort();
        return;
      }
      out_sent_ += n;
      written_ += n;
    }
    if (!timed_.empty()) {
      const int64_t now = RealtimeNs();
      while (!timed_.empty() && timed_.front().end <= written_) {
        server_.replies_.Add(now - timed_.front().from_ns);
        timed_.pop_front();
      }
    }
    if (out_sent_ == out_.size()) {
      ReleaseQueue();
      if (closing_) Finish();
      return;
    }
    waiting_write_ = true;
    auto self = shared_from_this();
    socket_.async_wait(asio::ip::tcp::socket::wait_write, [self](const asio::error_code& ec) {
      self->waiting_write_ = false;
      if (self->finished_) return;
      if (ec) {
        self->Abort();
        return;
      }
      self->Flush();
    });
  }

  void ReleaseQueue() {
    if (out_sent_ < out_.size()) timed_.clear();  // dropped unsent: no answer left
    announced_.clear();
    announced_bytes_ = 0;
    const size_t held = out_.capacity();
    std::vector<uint8_t>().swap(out_);
    out_sent_ = 0;
    server_.group_->Charge(this, held, 0);
  }

  // Gives back what the connection counts against its group.
  void Release() {
    ReleaseQueue();
    if (admitted_) server_.group_->Release(address_);
    admitted_ = false;
  }

  void Finish() {
    if (finished_) return;
    finished_ = true;
    asio::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    Release();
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
  std::vector<uint8_t> out_;  // enciphered; out_[out_sent_..] not yet written
  size_t out_sent_ = 0;
  std::vector<std::shared_ptr<const Announcement>> announced_;  // not yet enciphered
  uint64_t written_ = 0;                                        // bytes handed to the kernel, ever
  struct Timed {
    uint64_t end;  // written_ once the packet is out
    int64_t from_ns;
  };
  std::deque<Timed> timed_;
  int64_t arrival_ns_ = 0;
  bool stamped_ = false;
  size_t announced_bytes_ = 0;
  bool soon_listed_ = false;  // in the server's list of announcements to write
  bool flush_posted_ = false;
  bool waiting_write_ = false;
  bool closing_ = false;
  bool finished_ = false;
  bool admitted_ = true;
  bool got_packet_ = false;
  bool logged_on_ = false;
  bool awaiting_server_ = false;
  Clock::time_point opened_;
  Clock::time_point last_packet_;     // the last whole packet (or the accept)
  Clock::time_point packet_started_;  // first byte of the packet in progress
  Clock::time_point queued_since_;    // the oldest unsent byte was queued

  friend class TcpServer;
  friend class NetGroup;
};

// ---- group -----------------------------------------------------------------------------

NetGroup::NetGroup(const NetLimits& limits, size_t max_total)
    : max_per_address_(limits.max_per_address),
      max_total_(max_total),
      budget_(limits.output_budget) {}

bool NetGroup::Admit(const std::string& address) {
  if (total_ >= max_total_) return false;
  size_t& n = per_address_[address];
  if (n >= max_per_address_) {
    if (n == 0) per_address_.erase(address);
    return false;
  }
  ++n;
  ++total_;
  return true;
}

void NetGroup::Release(const std::string& address) {
  auto it = per_address_.find(address);
  if (it == per_address_.end()) return;
  if (--it->second == 0) per_address_.erase(it);
  --total_;
}

void NetGroup::Charge(Connection* c, size_t before, size_t after) {
  queued_ = queued_ - before + after;
  if (after > 0)
    queuing_.insert(c);
  else
    queuing_.erase(c);
  while (queued_ > budget_ && !queuing_.empty()) {
    // The slowest reader: the most waiting, then the longest waiting.
    Connection* slowest = nullptr;
    for (Connection* q : queuing_) {
      if (q->finished_) continue;
      if (!slowest || q->Queued() > slowest->Queued() ||
          (q->Queued() == slowest->Queued() && q->QueuedSince() < slowest->QueuedSince()))
        slowest = q;
    }
    if (!slowest) break;
    ServerLog(LogPriority::kWarning, "output over budget, %s (%zu bytes queued) closed",
              slowest->Address().c_str(), slowest->Queued());
    slowest->Abort();  // gives its queue back, which charges it here again
  }
}

// ---- server ----------------------------------------------------------------------------

TcpServer::TcpServer(asio::io_context& io, PacketHandler& handler, NetLimits limits,
                     std::string name, NetGroup* group)
    : io_(io),
      handler_(handler),
      limits_(limits),
      name_(std::move(name)),
      own_group_(group ? nullptr : std::make_unique<NetGroup>(limits, limits.max_connections)),
      group_(group ? group : own_group_.get()),
      acceptor_(io),
      sweep_timer_(io),
      soon_timer_(io),
      accept_timer_(io) {
  limits_.max_send_queue = std::min(limits_.max_send_queue, group_->OutputBudget());
}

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
  accept_timer_.cancel();
  soon_timer_.cancel();
  soon_.clear();
  auto connections = std::move(connections_);
  connections_.clear();
  for (auto& [id, c] : connections) {
    if (!c->finished_) {
      c->Drop();
      handler_.OnClose(*c);
    }
  }
}

void TcpServer::FlushSoon(std::shared_ptr<Connection> c) {
  if (stopped_) return;
  soon_.push_back(std::move(c));
  if (soon_.size() > 1) return;
  // Long enough to gather a round's announcements, short enough not to be seen.
  std::weak_ptr<bool> alive = alive_;
  soon_timer_.expires_after(std::chrono::milliseconds(kAnnouncementMs));
  soon_timer_.async_wait([this, alive](const asio::error_code& ec) {
    if (ec || alive.expired() || stopped_) return;
    auto due = std::make_shared<std::vector<std::shared_ptr<Connection>>>(std::move(soon_));
    soon_.clear();
    FlushDue(std::move(due), 0);
  });
}

void TcpServer::FlushDue(std::shared_ptr<std::vector<std::shared_ptr<Connection>>> due,
                         size_t from) {
  // A full room's writes go out a slice per turn of the loop, so a table's moves
  // that arrive meanwhile are answered between slices, not after them all.
  const size_t end = std::min(due->size(), from + kAnnouncementSlice);
  for (size_t i = from; i < end; ++i) (*due)[i]->FlushAnnouncements();
  if (end == due->size()) return;
  std::weak_ptr<bool> alive = alive_;
  asio::post(io_, [this, alive, due = std::move(due), end]() mutable {
    if (alive.expired() || stopped_) return;
    FlushDue(std::move(due), end);
  });
}

void TcpServer::Accept() {
  std::weak_ptr<bool> alive = alive_;
  acceptor_.async_accept([this, alive](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (alive.expired() || stopped_) return;
    if (ec == asio::error::operation_aborted) return;
    if (ec == asio::error::no_descriptors || ec.value() == ENFILE ||
        ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
      // The connection waits in the backlog; trying again at once would spin.
      ++accept_backoffs_;
      if (!accept_paused_)
        ServerLog(LogPriority::kWarning, "%s: accept: %s, pausing", name_.c_str(),
                  ec.message().c_str());
      accept_paused_ = true;
      accept_timer_.expires_after(
          std::chrono::milliseconds(std::max(1, limits_.accept_backoff_ms)));
      accept_timer_.async_wait([this, alive](const asio::error_code& tec) {
        if (tec || alive.expired() || stopped_) return;
        Accept();
      });
      return;
    }
    if (!ec) {
      accept_paused_ = false;
      asio::error_code rec;
      const auto remote = socket.remote_endpoint(rec);
      std::string address = rec ? std::string("?") : remote.address().to_string();
      if (rec || connections_.size() >= limits_.max_connections || !group_->Admit(address)) {
        asio::error_code ignored;
        socket.close(ignored);
      } else {
        const uint64_t id = next_id_++;
        auto c = std::make_shared<Connection>(*this, std::move(socket), id, std::move(address));
        connections_.emplace(id, c);
        c->Start();
      }
    }
    Accept();
  });
}

void TcpServer::Sweep() {
  int shortest = 1000;
  for (int ms :
       {limits_.first_packet_ms, limits_.packet_grace_ms, limits_.idle_ms, limits_.lifetime_ms})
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

void TcpServer::Remove(uint64_t id) {
  connections_.erase(id);
}

}  // namespace mjserver
