#pragma once
// A local platform server for one end-to-end test, on a loopback address of its own.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "server/PlatformServer.h"
#include "tests/common/Loopback.h"
#include "tests/common/TempDir.h"

namespace mjtest {

// An in-memory database, the cheapest password hashing, no output and no operator channel.
inline mjserver::ServerOptions LocalServerOptions() {
  mjserver::ServerOptions o;
  o.address = UniqueLoopback();
  o.db_path = ":memory:";
  o.password_cost = mjserver::PasswordCost::kMinimum;
  o.control_path = std::string(1, '-');  // no operator channel
  o.quiet = true;
  return o;
}

// The server, with its operator channel's socket in a temporary directory of its own.
class LocalServer {
 public:
  LocalServer() = default;
  ~LocalServer() { Stop(); }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // temp_prefix names the temporary directory, e.g. "mj-room-e2e".
  bool Start(mjserver::ServerOptions options, const std::string& temp_prefix,
             std::string* error) {
    temp_dir_.emplace(temp_prefix);
    options.control_path = temp_dir_->file("control.sock");
    address_ = options.address;
    server_ = std::make_unique<mjserver::PlatformServer>(options);
    return server_->Start(error);
  }
  void Stop() {
    if (server_) server_->Stop();
    server_.reset();
    temp_dir_.reset();
  }

  const std::string& address() const { return address_; }
  mjserver::PlatformServer* operator->() { return server_.get(); }

 private:
  std::optional<TempDir> temp_dir_;
  std::string address_;
  std::unique_ptr<mjserver::PlatformServer> server_;
};

}  // namespace mjtest
