#include "Classes/shell/GameApplication.h"

#include <map>
#include <vector>

#include "Classes/shell/Analytics.h"
#include "engine/director/Director.h"
#include "engine/core/Layer.h"
#include "engine/services/Audio.h"
#include "engine/services/Log.h"

namespace {
GameApplication* g_instance = nullptr;

struct Board {
  std::multimap<std::string, std::function<void()>> observers;
  std::map<std::string, int> posted;
};
Board& TheBoard() {
  static Board board;
  return board;
}
}  // namespace

GameApplication::GameApplication(std::string analytics_key, SceneFactory first_scene)
    : analytics_key_(std::move(analytics_key)), first_scene_(std::move(first_scene)) {
  if (g_instance != nullptr) ENG_LOGE("GameApplication: a second instance was made");
  g_instance = this;
}

GameApplication::~GameApplication() {
  if (g_instance == this) g_instance = nullptr;
}

GameApplication* GameApplication::Instance() {
  return g_instance;
}

bool GameApplication::OnLaunched() {
  eng::Director& director = eng::Director::Shared();
  director.SetDisplayStats(false);
  director.SetAnimationInterval(1.0 / 60);
  umeng::MobClickCppDelegate::installMainLoop();
  umeng::MobClickCpp::doNotCallItFromYourCode(analytics_key_.c_str(), nullptr);
  eng::Scene* login = first_scene_ ? first_scene_() : nullptr;
  if (login == nullptr) {
    ENG_LOGE("GameApplication: the login scene could not be built");
    return false;
  }
  director.RunWithScene(login);
  return true;
}

void GameApplication::OnBackground() {
  umeng::MobClickCpp::applicationDidEnterBackground();
  eng::Director::Shared().StopAnimation();
  eng::Audio::Shared().PauseMusic();
}

void GameApplication::OnForeground() {
  umeng::MobClickCpp::applicationWillEnterForeground();
  eng::Director::Shared().StartAnimation();
  eng::Audio::Shared().ResumeMusic();
}

void GameApplication::OnRendererReset() {
  PostNotification(kEventComeToForeground);
}

void GameApplication::AddObserver(std::string name, std::function<void()> fn) {
  TheBoard().observers.emplace(std::move(name), std::move(fn));
}

void GameApplication::PostNotification(const std::string& name) {
  Board& board = TheBoard();
  ++board.posted[name];
  auto [first, last] = board.observers.equal_range(name);
  std::vector<std::function<void()>> fns;
  for (auto it = first; it != last; ++it) fns.push_back(it->second);
  for (auto& fn : fns) fn();
}

int GameApplication::PostedCount(const std::string& name) {
  auto it = TheBoard().posted.find(name);
  return it == TheBoard().posted.end() ? 0 : it->second;
}

void GameApplication::ResetNotificationsForTesting() {
  TheBoard() = Board{};
}
