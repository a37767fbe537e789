/*
 * Connects the application's lifecycle callbacks to the director, the analytics layer and the
 * music. Launch sets up the frame loop and analytics before it asks the stored factory for the
 * first scene. Background and foreground are mirror images, so a step added to one usually needs
 * its counterpart in the other.
 */
#include "Classes/shell/GameApplication.h"

#include "Classes/shell/Analytics.h"
#include "engine/director/Director.h"
#include "engine/core/Layer.h"
#include "engine/services/Audio.h"
#include "engine/services/Log.h"

namespace {
GameApplication* g_instance = nullptr;
}  // namespace

GameApplication::GameApplication(std::string analytics_key, SceneFactory first_scene,
                                 std::function<void()> come_to_foreground)
    : analytics_key_(std::move(analytics_key)),
      first_scene_(std::move(first_scene)),
      come_to_foreground_(std::move(come_to_foreground)) {
  if (g_instance != nullptr) ENG_LOGE("GameApplication: a second instance was made");
  // A second instance is logged but still takes over the pointer.
  g_instance = this;
}

GameApplication::~GameApplication() {
  // The check keeps an older instance's destruction from clearing a pointer that a newer one has
  // taken over.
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
  // An empty factory is treated like one that returned null, and both fail the launch.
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
  // Calling an empty std::function would throw, hence the test.
  if (come_to_foreground_) come_to_foreground_();
}
