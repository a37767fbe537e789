// The server run as a service: settings from a config file under the flags, log
// lines the journal can file by priority, and an operator socket a group may open.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/Loopback.h"
#include "common/TempDir.h"
#include "server/base/ServerConfigFile.h"
#include "server/control/ControlChannel.h"

namespace {

using mjserver::ExpandServerArguments;

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::vector<std::string> Expand(std::vector<std::string> args, std::string* error) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::vector<std::string> out;
  if (!ExpandServerArguments(static_cast<int>(argv.size()), argv.data(), {"notice", "drop"}, &out,
                             error))
    return {"failed"};
  return out;
}

TEST(ServerConfigFile, FileSettingsComeFirstSoFlagsWin) {
  mjtest::TempDir dir("mj-conf");
  const std::string conf = dir.file("server.conf");
  Write(conf, "# comment\n\n  address = 0.0.0.0 \nseat-limit=\"3:100\"\ndb = /var/lib/x.db\n");
  Write(dir.file("bad.conf"), "address 0.0.0.0\n");
  Write(dir.file("nested.conf"), "config = other.conf\n");
  const std::string p = "mahjong-server";
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> want;  // {"failed"}: refused
    const char* error;              // part of the reason
  } cases[] = {
      {{p, "--config", conf, "--address", "127.1.2.3"},
       {p, "--address", "0.0.0.0", "--seat-limit", "3:100", "--db", "/var/lib/x.db", "--address",
        "127.1.2.3"},
       ""},
      // The operator command stays first, the file's settings follow it.
      {{p, "notice", "--config", conf, "hello"},
       {p, "notice", "--address", "0.0.0.0", "--seat-limit", "3:100", "--db", "/var/lib/x.db",
        "hello"},
       ""},
      {{p, "--config", conf, "--help"}, {p, "--help"}, ""},
      {{p, "--config", dir.file("missing.conf")}, {"failed"}, "missing.conf"},
      {{p, "--config", dir.file("bad.conf")}, {"failed"}, "bad.conf:1: expected key = value"},
      {{p, "--config", dir.file("nested.conf")}, {"failed"}, "nested.conf:1:"},
      {{p, "--config"}, {"failed"}, "--config needs a file"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(Expand(c.args, &error), c.want) << c.args.back();
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(ServerConfigFile, DefaultIsTheUsersConfigDirectory) {
  mjtest::TempDir dir("mj-conf-home");
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  mkdir(dir.file("mahjong").c_str(), 0700);
  Write(dir.file("mahjong/server.conf"), "seed = 7\n");
  std::string error;
  EXPECT_EQ(Expand({"s", "--seed", "9"}, &error),
            (std::vector<std::string>{"s", "--seed", "7", "--seed", "9"}));
}

TEST(ServerConfigFile, ServiceDirectoriesHoldTheDatabaseAndSocket) {
  setenv("STATE_DIRECTORY", "/var/lib/mahjong:/var/lib/other", 1);
  setenv("RUNTIME_DIRECTORY", "/run/mahjong-server", 1);
  std::string db, control;
  mjserver::ApplyServiceDirectories(&db, &control);
  EXPECT_EQ(db, "/var/lib/mahjong/server.db");
  EXPECT_EQ(control, "/run/mahjong-server/control.sock");
  // What the settings name is kept.
  db = ":memory:";
  control = "-";
  mjserver::ApplyServiceDirectories(&db, &control);
  EXPECT_EQ(db, ":memory:");
  EXPECT_EQ(control, "-");
}

// The program with a config file: the file's address serves unless a flag names
// another; under the journal each line carries its priority.
TEST(ServerProgram, ConfigFileAddressAndJournalPrefixes) {
  mjtest::TempDir dir("mj-conf-run");
  const std::string from_file = mjtest::UniqueLoopback();
  const std::string from_flag = mjtest::UniqueLoopback();
  Write(dir.file("server.conf"),
        "address = " + from_file + "\ndb = :memory:\ncontrol = -\npassword-cost = min\n");
  const struct { bool flag, journal; } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    std::string cmd = std::string(MJ_SERVER_PROGRAM) + " --config " + dir.file("server.conf");
    if (c.flag) cmd += " --address " + from_flag;
    // The journal names its stream by device and inode; a stale name is ignored.
    const std::string journal =
        c.journal ? "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2)" : "JOURNAL_STREAM=1:1";
    mjtest::Child server;
    ASSERT_TRUE(server.Start({"/bin/sh", "-c", "export " + journal + "; exec " + cmd}, {}));
    // A line starts after a newline; seeded so the first line counts too.
    server.seen = "\n";
    const std::string want = (c.journal ? "\n<6>" : "\n") +
                             std::string("mahjong-server: serving on ") +
                             (c.flag ? from_flag : from_file) + " ";
    EXPECT_TRUE(server.WaitFor(want, std::chrono::seconds(30)))
        << server.seen << " wanted " << want;
    kill(server.pid, SIGTERM);
    EXPECT_EQ(server.Wait(std::chrono::seconds(30)), 0);
  }
}

// A set-group-ID runtime directory closed to others opens the socket to its group;
// a plain private directory keeps it to the server's user.
TEST(ControlChannel, GroupDirectoryOpensTheSocketToItsGroup) {
  mjtest::TempDir dir("mj-control-group");
  const struct {
    mode_t mode;
    mode_t socket;
  } cases[] = {{0700, 0600}, {02750, 0660}};
  for (const auto& c : cases) {
    const std::string sub = dir.file(std::to_string(c.mode));
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    ASSERT_EQ(chmod(sub.c_str(), c.mode), 0);
    asio::io_context io;
    mjserver::ControlChannel channel(io, [](const std::string&) { return std::string("ok"); });
    std::string error;
    ASSERT_TRUE(channel.Listen(sub + "/control.sock", &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat((sub + "/control.sock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.socket) << std::oct << c.mode;

    if (geteuid() != 0) continue;  // another user's view needs root to become one
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    // A process of another user: let in only as a member of the directory's group.
    for (bool member : {false, true}) {
      const gid_t group = st.st_gid;
      std::thread serve([&] { io.run_for(std::chrono::seconds(5)); });
      const std::string path = sub + "/control.sock";
      const pid_t pid = fork();
      if (pid == 0) {
        const gid_t groups[] = {group};
        if (setgroups(member ? 1 : 0, groups) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
          _exit(3);
        // Without the group the socket's mode already shuts it out.
        execl(MJ_SERVER_PROGRAM, MJ_SERVER_PROGRAM, "notice", "--control", path.c_str(), "hi",
              static_cast<char*>(nullptr));
        _exit(4);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      io.stop();
      serve.join();
      io.restart();
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
      EXPECT_EQ(WEXITSTATUS(status) == 0, member && c.socket == 0660)
          << std::oct << c.mode << " member " << member;
    }
  }
}

}  // namespace
