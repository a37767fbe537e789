#pragma once
// The application object: configures the frame loop, starts the analytics layer and runs
// the first scene (the login scene, from the factory app/ passes in); on background (window
// minimised) it stops the frame loop and pauses the music, on foreground it restarts both.
// Exactly one exists per process.
#include <functional>
#include <string>

#include "engine/director/Application.h"

namespace eng {
class Scene;
}

inline constexpr const char* kEventComeToForeground = "event_come_to_foreground";

class GameApplication : public eng::Application {
 public:
  // The analytics application key (24 hex digits), a setting of the build.
  using SceneFactory = std::function<eng::Scene*()>;
  // first_scene: the scene to run at launch (null from it fails the launch).
  GameApplication(std::string analytics_key, SceneFactory first_scene);
  ~GameApplication() override;

  // The one instance, or null.
  static GameApplication* Instance();

  bool OnLaunched() override;
  void OnBackground() override;
  void OnForeground() override;
  // The engine has reloaded every texture; tell whoever listens.
  void OnRendererReset() override;

  // A tiny notification board (nothing in the client listens today).
  static void AddObserver(std::string name, std::function<void()> fn);
  static void PostNotification(const std::string& name);
  static int PostedCount(const std::string& name);
  static void ResetNotificationsForTesting();

 private:
  std::string analytics_key_;
  SceneFactory first_scene_;
};
