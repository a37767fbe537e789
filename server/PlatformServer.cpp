/*
 * Puts the platform's services together and runs them on one asio loop. Open builds them in order
 * of dependency, from the database and sessions through the shared context to the listeners, and
 * arms the tick last; Start then runs the loop on its own thread, Run on the caller's. While it
 * runs, Control and Stop post their work to the loop instead of touching its state directly. When
 * servers are spread over processes, the database carries head counts and seats between them.
 */
#include "server/PlatformServer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <sstream>
#include <thread>

#include "rules/HandTables.h"
#include "server/base/ServerLog.h"
#include "server/ServiceContext.h"
#include "server/control/ControlChannel.h"
#include "server/login/LoginService.h"
#include "server/room/TableGame.h"
#include "server/tool/ToolService.h"
#include "server/wire/Gb2312.h"
#include "server/work/HashHelper.h"
#include "server/work/WorkerPool.h"

namespace mjserver {

namespace {

// Three in four cores, as memory allows: the loop and the rest of the machine
// keep a share, and memory-hard hashes get little faster past that (the
// hash-load benchmark).
size_t DefaultHashWorkers(PasswordCost cost) {
  // hardware_concurrency may return 0 when the count is unknown.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // Eight cores allow at most 6 workers, fewer if WorkersFor says so; one core gives 3 / 4 = 0,
  // which the outer max raises to 1.
  return std::max<size_t>(1, std::min(WorkersFor(PasswordHashBytes(cost)), cores * 3 / 4));
}

// A first guess of one hash's time, until the pool has timed a few.
int ExpectedHashMs(PasswordCost cost) {
  // No default label, so compilers can warn when a new cost is added without a time here.
  // kInteractive leaves the switch for the 100 below.
  switch (cost) {
    case PasswordCost::kMinimum:
      return 1;
    case PasswordCost::kModerate:
      return 700;
    case PasswordCost::kInteractive:
      break;
  }
  return 100;
}

}  // namespace

// Takes XDG_DATA_HOME, then HOME, then the current directory; a variable set to an empty string
// counts as unset. The mkdir results are ignored, as a directory that already exists makes mkdir
// fail too.
std::string DefaultDatabasePath() {
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.local/share";
  } else {
    base = ".";
  }
  ::mkdir(base.c_str(), 0700);
  const std::string dir = base + "/mahjong";
  ::mkdir(dir.c_str(), 0700);
  return dir + "/server.db";
}

// The state the loop works on, and also the RoomDirectory the services reach through ctx. Members
// are destroyed from the last to the first, so the servers go before the net group and the
// handlers they refer to, and those before the sessions and the database. Keep that order when
// adding members.
struct PlatformServer::Impl : public RoomDirectory {
  explicit Impl(ServerOptions o) : options(std::move(o)), tick(io) {}

