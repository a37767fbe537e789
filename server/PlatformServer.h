#pragma once
// The local platform server as a library: the login server (port 9005), the
// tool server (9002) and one room server per configured room, all on one event
// loop, plus the operator's control channel.
//
// Embedding (the desktop client):
//   mjserver::ServerOptions options;          // 127.0.0.1, default database and rooms
//   mjserver::PlatformServer server(options);
//   std::string error;
//   if (!server.Start(&error)) { ... }        // binds everything, then runs on its own thread
//   ...
//   server.Stop();                            // also done by the destructor
//
// Tests: options.address = mjtest::UniqueLoopback(); options.db_path = ":memory:";
// options.password_cost = PasswordCost::kMinimum; options.computer_wait_ms = 0;
// options.control_path = <temporary dir>/control.sock; then Start as above. Run()
// serves on the calling thread instead, until Stop() is called from elsewhere.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/base/ServerConfig.h"
#include "server/net/TcpServer.h"
#include "server/room/RoomService.h"
#include "server/store/PasswordHash.h"

namespace mjserver {

struct ServerOptions {
  std::string address = "127.0.0.1";
  // The rooms' address in the server list; empty: the address the client reached
  // the login server on. A relay in front of the server names itself here.
  std::string advertised_address;
  std::string db_path;      // empty: DefaultDatabasePath(); ":memory:" keeps nothing
  std::string room_config;  // a JSON room list (ServerConfig.h); empty: the built-in rooms
  std::vector<RoomConfig> rooms;  // when not empty, used instead of room_config
  // Which servers this process runs; the others run in processes sharing the
  // database (PostgreSQL, or one SQLite file on one host). Every room is listed.
  bool serve_login = true;
  bool serve_tool = true;
  bool serve_rooms = true;
  std::vector<uint16_t> room_ids;  // the rooms served here; empty: all
  // empty: DefaultControlPath(address); "-": no control channel. A channel that
  // cannot be made is reported on stderr and the server runs without it.
  std::string control_path;
  int computer_wait_ms = 3000;    // empty chairs get computer players after this
  int computer_think_ms = 1000;
  int reconnect_grace_ms = 120000;
  int start_clock_s = 30;       // a seated person not ready this long is stood up; 0: never
  int private_fill_ms = 10000;  // computer players join a private table without password
                                // once everyone there has been ready this long
  PasswordCost password_cost = PasswordCost::kInteractive;
  int64_t logon_pause_ms = 2000;  // first pause after repeated failed logons
  int64_t initial_gold = 10000;
  uint64_t game_seed = 0;  // 0: a fresh random seed per round
  int tick_ms = 50;
  NetLimits limits;  // every server's; tool connections also end after tool_lifetime_ms
  int tool_lifetime_ms = 60000;  // 0: no end
  RoomLimits room_limits;  // seat changes and room entries per user
  // Milliseconds since the epoch (how old a stored session is); empty: the system clock.
  std::function<int64_t()> wall_clock_ms;
  // Password hashing runs on worker threads, off the event loop.
  size_t hash_workers = 0;  // 0: 3 in 4 cores, as memory allows (64 MiB each by default)
  size_t hash_queue = 0;    // hashes waiting at most (0: 4096); more are told "busy" at once
  // ... as are those the workers could not start within this at their recent
  // pace; and one that still waited this long is not run: "busy".
  int hash_wait_ms = 3500;
  // Makes each table's game; empty: the built-in mahjong game when compiled in.
  TableGameFactory game_factory;
  bool quiet = false;  // no start-up line on stderr
  bool handle_signals = false;  // stop cleanly on SIGINT and SIGTERM (the program sets it)
};

// $XDG_DATA_HOME/mahjong/server.db, else ~/.local/share/mahjong/server.db.
std::string DefaultDatabasePath();

class PlatformServer {
 public:
  explicit PlatformServer(ServerOptions options);
  ~PlatformServer();
  PlatformServer(const PlatformServer&) = delete;
  PlatformServer& operator=(const PlatformServer&) = delete;

  // Opens storage and binds every port, then serves on a thread of its own.
  [[nodiscard]] bool Start(std::string* error);
  // Opens and binds like Start, then serves on the calling thread until Stop().
  [[nodiscard]] bool Run(std::string* error);
  // Thread-safe; returns once the loop has stopped (when it runs on another thread).
  void Stop();
  bool Running() const { return running_; }

  // Runs one operator request (the control channel's line format) on the loop
  // thread and returns the reply. Thread-safe; the server must be running.
  std::string Control(const std::string& line);
  const std::string& ControlPath() const;

 private:
  struct Impl;
  bool Open(std::string* error);
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace mjserver
