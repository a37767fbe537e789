#include "app/ClientMain.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Classes/lobby/CLobbyScene.h"
#include "Classes/lobby/GameShopLayer.h"
#include "Classes/login/LoginScene.h"
#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/GameApplication.h"
#include "Classes/table/CGameView.h"
#include "Classes/table/HandHistory.h"
#include "Classes/table/ReplayCode.h"
#include "Classes/table/ReplayScene.h"
#include "app/Autoplay.h"
#include "app/ReplayFlags.h"
#include "engine/Engine.h"
#include "engine/backend/sdl/HeadlessBackend.h"
#include "engine/backend/sdl/WindowBackend.h"
#include "platform/desktop/WebViewImplDesktop.h"
#include "protocol/Ports.h"
#include "server/PlatformServer.h"

#ifndef MJ_VERSION
#define MJ_VERSION "0.0.0"
#endif

namespace {

// Whether something accepts connections on 127.0.0.1:port already.
bool Served(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return ok;
}

// The round --replay or --replay-code names; false with the reason.
bool LoadReplay(const ReplayFlags& f, ReplayRound* round, std::string* error) {
  if (!f.replay_code.empty()) {
    const ReplayCodeError e = DecodeReplayCode(f.replay_code, round);
    if (e != ReplayCodeError::kNone) {
      *error = std::string("the replay code cannot be read: ") + ReplayCodeErrorText(e);
      return false;
    }
    return true;
  }
  HistoryFile file;
  if (!ReadHistoryFile(f.replay_file, &file, error)) return false;
  if (file.rounds.empty()) {
    *error = f.replay_file + " holds no round";
    return false;
  }
  if (f.round > static_cast<int>(file.rounds.size())) {
    *error = f.replay_file + " holds " + std::to_string(file.rounds.size()) + " rounds";
    return false;
  }
  const HistoryRound& r = file.rounds[f.round > 0 ? f.round - 1 : file.rounds.size() - 1];
  if (!ReplayFromHistory(r, round, error)) {
    *error = "that round cannot be played back: " + *error;
    return false;
  }
  return true;
}

// The bundled server on 127.0.0.1, or null when one serves there already or it cannot start.
std::unique_ptr<mjserver::PlatformServer> StartBundled(const std::string& db_path, bool soak) {
  if (Served(mjproto::kLoginPort)) {
    std::fprintf(stderr, "mahjong: a login server already runs on 127.0.0.1; using it\n");
    return nullptr;
  }
  mjserver::ServerOptions so;
  so.address = "127.0.0.1";
  so.db_path = db_path;
  so.quiet = true;
  if (soak) {
    // A soak run: computer players sit and play at once.
    so.computer_wait_ms = 0;
    so.computer_think_ms = 0;
  }
  auto server = std::make_unique<mjserver::PlatformServer>(so);
  std::string error;
  if (!server->Start(&error)) {
    std::fprintf(stderr, "mahjong: the bundled server could not start: %s\n", error.c_str());
    return nullptr;
  }
  return server;
}

// Seconds since the process was started (the kernel's start time, in clock ticks since boot).
double SecondsSinceExec() {
  std::FILE* f = std::fopen("/proc/self/stat", "r");
  if (f == nullptr) return -1;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  const char* close = read ? std::strrchr(line, ')') : nullptr;
  if (close == nullptr) return -1;
  // Field 22 (starttime); the fields after the name start with field 3.
  unsigned long long start = 0;
  const char* p = close + 2;
  for (int field = 3; field < 22 && p != nullptr; ++field) {
    p = std::strchr(p, ' ');
    if (p != nullptr) ++p;
  }
  if (p == nullptr || std::sscanf(p, "%llu", &start) != 1) return -1;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9 - static_cast<double>(start) / ticks;
}

}  // namespace

const char* ClientUsage() {
  static const std::string usage = ClientOptionsUsage("mahjong", true, ReplayFlagHelp());
  return usage.c_str();
}

