#include "app/ClientMain.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Classes/lobby/CLobbyScene.h"
#include "Classes/lobby/GameShopLayer.h"
#include "Classes/login/LoginScene.h"
#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/GameApplication.h"
#include "Classes/table/CGameView.h"
#include "app/Autoplay.h"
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

}  // namespace

const char* ClientUsage() {
  static const std::string usage = ClientOptionsUsage("mahjong", true);
  return usage.c_str();
}

int RunClient(int argc, char** argv, AutoplaySummary* autoplay) {
  ClientOptions options;
  std::string error;
  if (!ParseClientOptions(argc, argv, &options, &error)) {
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

  // With no login host, play against the bundled server, unless one serves here already.
  std::unique_ptr<mjserver::PlatformServer> server;
  if (options.login_host.empty()) {
    if (Served(mjproto::kLoginPort)) {
      std::fprintf(stderr, "mahjong: a login server already runs on 127.0.0.1; using it\n");
    } else {
      mjserver::ServerOptions so;
      so.address = "127.0.0.1";
      so.db_path = options.server_db;
      so.quiet = true;
      if (options.autoplay > 0) {
        // A soak run: computer players sit and play at once.
        so.computer_wait_ms = 0;
        so.computer_think_ms = 0;
      }
      server = std::make_unique<mjserver::PlatformServer>(so);
      if (!server->Start(&error)) {
        std::fprintf(stderr, "mahjong: the bundled server could not start: %s\n", error.c_str());
        server.reset();
      }
    }
  }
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
  eng::Audio::Shared().Open();  // false: no sound device, the client runs silently

  int rc = 0;
  {
    // The scene pushes: login -> lobby -> room, and the room makes the table view.
    const GameViewFactory table_view = CGameRoomScene::ViewFactory<CGameView>();
    auto room = [table_view] { return CGameRoomScene::scene(table_view); };
    auto lobby = [room] { return CLobbyScene::scene(room); };
    GameApplication app(options.analytics_key, [lobby] { return LoginScene::scene(lobby); });
    if (options.autoplay > 0) {
      AutoplayOptions ao;
      ao.rounds = options.autoplay;
      ao.width = options.width;
      ao.height = options.height;
      ao.screenshot = options.screenshot;
      // Hand history: the round's records are kept by the table view as in any play; a
      // per-round step of the history (when it exists) goes in ao.round_ended.
      AutoplaySummary summary;
      rc = RunAutoplay(app, ao, &summary);
      std::fputs(FormatAutoplaySummary(summary).c_str(), stdout);
      std::fflush(stdout);
      if (autoplay != nullptr) *autoplay = summary;
    } else if (options.headless) {
      rc = eng::RunHeadless(app,
                            {options.width, options.height, options.frames, options.screenshot});
    } else {
      eng::WindowBackend window;
      eng::WindowOptions wo;
      wo.title = "mahjong";
      wo.width = options.width;
      wo.height = options.height;
      wo.on_first_frame = [] {
        std::printf("mahjong: window ready\n");
        std::fflush(stdout);
      };
      if (!window.Open(wo)) {
        std::fprintf(stderr, "mahjong: cannot open a window (no display?); try --headless\n");
        rc = 1;
      } else {
        rc = window.Run(app);
      }
    }
    eng::Director::Shared().Reset();
  }
  eng::Audio::Shared().End();
  eng::Settings::Shared().Flush();
  if (server) server->Stop();
  return rc;
}
