/*
 * Runs a line-based request channel over a Unix socket, with both the server's and the client's
 * side. Listen prepares the directory and socket and starts Accept, which hands each connection to
 * a Session and then waits for the next one. A Session checks the peer, reads one line, passes it
 * to the handler, writes the reply and closes. SendControlLine is the blocking client; Listen uses
 * it as well, to find out whether another server still answers on the path.
 */
#include "server/control/ControlChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mjserver {
namespace {

// Bounds the buffer on both sides: a peer that sends this much without a newline ends the read
// with an error.
constexpr size_t kMaxLine = 4096;

// Creates dir with mode 0700, or accepts an existing one only if it is ours and private,
// or ours, set-group-ID and closed to others: then *group is its group.
bool PrivateDir(const std::string& dir, long* group, std::string* error) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat does not follow a link, so a symlink put at this path fails the directory test.
  const bool ok = lstat(dir.c_str(), &st) == 0;
  // 027 covers group write and everything for others: 2750 passes, 2770 and 2755 do not.
  const bool group_dir = (st.st_mode & S_ISGID) && (st.st_mode & 027) == 0;
  if (!ok || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      ((st.st_mode & 077) != 0 && !group_dir)) {
    if (error) *error = dir + " is not a private directory of this user";
    return false;
  }
  *group = (st.st_mode & 070) ? static_cast<long>(st.st_gid) : -1;
  return true;
}

// Each pending operation holds a shared_ptr to the session, which keeps socket and buffers alive
// until the reply is written; then the last reference goes.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(asio::local::stream_protocol::socket s, ControlChannel::Handler& h, long group)
      : socket_(std::move(s)), handler_(h), group_(group) {}
  void Start() {
    // Only the server's own user (or the operators' group, when opened to it) may give orders.
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(socket_.native_handle(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        (cred.uid != geteuid() && !InGroup(cred))) {
      asio::error_code ec;
      socket_.close(ec);
      return;
    }
    auto self = shared_from_this();
    asio::async_read_until(socket_, asio::dynamic_buffer(buf_, kMaxLine), '\n',
                           [self](const asio::error_code& ec, size_t n) { self->OnLine(ec, n); });
  }

 private:
  void OnLine(const asio::error_code& ec, size_t n) {
    if (ec) return;
    // n counts the newline: "ping\r\n" gives n = 6, and what remains after both cuts is "ping".
    std::string line = buf_.substr(0, n ? n - 1 : 0);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Kept in a member because async_write reads it after this function has returned.
    reply_ = handler_(line) + "\n";
    auto self = shared_from_this();
    asio::async_write(socket_, asio::buffer(reply_), [self](const asio::error_code&, size_t) {
      asio::error_code ignored;
      self->socket_.close(ignored);
    });
  }
  bool InGroup(const ucred& cred) {
    if (group_ < 0) return false;
    if (cred.uid == 0 || static_cast<long>(cred.gid) == group_) return true;
    std::vector<gid_t> groups(256);
    socklen_t len = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (getsockopt(socket_.native_handle(), SOL_SOCKET, SO_PEERGROUPS, groups.data(), &len) != 0)
      return false;
    groups.resize(len / sizeof(gid_t));
    for (gid_t g : groups)
      if (static_cast<long>(g) == group_) return true;
    return false;
  }
  asio::local::stream_protocol::socket socket_;
  ControlChannel::Handler& handler_;
  long group_;
  std::string buf_;
  std::string reply_;
};

}  // namespace

ControlChannel::ControlChannel(asio::io_context& io, Handler handler)
    : handler_(std::move(handler)), acceptor_(io) {}

ControlChannel::~ControlChannel() {
  Stop();
  *alive_ = false;
}

bool ControlChannel::Listen(const std::string& path, std::string* error) {
  const auto slash = path.rfind('/');
  long group = -1;
  if (slash != std::string::npos && slash > 0 && !PrivateDir(path.substr(0, slash), &group, error))
    return false;
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    if (error) *error = "control socket path too long: " + path;
    return false;
  }
  // A socket left by a server that died; a live one answers and is kept.
  std::string reply, ignored;
  // Any reply counts as a sign of life, whatever the handler makes of "ping".
  if (SendControlLine(path, "ping", &reply, &ignored)) {
    if (error) *error = "a server already listens on " + path;
    return false;
  }
  ::unlink(path.c_str());
  asio::error_code ec;
  // The socket file is created by bind, so the mask must be in place before it; chmod widens the
  // mode afterwards, once listen has succeeded. The mask belongs to the whole process and is put
  // back at once.
  const mode_t old = umask(0177);
  acceptor_.open(asio::local::stream_protocol(), ec);
  if (!ec) acceptor_.bind(asio::local::stream_protocol::endpoint(path), ec);
  umask(old);
  if (!ec) acceptor_.listen(16, ec);
  if (!ec && chmod(path.c_str(), group >= 0 ? 0660 : 0600) != 0)
    ec = asio::error_code(errno, asio::system_category());
  if (ec) {
    // The text is built first, since close overwrites ec.
    if (error) *error = "control socket " + path + ": " + ec.message();
    acceptor_.close(ec);
    return false;
  }
  path_ = path;
  group_ = group;
  Accept();
  return true;
}

void ControlChannel::Stop() {
  // Makes a second call, such as the destructor's after Stop, do nothing: the path may belong to
  // another server by then.
  if (!acceptor_.is_open()) return;
  asio::error_code ec;
  acceptor_.close(ec);
  if (!path_.empty()) ::unlink(path_.c_str());
}

void ControlChannel::Accept() {
  std::weak_ptr<bool> alive = alive_;
  acceptor_.async_accept(
      [this, alive](const asio::error_code& ec, asio::local::stream_protocol::socket s) {
        // alive expires with the channel, so it is tested before any member is touched.
        if (alive.expired() || ec == asio::error::operation_aborted) return;
        if (!ec) std::make_shared<Session>(std::move(s), handler_, group_)->Start();
        if (acceptor_.is_open()) Accept();
      });
}

std::string DefaultControlPath(const std::string& address) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = runtime && *runtime ? std::string(runtime) + "/mahjong-server"
                                        : "/tmp/mahjong-server-" + std::to_string(geteuid());
  return dir + "/" + address + ".sock";
}

bool SendControlLine(const std::string& path, const std::string& line, std::string* reply,
                     std::string* error) {
  asio::io_context io;
  asio::local::stream_protocol::socket s(io);
  asio::error_code ec;
  s.connect(asio::local::stream_protocol::endpoint(path), ec);
  if (ec) {
    if (error) *error = "cannot reach the server at " + path + ": " + ec.message();
    return false;
  }
  asio::write(s, asio::buffer(line + "\n"), ec);
  std::string buf;
  if (!ec) asio::read_until(s, asio::dynamic_buffer(buf, kMaxLine), '\n', ec);
  if (buf.empty()) {
    if (error) *error = "no reply from the server";
    return false;
  }
  *reply = buf.substr(0, buf.find('\n'));
  return true;
}

}  // namespace mjserver