int RunClient(int argc, char** argv, AutoplaySummary* autoplay) {
  ClientOptions options;
  std::string error;
  ReplayFlags replay;
  std::vector<char*> rest;
  if (!TakeReplayFlags(argc, argv, &replay, &rest, &error)) {
    std::fprintf(stderr, "mahjong: %s\n%s", error.c_str(), ClientUsage());
    return 2;
  }
  if (!ParseClientOptions(static_cast<int>(rest.size()) - 1, rest.data(), &options, &error)) {
    std::fprintf(stderr, "mahjong: %s\n%s", error.c_str(), ClientUsage());
    return 2;
  }
  if (options.help) {
    std::fputs(ClientUsage(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("mahjong %s\n", MJ_VERSION);
    return 0;
  }
  if (options.autoplay > 0 && !options.headless) {
    std::fprintf(stderr, "mahjong: --autoplay needs --headless\n%s", ClientUsage());
    return 2;
  }
  eng::SetMinLogLevel(options.log_level);

  // A replay needs no server: it plays what was recorded.
  const bool replaying = !replay.replay_file.empty() || !replay.replay_code.empty();
  ReplayRound replay_round;
  if (replaying && !LoadReplay(replay, &replay_round, &error)) {
    std::fprintf(stderr, "mahjong: %s\n", error.c_str());
    return 1;
  }
  HandHistory history(
      replay.history_dir.empty() ? HandHistory::DefaultDirectory() : replay.history_dir,
      replay.history_max_bytes);

  // With no login host, play against the bundled server, unless one serves here already.
  // In a window it starts after the first frame (its threads and hash helper processes
  // would slow that frame down) and is waited for well before the loading ends and an
  // auto-logon connects; elsewhere it starts here.
  std::unique_ptr<mjserver::PlatformServer> server;
  std::thread server_start;
  std::atomic<bool> server_started{false};
  auto start_server = [&, bundled = options.login_host.empty() && !replaying] {
    if (!bundled || server_start.joinable()) return;
    server_start = std::thread(
        [&server, &server_started, db = options.server_db, soak = options.autoplay > 0] {
          server = StartBundled(db, soak);
          server_started = true;
        });
  };
  if (options.headless) start_server();
  auto server_listening = [&server_start] {
    if (server_start.joinable()) server_start.join();
  };
  LoginScene::SetLoginHost(options.login_host.empty() ? "127.0.0.1" : options.login_host);
  LoginScene::SetResetPasswordUrl(options.reset_password_url);
  if (!options.payment_url.empty()) GameShopLayer::SetPaymentUrl(options.payment_url);
  // With no browser opener installed, the shop and password-reset pages are shown as text.
  SetUnopenedUrlHandler([](const std::string& url) {
    eng::ShowMessageBox("无法打开浏览器，请在浏览器中访问:\n" + url, "提示");
  });

  if (!options.asset_dir.empty()) eng::Assets::SetDirectory(options.asset_dir);
  ENG_LOGI("assets: %s", eng::Assets::Directory().c_str());
  eng::Settings::SetDefaultFile("mahjong/settings.json");
  eng::Settings::Shared().Open(options.settings_file.empty() ? eng::Settings::DefaultPath()
                                                             : options.settings_file);
  eng::Audio::Shared().SetPathResolver(
      [](std::string_view name) { return eng::Assets::Resolve(name); });
  // After the first frame in a window (opening a sound device can take a while); false: no
  // sound device, the client runs silently.
  auto open_audio = [] { eng::Audio::Shared().Open(); };

  int rc = 0;
  {
    // The scene pushes: login -> lobby -> room, and the room makes the table view.
    // The table view records into the hand history, which its result window replays.
    const GameViewFactory table_view = [&history](CGameRoomScene&) {
      CGameView* view = CGameView::create();
      if (view != nullptr) view->SetHandHistory(&history);
      return GameViewParts{view, view};
    };
    auto room = [table_view, &history] {
      eng::Scene* s = CGameRoomScene::scene(table_view);
      // Every round played there goes into the hand history.
      if (s != nullptr && !s->Children().empty())
        if (auto* r = dynamic_cast<CGameRoomScene*>(s->Children().front()))
          r->SetGameMessageTap(&history);
      return s;
    };
    auto lobby = [room] { return CLobbyScene::scene(room); };
    // The start-up figures in a window: from exec to the first frame and to the dialog
    // taking input.
    auto ready = [windowed = !options.headless] {
      if (!windowed) return;
      std::printf("mahjong: login dialog takes input %.3f s after start\n", SecondsSinceExec());
      std::fflush(stdout);
    };
    GameApplication::SceneFactory first = [lobby, ready] {
      return LoginScene::scene(lobby, ready);
    };
    if (replaying) first = [&replay_round] { return ReplayScene::scene(replay_round); };
    GameApplication app(options.analytics_key, first);
    if (options.autoplay > 0) {
      server_listening();
      open_audio();
      AutoplayOptions ao;
      ao.rounds = options.autoplay;
      ao.width = options.width;
      ao.height = options.height;
      ao.screenshot = options.screenshot;
      // The rooms write the hand history as in any play.
      AutoplaySummary summary;
      rc = RunAutoplay(app, ao, &summary);
      std::fputs(FormatAutoplaySummary(summary).c_str(), stdout);
      std::fflush(stdout);
      if (autoplay != nullptr) *autoplay = summary;
    } else if (options.headless) {
      server_listening();
      open_audio();
      rc = eng::RunHeadless(app,
                            {options.width, options.height, options.frames, options.screenshot});
    } else {
      // Looked at on every frame, so the loading animation never waits for it; waited for
      // at 0.5 s, since the loading (0.8 s of frame time) cannot end before then.
      constexpr const char* kServerTimer = "bundled_server";
      std::chrono::steady_clock::time_point first_frame;
      auto wait_for_server = [&](float) {
        using namespace std::chrono_literals;
        const auto now = std::chrono::steady_clock::now();
        if (first_frame == std::chrono::steady_clock::time_point{}) first_frame = now;
        if (server_start.joinable() && !server_started && now - first_frame < 500ms) return;
        eng::Director::Shared().GetScheduler().Unschedule(nullptr, kServerTimer);
        server_listening();
      };
      eng::WindowBackend window;
      eng::WindowOptions wo;
      wo.title = "mahjong";
      wo.width = options.width;
      wo.height = options.height;
      wo.on_first_frame = [&] {
        std::printf("mahjong: window ready\nmahjong: first frame %.3f s after start\n",
                    SecondsSinceExec());
        std::fflush(stdout);
        start_server();
        eng::Director::Shared().RunLater(open_audio);
        eng::Director::Shared().GetScheduler().Schedule(nullptr, kServerTimer, wait_for_server, 0,
                                                        eng::kRepeatForever, 0, false);
      };
      if (!window.Open(wo)) {
        std::fprintf(stderr, "mahjong: cannot open a window (no display?); try --headless\n");
        rc = 1;
      } else {
        rc = window.Run(app);
      }
    }
    server_listening();
    eng::Director::Shared().Reset();
  }
  eng::Audio::Shared().End();
  eng::Settings::Shared().Flush();
  if (server) server->Stop();
  return rc;
}