  uint32_t OnlineCount(uint16_t server_id) const override {
    for (auto& r : rooms)
      if (r->config().server_id == server_id) return r->OnlineCount();
    // Served elsewhere: what its process last told, unless it has gone quiet.
    if (!shared) return 0;
    return db->OnlineOf(server_id, ctx.wall_ms() - kOnlineStaleMs).value_or(0);
  }
  bool UserPlaying(uint32_t user_id) const override {
    for (auto& r : rooms)
      if (r->UserPlaying(user_id)) return true;
    // Seats recorded for rooms of this process are skipped: those rooms have just answered for
    // themselves above.
    if (shared)
      for (const auto& [server_id, in_round] : db->SeatsOfUser(user_id))
        if (in_round && !Local(server_id)) return true;
    return false;
  }
  // Looks at the rooms this process opened, not at ctx.rooms, which also lists rooms served
  // elsewhere.
  bool Local(uint16_t server_id) const {
    for (auto& r : rooms)
      if (r->config().server_id == server_id) return true;
    return false;
  }
  // Tells the other processes how many people each room here holds.
  void TellOnline() {
    if (!shared) return;
    // Wall time, because other processes compare the stamp with their own clocks. told_ms starts
    // at 0, so the first tick reports at once; with 50 ms ticks, about one in twenty writes after
    // that.
    const int64_t now = ctx.wall_ms();
    if (now - told_ms < kTellOnlineMs) return;
    told_ms = now;
    for (auto& r : rooms) db->PutOnline(r->config().server_id, r->OnlineCount(), now);
  }
  void BalanceChanged(uint32_t user_id) override {
    for (auto& r : rooms) r->BalanceChanged(user_id);
  }
  // The highest minimum score among the rooms where the user sits, or nothing when seated nowhere:
  // minimums of 100 and 500 give 500.
  std::optional<int64_t> SeatedMinScore(uint32_t user_id) const override {
    std::optional<int64_t> most;
    for (auto& r : rooms)
      if (auto m = r->SeatedMinScore(user_id); m && (!most || *m > *most)) most = m;
    // Seats held in other processes get their minimum from the configured list, as there is no
    // RoomService here to ask. A seat whose room is not in that list adds nothing.
    if (shared)
      for (const auto& [server_id, in_round] : db->SeatsOfUser(user_id)) {
        if (Local(server_id)) continue;
        for (const RoomConfig& c : ctx.rooms)
          if (c.server_id == server_id && (!most || c.min_score > *most)) most = c.min_score;
      }
    return most;
  }

  void Tick() {
    // Zero or a negative setting falls back to 50 ms. The timer is armed again only after the
    // polls are done, so rounds never overlap and a slow one delays the next.
    tick.expires_after(std::chrono::milliseconds(options.tick_ms > 0 ? options.tick_ms : 50));
    tick.async_wait([this](const asio::error_code& ec) {
      // Shutdown's cancel arrives here as an error, which ends the chain of ticks.
      if (ec) return;
      const int64_t now = ctx.now_ms();
      for (auto& r : rooms) r->Poll(now);
      TellOnline();
      Tick();
    });
  }

  // Also called after an Open that returned early, hence the null checks on parts that may not
  // exist yet. io.stop comes last and makes run return without waiting for handlers still queued.
  void Shutdown() {
    if (workers) workers->Stop();
    tick.cancel();
    if (signals) signals->cancel();
    if (control) control->Stop();
    for (auto& s : servers) s->Stop();
    io.stop();
  }

  std::string Command(const std::string& line);

  ServerOptions options;
  asio::io_context io;
  std::unique_ptr<WorkerPool> workers;  // before the services it answers for go
  asio::steady_timer tick;
  std::unique_ptr<Database> db;
  std::unique_ptr<Sessions> sessions;
  ServiceContext ctx;
  std::unique_ptr<LoginService> login;
  std::unique_ptr<ToolService> tool;
  std::vector<std::unique_ptr<RoomService>> rooms;
  std::unique_ptr<NetGroup> net;
  std::vector<std::unique_ptr<TcpServer>> servers;
  std::unique_ptr<ControlChannel> control;
  std::unique_ptr<asio::signal_set> signals;
  std::string control_path;
  // Some servers run in other processes on the same database.
  bool shared = false;
  int64_t told_ms = 0;
  static constexpr int64_t kTellOnlineMs = 1000;
  // Ten times kTellOnlineMs, so a process may miss several reports before its counts are taken as
  // stale.
  static constexpr int64_t kOnlineStaleMs = 10000;
};

