// mahjong-server: the local platform server on its own, and the operator's
// commands for a running one.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "server/PlatformServer.h"
#include "server/base/ServerConfigFile.h"
#include "server/base/ServerLog.h"
#include "server/control/ControlChannel.h"
#include "server/store/CopyDatabase.h"

namespace {

// The defaults in this text are typed by hand, not read from ServerOptions, so a default changed
// there must be changed here too. It is printed with fputs, so a percent sign needs no doubling.
const char kHelp[] =
    "Usage: mahjong-server [options]\n"
    "       mahjong-server notice [options] [--room ID] [--close] TEXT...\n"
    "       mahjong-server drop [options] [--room ID] USER_ID\n"
    "       mahjong-server turns [options] [reset]\n"
    "\n"
    "Serves the login server (port 9005), the tool server (9002) and the rooms of\n"
    "its room list. Stops cleanly on SIGINT or SIGTERM.\n"
    "Failed logons: after 3 for one account from one address, or 10 from one address\n"
    "over all accounts, that address waits 2 s, doubling with each further attempt up\n"
    "to 5 minutes; the same account from another address is not held up.\n"
    "\n"
    "Options:\n"
    "  --address ADDR         IPv4 address to listen on (default 127.0.0.1)\n"
    "  --db PATH              SQLite database (default $XDG_DATA_HOME/mahjong/server.db,\n"
    "                         else ~/.local/share/mahjong/server.db; :memory: keeps nothing),\n"
    "                         or postgresql://HOST/DB to share one database between servers\n"
    "                         (a password in the URL is refused: use --db-passfile,\n"
    "                         PGPASSFILE or PGPASSWORD)\n"
    "  --db-passfile FILE     PostgreSQL password file (the ~/.pgpass format) to use\n"
    "  --copy-sqlite FILE     copy the SQLite database FILE into the empty PostgreSQL\n"
    "                         database of --db, check every total is unchanged, and exit\n"
    "  --rooms FILE           JSON room list (default: the built-in rooms)\n"
    "  --serve LIST           the servers this process runs, of login,tool,rooms (default\n"
    "                         all); the others run in processes sharing --db\n"
    "  --room-ids LIST        the rooms served here, by server_id, e.g. 1,2 (default all);\n"
    "                         the login server lists every room, each at its address\n"
    "  --control PATH         operator socket (default $XDG_RUNTIME_DIR/mahjong-server/ADDR.sock,\n"
    "                         else /tmp/mahjong-server-UID/ADDR.sock; - for none)\n"
    "  --computer-wait-ms N   wait before computer players take empty chairs (default 3000)\n"
    "  --computer-think-ms N  computer players' thinking time (default 1000)\n"
    "  --reconnect-grace-ms N how long a dropped player keeps the seat (default 120000)\n"
    "  --start-clock-s N      seconds a seated player has to get ready, after sitting down\n"
    "                         or after a round, before being stood up (default 30; 0: no\n"
    "                         limit; private tables have none)\n"
    "  --private-fill-ms N    computer players join a private table without a password once\n"
    "                         everyone there has been ready this long (default 10000)\n"
    "  --password-cost C      argon2id cost: interactive (default), moderate, or min (tests only)\n"
    "  --seed N               fixed seed of the tables' test randomness (default 0: random);\n"
    "                         the wall is always the fair shuffle's, never from this seed\n"
    "  --seat-limit N:MS      seat requests (sit, change table, create, match sign-up) a\n"
    "                         user may make at once, then one per MS (default 5:2000;\n"
    "                         0:0 no limit); over it the request is refused\n"
    "  --entry-limit N:MS     entries into one room a user may make at once, then one\n"
    "                         per MS (default 5:10000; 0:0 no limit)\n"
    "  --hash-workers N       threads hashing passwords off the event loop, each with a helper\n"
    "                         process (default 0: 3 in 4 cores, as memory allows; 64 MiB\n"
    "                         each at the default cost)\n"
    "  --hash-queue N         logons waiting for a hashing thread at most (default 0: 4096);\n"
    "                         one more is told at once that the server is busy\n"
    "  --hash-wait-ms N       longest wait for a hashing thread (default 3500, so every logon\n"
    "                         is answered within 5 s): a logon the threads cannot start by\n"
    "                         then at their recent pace is told at once that the server is busy\n"
    "  --config FILE          settings, one \"key = value\" a line, each key a flag without\n"
    "                         its dashes; flags win (default $XDG_CONFIG_HOME/mahjong/\n"
    "                         server.conf, else /etc/mahjong/server.conf, when present)\n"
    "  -h, --help             this text\n"
    "  --version              the version\n"
    "\n"
    "Connection limits (0 turns a time limit off):\n"
    "  --max-connections N    connections per server at most (default 4096); all servers\n"
    "                         together stay below the descriptor limit, which is raised\n"
    "                         to its hard limit at start\n"
    "  --max-per-address N    connections from one address, all servers together (default 64)\n"
    "  --first-packet-ms N    time for a client's first packet (default 5000)\n"
    "  --packet-grace-ms N    a packet begun gets N ms (default 5000), then must have come\n"
    "  --min-receive-rate B   at B bytes per second since (default 256)\n"
    "  --idle-ms N            longest silence before logon (default 120000)\n"
    "  --tool-lifetime-ms N   a tool-server connection's whole life (default 60000)\n"
    "  --max-send-queue B     bytes queued for one client; more closes it (default 1048576)\n"
    "  --output-budget B      bytes queued for all clients together; over it, the client\n"
    "                         with the most queued is closed first (default 50331648)\n"
    "\n"
    "Operator commands (talk to the running server on the same --address/--control):\n"
    "  notice   shows TEXT to everyone in the room (all rooms unless --room); with\n"
    "           --close the room is closed for them after the text\n"
    "  drop     cuts USER_ID's room connection and keeps the seat (the client reconnects)\n"
    "  turns    how fast the rooms answered moves: count, p50, p99 and longest (ms), from\n"
    "           a move's arrival to the next clock or offer handed to the network; with\n"
    "           reset, counting starts again\n";

// Reads the whole of s as a decimal number from lo to hi. strtoll alone would take "12x" as 12, so
// the end pointer must have reached the terminator. *out is written only on success, and s must
// not be null.
bool ParseInt(const char* s, long long lo, long long hi, long long* out) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number fail.
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  // end == s catches the empty string, where strtoll reads nothing and *end is the terminator all
  // the same. Since the range is tested here, callers can narrow the result with a plain cast.
  if (errno || !end || *end || end == s || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// "N:MS": a burst of N, then one more every MS milliseconds.
bool ParseRate(const char* s, int* burst, int64_t* refill_ms) {
  // s may be null: value() in main returns null when the option is the last argument.
  const char* colon = s ? std::strchr(s, ':') : nullptr;
  if (!colon) return false;
  // ParseInt wants the number to fill its string, so the part before the colon is copied out; the
  // part after it already ends at the terminator. "5:2000" gives "5" and "2000", while "5:2000:1"
  // fails on the second colon.
  const std::string n(s, colon);
  long long b = 0, ms = 0;
  if (!ParseInt(n.c_str(), 0, 1000000, &b) || !ParseInt(colon + 1, 0, 86400000, &ms)) return false;
  // A burst that would never refill is refused, so "5:0" fails; "0:0", the form for no limit,
  // passes because b is 0.
  if (b > 0 && ms == 0) return false;
  *burst = static_cast<int>(b);
  *refill_ms = ms;
  return true;
}

// Returns the exit status, so a caller reports and leaves main in one statement: 2 for a refused
// command line, where a job that fails gives 1. why goes through %s, so text typed by the user is
// not read as a format.
int Usage(const char* why) {
  std::fprintf(stderr, "mahjong-server: %s\nTry 'mahjong-server --help'.\n", why);
  return 2;
}

}  // namespace

// Expands the arguments, reads them into options and locals, then does one of three jobs: sends
// one line to a running server, copies a database, or runs the server. The first two return before
// a PlatformServer is built.
int main(int argc, char** argv) {
  std::vector<std::string> args;
  {
    std::string error;
    if (!mjserver::ExpandServerArguments(argc, argv, {"notice", "drop"}, &args, &error))
      return Usage(error.c_str());
  }
  // These pointers borrow the strings in args, so args must not be changed or grown from here on;
  // a short string keeps its text inside the object and would move with it.
  std::vector<char*> arg_ptrs;
  for (std::string& a : args) arg_ptrs.push_back(a.data());
  // The closing null keeps the promise of a real argv, that argv[argc] is null. It is not counted
  // in argc, which is taken from args.
  arg_ptrs.push_back(nullptr);
  argc = static_cast<int>(args.size());
  argv = arg_ptrs.data();

  mjserver::ServerOptions options;
  std::string copy_from;
  std::string command;
  std::string room = "all";
  bool close_room = false;
  std::string rest;
  int i = 1;
  // A command counts only as the first argument. Anywhere else the word "notice" is plain text:
  // part of the message after a command, an unknown option without one.
  if (argc > 1 && (!std::strcmp(argv[1], "notice") || !std::strcmp(argv[1], "drop") ||
                   !std::strcmp(argv[1], "turns"))) {
    command = argv[1];
    i = 2;
  }
  // An option given twice is simply stored twice, so the last one wins; only the free words in
  // rest add up. The first bad argument ends the run before any job has started.
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i onto the value, so the loop's own ++i then steps past it. The next argument is taken
    // even if it starts with a dash, which lets "--control -" work; null means there was none.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    long long n = 0;
    // Answered at its place in the line: a bad option before it still ends in Usage, and whatever
    // follows it is not looked at.
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("mahjong-server %s\n", MJ_VERSION);
      return 0;
    } else if (a == "--address") {
      const char* v = value();
      if (!v) return Usage("--address needs a value");
      options.address = v;
    } else if (a == "--db") {
      const char* v = value();
      if (!v) return Usage("--db needs a value");
      options.db_path = v;
    } else if (a == "--db-passfile") {
      const char* v = value();
      if (!v || !*v) return Usage("--db-passfile needs a file");
      // libpq reads it from there; the password itself never passes through us.
      setenv("PGPASSFILE", v, 1);
    } else if (a == "--copy-sqlite") {
      const char* v = value();
      // An empty name must be refused here, because an empty copy_from later means that no copy
      // was asked for and the server would start instead.
      if (!v || !*v) return Usage("--copy-sqlite needs a SQLite file");
      copy_from = v;
    } else if (a == "--serve") {
      const char* v = value();
      if (!v || !*v) return Usage("--serve needs login, tool and/or rooms");
      // The list replaces the default of all three, so every role starts off and only those named
      // come back on.
      options.serve_login = options.serve_tool = options.serve_rooms = false;
      std::string list = v;
      // Cuts the list at its commas; without one, find gives npos and min turns that into the end
      // of the list. "login,tool" gives login (at becomes 6), then tool (at becomes 11, past the
      // size of 10). The <= makes a trailing comma yield an empty role, which is refused.
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string role = list.substr(at, comma - at);
        if (role == "login")
          options.serve_login = true;
        else if (role == "tool")
          options.serve_tool = true;
        else if (role == "rooms")
          options.serve_rooms = true;
        else
          return Usage("--serve takes login, tool and rooms, separated by commas");
        at = comma + 1;
      }
    } else if (a == "--room-ids") {
      const char* v = value();
      if (!v || !*v) return Usage("--room-ids needs room ids, e.g. 1,2");
      std::string list = v;
      // Cleared first, so a second --room-ids replaces the first instead of adding to it. The word
      // "all" skips the loop and leaves the list empty.
      options.room_ids.clear();
      for (size_t at = 0; list != "all" && at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string id = list.substr(at, comma - at);
        // An empty piece, as in "1,,2", fails here too. The upper bound is what a uint16_t can
        // hold, so the cast below loses nothing.
        if (!ParseInt(id.c_str(), 1, 65535, &n)) return Usage("--room-ids takes ids of 1 to 65535");
        options.room_ids.push_back(static_cast<uint16_t>(n));
        at = comma + 1;
      }
    } else if (a == "--rooms") {
      const char* v = value();
      if (!v) return Usage("--rooms needs a value");
      options.room_config = v;
    } else if (a == "--control") {
      const char* v = value();
      if (!v) return Usage("--control needs a value");
      options.control_path = v;
    } else if (a == "--computer-wait-ms" || a == "--computer-think-ms" ||
               a == "--reconnect-grace-ms" || a == "--private-fill-ms") {
      const char* v = value();
      // The bound is one day in milliseconds, which fits an int with room to spare.
      if (!v || !ParseInt(v, 0, 86400000, &n)) return Usage("a time needs 0 to 86400000 ms");
      // The branch lets in just these four names, so the last arm can stand for
      // --reconnect-grace-ms without a test. A name added to the condition needs its own arm here,
      // or it would set the grace time.
      int& field = a == "--computer-wait-ms"    ? options.computer_wait_ms
                   : a == "--computer-think-ms" ? options.computer_think_ms
                   : a == "--private-fill-ms"   ? options.private_fill_ms
                                                : options.reconnect_grace_ms;
      field = static_cast<int>(n);
    } else if (a == "--start-clock-s") {
      const char* v = value();
      if (!v || !ParseInt(v, 0, 255, &n)) return Usage("--start-clock-s needs 0 to 255");
      options.start_clock_s = static_cast<int>(n);
    } else if (a == "--password-cost") {
      const char* v = value();
      // A missing value and an unknown name both end as nullopt, so one message serves for both.
      auto cost = v ? mjserver::ParsePasswordCost(v) : std::nullopt;
      if (!cost) return Usage("--password-cost is interactive, moderate or min");
      options.password_cost = *cost;
    } else if (a == "--max-connections" || a == "--max-per-address") {
      const char* v = value();
      // The joined message is a temporary that lives until Usage has returned, so passing its
      // c_str() is fine. Zero is refused, unlike for the time limits.
      if (!v || !ParseInt(v, 1, 1000000, &n)) return Usage((a + " needs 1 to 1000000").c_str());
      (a == "--max-connections" ? options.limits.max_connections : options.limits.max_per_address) =
          static_cast<size_t>(n);
    } else if (a == "--seat-limit" || a == "--entry-limit") {
      // Both options share one parser; seat picks which pair of fields the burst and the refill
      // time go to. A missing value reaches ParseRate as null and is refused there.
      mjserver::RoomLimits& l = options.room_limits;
      const bool seat = a == "--seat-limit";
      if (!ParseRate(value(), seat ? &l.seat_burst : &l.entry_burst,
                     seat ? &l.seat_refill_ms : &l.entry_refill_ms))
        return Usage((a + " needs N:MS (N 0 to 1000000, MS 1 to 86400000)").c_str());
    } else if (a == "--first-packet-ms" || a == "--packet-grace-ms" || a == "--idle-ms" ||
               a == "--tool-lifetime-ms" || a == "--min-receive-rate") {
      const char* v = value();
      // One range serves four times in milliseconds and one rate in bytes per second.
      if (!v || !ParseInt(v, 0, 86400000, &n)) return Usage((a + " needs 0 to 86400000").c_str());
      // As above, the last arm takes what the condition lets through and no other arm names, here
      // --min-receive-rate.
      int& field = a == "--first-packet-ms"    ? options.limits.first_packet_ms
                   : a == "--packet-grace-ms"  ? options.limits.packet_grace_ms
                   : a == "--idle-ms"          ? options.limits.idle_ms
                   : a == "--tool-lifetime-ms" ? options.tool_lifetime_ms
                                               : options.limits.min_receive_rate;
      field = static_cast<int>(n);
    } else if (a == "--max-send-queue" || a == "--output-budget") {
      const char* v = value();
      // The 1 must be 64 bits wide before the shift: moving a 32-bit int by 40 places is
      // undefined.
      if (!v || !ParseInt(v, 4096, int64_t{1} << 40, &n))
        return Usage((a + " needs 4096 to 2^40 bytes").c_str());
      (a == "--max-send-queue" ? options.limits.max_send_queue : options.limits.output_budget) =
          static_cast<size_t>(n);
    } else if (a == "--hash-workers" || a == "--hash-queue") {
      const char* v = value();
      if (!v || !ParseInt(v, 0, 100000, &n)) return Usage((a + " needs 0 to 100000").c_str());
      (a == "--hash-workers" ? options.hash_workers : options.hash_queue) = static_cast<size_t>(n);
    } else if (a == "--hash-wait-ms") {
      const char* v = value();
      // Starts at 1, so zero cannot be used here to turn the wait off.
      if (!v || !ParseInt(v, 1, 60000, &n)) return Usage("--hash-wait-ms needs 1 to 60000");
      options.hash_wait_ms = static_cast<int>(n);
    } else if (a == "--seed") {
      const char* v = value();
      // ParseInt works in signed 64 bits, so a seed reaches up to INT64_MAX and not over the whole
      // uint64_t range.
      if (!v || !ParseInt(v, 0, INT64_MAX, &n)) return Usage("--seed needs a number");
      options.game_seed = static_cast<uint64_t>(n);
    } else if (command == "notice" && a == "--close") {
      // With drop, turns or no command, --close does not match this branch and ends as an unknown
      // option.
      close_room = true;
    } else if (!command.empty() && a == "--room") {
      const char* v = value();
      // The number is only checked; room keeps the text, because it goes into the control line as
      // typed.
      if (!v || !ParseInt(v, 1, 65535, &n)) return Usage("--room needs a room id");
      room = v;
    } else if (!command.empty() && (a.empty() || a[0] != '-' || a == "-")) {
      // Free words are joined with one space, so the notice text needs no quotes and options may
      // stand between the words. A word starting with a dash is refused as an option, except a
      // lone "-".
      rest += (rest.empty() ? "" : " ") + a;
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }

  if (!command.empty()) {
    // turns is complete without a word; the other two would send a line with its last part
    // missing.
    if (rest.empty() && command != "turns")
      return Usage(command == "drop" ? "drop needs a user id" : "notice needs a text");
    // The line sent, for example: "notice 3 show+close Back at noon", "notice all show Hello",
    // "drop all 17", "turns reset". Without --room the room is the word "all".
    std::string line = command == "notice"
                           ? "notice " + room + (close_room ? " show+close " : " show ") + rest
                       : command == "drop" ? "drop " + room + " " + rest
                                           : "turns" + (rest.empty() ? std::string() : " " + rest);
    // Without --control the path follows from the address, so the command has to name the same
    // address as the server it is meant for.
    const std::string path = options.control_path.empty()
                                 ? mjserver::DefaultControlPath(options.address)
                                 : options.control_path;
    std::string reply, error;
    // False here means the exchange itself failed and there is no reply to print; a refusal by the
    // server arrives as a reply and is handled below.
    if (!mjserver::SendControlLine(path, line, &reply, &error)) {
      std::fprintf(stderr, "mahjong-server: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\n", reply.c_str());
    // rfind from position 0 tests only the start of the reply: one beginning with "ok" exits with
    // 0, any other with 1, so scripts can tell them apart.
    return reply.rfind("ok", 0) == 0 ? 0 : 1;
  }

  if (!copy_from.empty()) {
    // The target has to be named as a PostgreSQL URL, so a forgotten --db stops here before the
    // source is opened.
    if (!mjserver::Database::IsPostgresUrl(options.db_path))
      return Usage("--copy-sqlite needs --db postgresql://HOST/DB");
    std::string error, report;
    // Checked before opening, since SQLite's usual open creates a file that is missing, and a
    // mistyped name would then look like an empty database.
    if (access(copy_from.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "mahjong-server: cannot read %s\n", copy_from.c_str());
      return 1;
    }
    auto from = mjserver::Database::Open(copy_from, &error);
    if (!from) {
      std::fprintf(stderr, "mahjong-server: %s: %s\n", copy_from.c_str(), error.c_str());
      return 1;
    }
    auto to = mjserver::Database::Open(options.db_path, &error);
    // The order matters: CopyDatabase gets *to only once the open has succeeded. Both steps report
    // through the same error string, so one message covers either failure.
    if (!to || !mjserver::CopyDatabase(*from, *to, &report, &error)) {
      std::fprintf(stderr, "mahjong-server: copy into PostgreSQL: %s\n", error.c_str());
      return 1;
    }
    std::printf("copied %s: %s\n", copy_from.c_str(), report.c_str());
    return 0;
  }

  // As a systemd service the database and the socket go to the unit's directories.
  mjserver::ApplyServiceDirectories(&options.db_path, &options.control_path);
  // By default a write to a socket or pipe whose reader has gone kills the process. Ignored, the
  // signal gives way to a failed write with EPIPE, and one lost client costs only its own
  // connection.
  std::signal(SIGPIPE, SIG_IGN);
  options.handle_signals = true;
  // Built last, once the options have their final values; changing them after this line should not
  // be relied on to reach the server.
  mjserver::PlatformServer server(options);
  std::string error;
  // A failed Run goes to the log and makes the exit status 1, so whatever started the process can
  // tell it from a normal stop.
  if (!server.Run(&error)) {
    mjserver::ServerLog(mjserver::LogPriority::kError, "%s", error.c_str());
    return 1;
  }
  return 0;
}
