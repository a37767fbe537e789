// The programs as a user gets them: installed by cmake --install or unpacked from
// the Debian package, run from another directory, with the menu files and manual
// pages checked by Debian's own tools.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "common/ChildProcess.h"
#include "common/Loopback.h"
#include "common/TempDir.h"

namespace {

using mjtest::Child;

// Runs a shell command; its exit status, with stdout and stderr in *out.
int Sh(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  const int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Exists(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}

// A child's settings and data stay in the test's directory.
std::string HomeEnv(const mjtest::TempDir& home) {
  return "env -u MJ_ASSET_DIR HOME=" + home.path() + " XDG_CONFIG_HOME=" + home.file("config") +
         " XDG_DATA_HOME=" + home.file("data") + " XDG_RUNTIME_DIR=" + home.path() +
         " MJ_KEY_FILE=" + home.file("secret.key") +
         " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";
}

// The installed client draws its login screen headless from an unrelated directory
// (so only the installed pictures can be found) and saves it; a missing picture is
// logged as an error.
void ExpectClientRuns(const std::string& bin, const mjtest::TempDir& home) {
  std::string out;
  ASSERT_EQ(Sh(bin + "/mahjong --version", &out), 0) << out;
  EXPECT_NE(out.find("mahjong " MJ_VERSION_TEXT), std::string::npos) << out;
  const std::string shot = home.file("login.png");
  ASSERT_EQ(Sh("cd / && " + HomeEnv(home) + bin + "/mahjong --headless --frames 30 --login-host " +
                   mjtest::UniqueLoopback() + " --screenshot " + shot,
               &out),
            0)
      << out;
  EXPECT_EQ(out.find("[E]"), std::string::npos) << out;
  EXPECT_NE(out.find("[I] assets: " + bin + "/../share/mahjong\n"), std::string::npos) << out;
  EXPECT_TRUE(Exists(shot)) << out;
}

// The installed server answers on the login port of a loopback address of its own.
void ExpectServerServes(const std::string& bin, const mjtest::TempDir& home) {
  std::string out;
  ASSERT_EQ(Sh(bin + "/mahjong-server --version", &out), 0) << out;
  EXPECT_NE(out.find("mahjong-server " MJ_VERSION_TEXT), std::string::npos) << out;
  const std::string address = mjtest::UniqueLoopback();
  Child server;
  ASSERT_TRUE(server.Start({bin + "/mahjong-server", "--address", address, "--db",
                            ":memory:", "--control", "-", "--password-cost", "min"},
                           {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.file("config")}));
  ASSERT_TRUE(server.WaitFor("serving on " + address, std::chrono::seconds(30))) << server.seen;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(9005);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  close(fd);
  kill(server.pid, SIGTERM);
  EXPECT_EQ(server.Wait(std::chrono::seconds(30)), 0) << server.seen;
}

TEST(Install, RelocatedTreeRunsFromAnyDirectory) {
  mjtest::TempDir dir("mj-install");
  std::string out;
  ASSERT_EQ(
      Sh(std::string(MJ_CMAKE) + " --install " MJ_BINARY_DIR " --prefix " + dir.file("a"), &out), 0)
      << out;
  // Moved after installing: the programs look beside themselves, not at the prefix.
  ASSERT_EQ(std::rename(dir.file("a").c_str(), dir.file("moved").c_str()), 0);
  for (const char* f : {"bin/mahjong", "bin/mahjong-server", "share/mahjong/loadbg.png",
                        "share/applications/io.mahjong.Mahjong.desktop", "etc/mahjong/server.conf"})
    EXPECT_TRUE(Exists(dir.file("moved/") + f)) << f;
  mjtest::TempDir home("mj-install-home");
  ExpectClientRuns(dir.file("moved/bin"), home);
  ExpectServerServes(dir.file("moved/bin"), home);
}

TEST(Deb, UnpackedPackageRunsAndPassesDebianChecks) {
  for (const char* tool : {"dpkg-deb", "lintian", "desktop-file-validate", "appstreamcli"})
    ASSERT_FALSE(mjtest::FindProgram(tool).empty()) << tool << " missing: run scripts/setup";
  mjtest::TempDir dir("mj-deb");
  std::string out;
  ASSERT_EQ(Sh("cd " MJ_BINARY_DIR " && " MJ_CPACK " -G DEB -B " + dir.file("out"), &out), 0)
      << out;
  const std::string deb = dir.file("out/mahjong_" MJ_VERSION_TEXT "_amd64.deb");
  ASSERT_TRUE(Exists(deb)) << out;

  ASSERT_EQ(Sh("dpkg-deb -f " + deb + " Depends", &out), 0);
  for (const char* dep :
       {"libsdl2-2.0-0", "libsdl2-image-2.0-0", "libsdl2-ttf-2.0-0", "libsdl2-mixer-2.0-0",
        "libfontconfig1", "libsodium23", "libsqlite3-0", "fonts-noto-cjk | fonts-wqy-zenhei"})
    EXPECT_NE(out.find(dep), std::string::npos) << dep << " not in: " << out;

  ASSERT_EQ(Sh("dpkg-deb -x " + deb + " " + dir.file("root"), &out), 0) << out;
  mjtest::TempDir home("mj-deb-home");
  ExpectClientRuns(dir.file("root/usr/bin"), home);
  ExpectServerServes(dir.file("root/usr/bin"), home);

  // Errors only: warnings and notes are advice.
  // lintian leaves a cache file in its temporary directory: give it one that goes with the test.
  mjtest::TempDir lintian_tmp("mj-lintian");
  Sh("TMPDIR=" + lintian_tmp.path() + " lintian --no-tag-display-limit " + deb, &out);
  EXPECT_EQ(std::regex_search(out, std::regex("^E: ", std::regex::multiline)), false) << out;
  EXPECT_EQ(Sh("desktop-file-validate " + dir.file("root/usr/share/applications/"
                                                   "io.mahjong.Mahjong.desktop"),
               &out),
            0)
      << out;
  EXPECT_EQ(Sh("appstreamcli validate --no-net " +
                   dir.file("root/usr/share/metainfo/io.mahjong.Mahjong.metainfo.xml"),
               &out),
            0)
      << out;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string icon = dir.file("root/usr/share/icons/hicolor/") + std::to_string(size) +
                             "x" + std::to_string(size) + "/apps/mahjong.png";
    EXPECT_TRUE(Exists(icon)) << icon;
  }
}

// Both units as systemd reads them, the program path pointed at the build's.
TEST(Systemd, UnitsVerify) {
  const std::string analyze = mjtest::FindProgram("systemd-analyze");
  if (analyze.empty()) GTEST_SKIP() << "no systemd-analyze here";
  mjtest::TempDir dir("mj-units");
  const struct {
    const char* unit;
    const char* scope;
  } cases[] = {{"systemd/mahjong-server.service", ""},
               {"systemd/user/mahjong-server.service", "--user "}};
  for (const auto& c : cases) {
    std::string out;
    const std::string unit = dir.file("mahjong-server.service");
    ASSERT_EQ(Sh("sed 's|^ExecStart=[^ ]*|ExecStart=" MJ_SERVER "|' " MJ_BINARY_DIR "/dist/" +
                 std::string(c.unit) + " > " + unit),
              0);
    EXPECT_EQ(Sh("XDG_RUNTIME_DIR=" + dir.path() + " " + analyze + " " + c.scope +
                     "verify --man=no " + unit,
                 &out),
              0)
        << c.unit << ": " << out;
    EXPECT_EQ(out, "") << c.unit;
  }
}

// The long flags a program's --help names.
std::set<std::string> HelpFlags(const std::string& program) {
  std::string out;
  Sh(program + " --help", &out);
  std::set<std::string> flags;
  const std::regex flag("(^|[\\s,\\[])(--[a-z][a-z0-9-]+)");
  for (std::sregex_iterator it(out.begin(), out.end(), flag), end; it != end; ++it)
    flags.insert((*it)[2]);
  return flags;
}

TEST(Manual, EveryHelpFlagIsInTheManualPage) {
  const struct {
    const char* program;
    const char* page;
  } cases[] = {{MJ_CLIENT, "mahjong.6.gz"}, {MJ_SERVER, "mahjong-server.6.gz"}};
  for (const auto& c : cases) {
    std::string page;
    ASSERT_EQ(Sh(std::string("zcat " MJ_BINARY_DIR "/dist/") + c.page, &page), 0) << page;
    // troff writes a flag as \fB--name\fR; the hyphens may be escaped.
    page = std::regex_replace(page, std::regex("\\\\-"), "-");
    const std::set<std::string> flags = HelpFlags(c.program);
    EXPECT_GT(flags.size(), 5u) << c.program;
    for (const std::string& f : flags)
      EXPECT_TRUE(std::regex_search(page, std::regex("\\\\fB" + f + "\\\\f")))
          << f << " of " << c.program << " is not described in " << c.page;
  }
}

TEST(ServerConfig, EveryFlagHasAKeyInTheShippedFile) {
  std::ifstream in(MJ_SOURCE_DIR "/dist/server.conf");
  std::stringstream text;
  text << in.rdbuf();
  const std::string conf = text.str();
  // Flags that are about the run itself, not settings.
  const std::set<std::string> not_keys = {"--help", "--version", "--config",
                                          "--room", "--close",   "--copy-sqlite"};
  for (const std::string& f : HelpFlags(MJ_SERVER)) {
    if (not_keys.count(f)) continue;
    EXPECT_TRUE(std::regex_search(conf, std::regex("(^|\\n)# " + f.substr(2) + " = ")))
        << f << " has no key in dist/server.conf";
  }
}

}  // namespace