// Carries out one operator line and answers with text starting with ok or error. It reads rooms
// and servers without locks, so it must run on the loop.
std::string PlatformServer::Impl::Command(const std::string& line) {
  std::istringstream in(line);
  std::string verb, where;
  in >> verb;
  if (verb == "ping") return "ok";
  if (verb == "turns") {
    std::string then;
    in >> then;
    if (!then.empty() && then != "reset") return "error turns takes nothing or reset";
    // Merged before the reset, so the reply still shows the figures being cleared.
    ReplyTimes all;
    for (auto& s : servers) all.Merge(s->Replies());
    if (then == "reset")
      for (auto& s : servers) s->ResetReplies();
    return "ok " + all.Summary();
  }
  in >> where;
  std::vector<RoomService*> targets;
  for (auto& r : rooms)
    if (where == "all" || where == std::to_string(r->config().server_id)) targets.push_back(r.get());
  // Checked before the targets, so a mistyped verb is reported as such and not as a missing room.
  if (verb != "notice" && verb != "drop") return "error unknown command (notice, drop, turns)";
  if (targets.empty()) return "error no such room: " + where;
  if (verb == "notice") {
    std::string kind;
    in >> kind;
    uint16_t type = 0;
    if (kind == "show") type = room::kNoticeShow;
    else if (kind == "close") type = room::kNoticeClose;
    else if (kind == "show+close") type = room::kNoticeShow | room::kNoticeClose;
    else return "error notice kind must be show, close or show+close";
    std::string text;
    // The rest of the line, spaces included: "notice all show Back at nine" leaves " Back at
    // nine", and only the one separating space is dropped.
    std::getline(in, text);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    auto gb = Utf8ToGb2312(text);
    if (!gb) return "error the text has characters GB2312 cannot carry";
    // Counts bytes after conversion; a Chinese character takes two, so 500 of them fit.
    if (gb->size() > 1000) return "error text too long";
    // A notice that only closes may go without text.
    if (text.empty() && (type & room::kNoticeShow)) return "error no text";
    size_t n = 0;
    for (RoomService* r : targets) n += r->Notice(type, *gb);
    return "ok " + std::to_string(n);
  }
  std::string id_text;
  in >> id_text;
  char* end = nullptr;
  const unsigned long id = std::strtoul(id_text.c_str(), &end, 10);
  // The end check refuses "12x", where strtoul would stop at 12. The upper bound keeps 4294967296
  // from turning into 0 in the cast below.
  if (id_text.empty() || *end != '\0' || id == 0 || id > 0xFFFFFFFFul) return "error bad user id";
  // Stops at the first room that drops the user, even when the command names all rooms.
  for (RoomService* r : targets)
    if (r->Drop(static_cast<uint32_t>(id))) return "ok";
  return "error user " + id_text + " has no room connection";
}

