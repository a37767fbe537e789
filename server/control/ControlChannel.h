#pragma once
// The operator's channel into a running server: a Unix socket that only the
// server's own user can reach (a 0700 directory, a 0600 socket, and the peer's
// uid checked on every connection). A directory of ours that is set-group-ID and
// closed to others (a service's runtime directory, mode 2750) opens the socket to
// its group too: mode 0660, and a peer of that group is let in.
// One text line per request, one line back:
//
//   notice <room id|all> <show|close|show+close> <text, UTF-8>   -> "ok <persons reached>"
//   drop <room id|all> <user id>                                 -> "ok" | "error ..."
#include <functional>
#include <memory>
#include <string>

#include <asio.hpp>

namespace mjserver {

class ControlChannel {
 public:
  // handler turns one request line into one reply line (without newlines).
  using Handler = std::function<std::string(const std::string& line)>;

  ControlChannel(asio::io_context& io, Handler handler);
  ~ControlChannel();
  [[nodiscard]] bool Listen(const std::string& path, std::string* error);
  void Stop();
  const std::string& Path() const { return path_; }

 private:
  void Accept();
  Handler handler_;
  asio::local::stream_protocol::acceptor acceptor_;
  std::string path_;
  long group_ = -1;  // the operators' group, or -1: the server's own user only
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The default socket path for a server on that address: under $XDG_RUNTIME_DIR
// when set, else in a private directory under /tmp.
std::string DefaultControlPath(const std::string& address);

// Client side, used by `mahjong-server notice|drop`: sends one line and returns
// the reply line; false with a reason when the server cannot be reached.
bool SendControlLine(const std::string& path, const std::string& line, std::string* reply,
                     std::string* error);

}  // namespace mjserver
