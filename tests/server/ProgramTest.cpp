// The mahjong-server program: its help, a clean stop on SIGTERM, and the
// operator subcommands against a running instance.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "ServerFixture.h"

namespace mjtest {
namespace {

// Runs the program with args; its output and exit status.
std::pair<int, std::string> RunProgram(const std::vector<std::string>& args) {
  // The line goes through a shell, so arguments are put in single quotes to keep spaces and
  // non-ASCII text in one piece. An argument must therefore hold no single quote itself.
  std::string cmd = MJ_SERVER_PROGRAM;
  for (const auto& a : args) cmd += " '" + a + "'";
  // Standard error joins the one pipe that popen reads, so callers can match error texts in the
  // same string as normal output.
  cmd += " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 512> buf;
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  const int status = p ? pclose(p) : -1;
  // If popen failed or the shell did not exit normally, the code is -1, which no real exit status
  // (0 to 255) can equal.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(ServerProgram, HelpDocumentsEveryFlagAndCommand) {
  auto [code, out] = RunProgram({"--help"});
  EXPECT_EQ(code, 0);
  for (const char* flag :
       {"--address", "--db", "--rooms", "--control", "--computer-wait-ms", "--computer-think-ms",
        "--reconnect-grace-ms", "--password-cost", "--max-connections", "--seed", "--seat-limit",
        "--entry-limit", "--help", "notice", "drop", "SIGTERM", "--start-clock-s",
        "--private-fill-ms", "--max-per-address", "--first-packet-ms", "--packet-grace-ms",
        "--min-receive-rate", "--idle-ms", "--tool-lifetime-ms", "--max-send-queue",
        "--output-budget", "--hash-workers", "--hash-queue", "--hash-wait-ms"})
    EXPECT_NE(out.find(flag), std::string::npos) << flag;
  auto [bad, why] = RunProgram({"--frobnicate"});
  EXPECT_EQ(bad, 2);
  EXPECT_NE(why.find("unknown option"), std::string::npos);
  // Each rate breaks the N:MS form in its own way: no colon, an empty half on either side, a
  // negative count, a zero period, a non-number, and text after the number.
  for (const char* rate : {"5", "5:", ":100", "-1:100", "5:0", "x:1", "5:100x"}) {
    auto [refused, text] = RunProgram({"--seat-limit", rate});
    EXPECT_EQ(refused, 2) << rate;
    EXPECT_NE(text.find("N:MS"), std::string::npos) << rate;
  }
}

TEST(ServerProgram, ServesUntilSigtermThenExitsCleanlyAndTakesOperatorCommands) {
  TempDir dir;
  const std::string address = UniqueLoopback();
  const std::string control = dir.file("ctl.sock");
  // The address and control path are fixed before the fork, so the test and the child agree on
  // them without talking to each other.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string db = dir.file("server.db");
    execl(MJ_SERVER_PROGRAM, MJ_SERVER_PROGRAM, "--address", address.c_str(), "--db", db.c_str(),
          "--control", control.c_str(), "--password-cost", "min", static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit skips the exit handlers and the buffered output copied
    // from the test process, which would otherwise run or appear twice.
    _exit(127);
  }
  // Serving once a logon works.
  TestClient c;
  // The child may still be starting, so this first connection passes a generous 30000. Once it has
  // logged on, the later connections can count on a serving program.
  ASSERT_TRUE(c.Connect(address, 9005, 30000));
  ASSERT_TRUE(c.Send(1, 20, GuestLogon("5f4dcc3b5aa765d61d8327deb882cf99", "DEV-PROGRAM")));
  auto who = ReadLogon(c);
  ASSERT_TRUE(who);
  TestClient room;
  ASSERT_TRUE(room.Connect(address, 4130));
  ASSERT_TRUE(room.Send(1, 2, RoomLogon(who->user_id, who->token)));
  ASSERT_TRUE(room.WaitFor(1, 102));

  auto [ok, out] = RunProgram({"notice", "--control", control, "--room", "1", "今晚维护"});
  EXPECT_EQ(ok, 0) << out;
  EXPECT_EQ(out, "ok 1\n");
  EXPECT_TRUE(room.WaitFor(10, 100));
  // The drop comes after the notice because it closes the one room connection the notice has to
  // reach.
  auto [dropped, dout] = RunProgram({"drop", "--control", control, std::to_string(who->user_id)});
  EXPECT_EQ(dropped, 0) << dout;
  EXPECT_TRUE(room.WaitClosed());
  // A user without a connection and a server that cannot be reached both exit with 1. The "cannot
  // reach" text tells them apart.
  auto [missing, mout] = RunProgram({"drop", "--control", control, "999999"});
  EXPECT_EQ(missing, 1) << mout;
  auto [unreachable, uout] = RunProgram({"drop", "--control", dir.file("none.sock"), "1"});
  EXPECT_EQ(unreachable, 1);
  EXPECT_NE(uout.find("cannot reach"), std::string::npos);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  // waitpid returns once the child is gone, so the socket check below sees the final state. Had
  // SIGTERM killed the program by its default action, WIFEXITED would be false.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(access(control.c_str(), F_OK), 0) << "the control socket is removed";
}

}  // namespace
}  // namespace mjtest