PlatformServer::PlatformServer(ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Joins the loop thread, if there is one, before impl_ is released.
PlatformServer::~PlatformServer() { Stop(); }

// On failure the parts already built stay in impl_, and the callers clear up with Shutdown.
// Nothing is served yet on success: handlers wait until io.run.
bool PlatformServer::Open(std::string* error) {
  Impl& m = *impl_;
  ServerOptions& o = m.options;
  // A list given in the options wins and is checked, then the configuration file, then the
  // built-in rooms.
  std::vector<RoomConfig> rooms = o.rooms;
  if (rooms.empty() && !o.room_config.empty()) {
    if (!LoadRoomConfig(o.room_config, &rooms, error)) return false;
  } else if (rooms.empty()) {
    rooms = DefaultRooms();
  } else if (!CheckRooms(rooms, error)) {
    return false;
  }
  const std::string db_path = o.db_path.empty() ? DefaultDatabasePath() : o.db_path;
  std::string db_error;
  m.db = Database::Open(db_path, &db_error);
  if (!m.db) {
    // A database URL is not repeated: it may carry what it should not.
    if (error)
      *error = Database::IsPostgresUrl(db_path) ? "database: " + db_error
                                                : "database " + db_path + ": " + db_error;
    return false;
  }
  m.ctx.db = m.db.get();
  if (o.wall_clock_ms) m.ctx.wall_ms = o.wall_clock_ms;
  // Reads ctx.wall_ms at each call, so sessions and services share one clock, including one set
  // through the options.
  m.sessions = std::make_unique<Sessions>(m.db.get(), [&m] { return m.ctx.wall_ms(); });
  m.ctx.sessions = m.sessions.get();
  // The full list, including rooms that this process will not open; SeatedMinScore depends on
  // that.
  m.ctx.rooms = rooms;
  m.ctx.advertised_address = o.advertised_address;
  m.ctx.directory = &m;
  ServiceSettings& s = m.ctx.settings;
  s.password_cost = o.password_cost;
  s.initial_gold = o.initial_gold;
  s.logon_pause_ms = o.logon_pause_ms;
  s.computer_wait_ms = o.computer_wait_ms;
  s.computer_think_ms = o.computer_think_ms;
  s.reconnect_grace_ms = o.reconnect_grace_ms;
  s.start_clock_s = o.start_clock_s;
  s.private_fill_ms = o.private_fill_ms;
  s.tick_ms = o.tick_ms;
  s.game_seed = o.game_seed;
  s.room_limits = o.room_limits;

  WorkerLimits work;
  work.threads = o.hash_workers > 0 ? o.hash_workers : DefaultHashWorkers(o.password_cost);
  work.max_queued = o.hash_queue;
  work.max_wait_ms = o.hash_wait_ms;
  work.expected_job_ms = ExpectedHashMs(o.password_cost);
  // Only hashes of 1 MiB or more start the helper on their worker threads.
  if (PasswordHashBytes(o.password_cost) >= (1u << 20)) work.thread_start = [] { StartHashHelper(); };
  m.workers = std::make_unique<WorkerPool>(m.io, work);
  m.ctx.workers = m.workers.get();

  TableGameFactory factory = o.game_factory;
  if (!factory) {
    factory = [](TableSink& sink, const TableGameOptions& opts) { return MakeMahjongTable(sink, opts); };
    // Built off the loop now, so the first deal of a room does not stop them all.
    mjrules::BuildHandTablesInBackground();
  }
  m.login = std::make_unique<LoginService>(m.ctx);
  m.tool = std::make_unique<ToolService>(m.ctx);
  // Connections never take the descriptors the database, the operator's
  // channel and the loop need: accept would fail (EMFILE) for everyone.
  const size_t descriptors = RaiseDescriptorLimit();
  // A limit of 1024 leaves 896 for connections; a small one is halved, so 200 leaves 100.
  const size_t usable = descriptors > 256 ? descriptors - 128 : descriptors / 2;
  // One share each for login, tool and every configured room: four rooms make six times
  // max_connections. The single NetGroup is passed to all listeners.
  const size_t wanted = o.limits.max_connections * (2 + rooms.size());
  m.net = std::make_unique<NetGroup>(o.limits, std::min(wanted, usable));
  if (wanted > usable && !o.quiet)
    ServerLog(LogPriority::kNotice, "at most %zu connections (descriptor limit %zu)", usable,
              descriptors);
  NetLimits tool_limits = o.limits;
  tool_limits.lifetime_ms = o.tool_lifetime_ms;
  // Keeps the server only if it could listen. The handler is held elsewhere in Impl and must
  // outlive it.
  auto listen = [&](PacketHandler& h, NetLimits limits, const std::string& name, uint16_t port) {
    auto server = std::make_unique<TcpServer>(m.io, h, limits, name, m.net.get());
    if (!server->Listen(o.address, port, error)) return false;
    m.servers.push_back(std::move(server));
    return true;
  };
  for (uint16_t id : o.room_ids)
    if (std::none_of(rooms.begin(), rooms.end(),
                     [id](const RoomConfig& r) { return r.server_id == id; })) {
      if (error) *error = "no room " + std::to_string(id) + " in the room list";
      return false;
    }
  // Naming room ids counts as sharing even if they cover the whole list, since other processes may
  // then hold seats and head counts.
  m.shared = !o.serve_login || !o.serve_tool || !o.serve_rooms || !o.room_ids.empty();
  if (o.serve_login && !listen(*m.login, o.limits, "login", kLoginPort)) return false;
  if (o.serve_tool && !listen(*m.tool, tool_limits, "tool", kToolPort)) return false;
  for (const RoomConfig& r : rooms) {
    if (!o.serve_rooms) break;
    if (!o.room_ids.empty() &&
        std::find(o.room_ids.begin(), o.room_ids.end(), r.server_id) == o.room_ids.end())
      continue;
    // Stored before listening because the server is given a reference to it; the unique_ptr keeps
    // the room's address fixed when the vector grows.
    m.rooms.push_back(std::make_unique<RoomService>(m.ctx, r, factory));
    if (!listen(*m.rooms.back(), o.limits, "room " + std::to_string(r.server_id), r.port)) return false;
  }
  // "-" turns the channel off, and an empty path takes the default for the listening address.
  if (o.control_path != "-") {
    m.control_path = o.control_path.empty() ? DefaultControlPath(o.address) : o.control_path;
    m.control = std::make_unique<ControlChannel>(m.io, [&m](const std::string& line) {
      return m.Command(line);
    });
    // Serving matters more than the operator's channel: warn and go on without it.
    std::string control_error;
    if (!m.control->Listen(m.control_path, &control_error)) {
      ServerLog(LogPriority::kWarning, "no operator channel: %s", control_error.c_str());
      m.control.reset();
      m.control_path.clear();
    }
  }
  if (o.handle_signals) {
    m.signals = std::make_unique<asio::signal_set>(m.io, SIGINT, SIGTERM);
    m.signals->async_wait([&m](const asio::error_code& ec, int) {
      // Cancelling the signal set in Shutdown also ends this wait, but with an error, so Shutdown
      // is not run a second time.
      if (!ec) m.Shutdown();
    });
  }
  m.Tick();
  if (!o.quiet)
    ServerLog(LogPriority::kInfo, "serving on %s (login %s, tool %s, %zu rooms)", o.address.c_str(),
              o.serve_login ? std::to_string(kLoginPort).c_str() : "elsewhere",
              o.serve_tool ? std::to_string(kToolPort).c_str() : "elsewhere", m.rooms.size());
  return true;
}

bool PlatformServer::Start(std::string* error) {
  // A loop that has ended leaves its thread joinable until Stop; assigning over a joinable
  // std::thread would terminate the program.
  if (running_ || thread_.joinable()) {
    if (error) *error = "already started";
    return false;
  }
  if (!Open(error)) {
    impl_->Shutdown();
    return false;
  }
  // Set before the thread starts, so a Stop right after Start still posts its Shutdown, which the
  // loop picks up once it runs.
  running_ = true;
  thread_ = std::thread([this] {
    impl_->io.run();
    running_ = false;
  });
  return true;
}

// Blocks the calling thread until Shutdown, from a signal or from Stop on another thread, stops
// the loop.
bool PlatformServer::Run(std::string* error) {
  if (running_) {
    if (error) *error = "already started";
    return false;
  }
  if (!Open(error)) {
    impl_->Shutdown();
    return false;
  }
  running_ = true;
  impl_->io.run();
  running_ = false;
  return true;
}

void PlatformServer::Stop() {
  if (running_) asio::post(impl_->io, [this] { impl_->Shutdown(); });
  // A call from the loop's own thread must not join itself, so it only posts the shutdown and
  // returns.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// Call it from a thread other than the loop's: the loop cannot run the posted command while it
// waits here.
std::string PlatformServer::Control(const std::string& line) {
  if (!running_ || impl_->io.stopped()) return "error not running";
  // Shared with the posted handler, which may still run after the 30-second wait has given up and
  // needs a live promise to set.
  auto done = std::make_shared<std::promise<std::string>>();
  auto result = done->get_future();
  asio::post(impl_->io, [this, done, line] { done->set_value(impl_->Command(line)); });
  if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    return "error the server did not answer";
  return result.get();
}

// Empty when the channel is turned off or could not listen.
const std::string& PlatformServer::ControlPath() const { return impl_->control_path; }

}  // namespace mjserver
