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

class GameApplication : public eng::Application {
 public:
  // The analytics application key (24 hex digits), a setting of the build.
  using SceneFactory = std::function<eng::Scene*()>;
  // first_scene: the scene to run at launch (null from it fails the launch).
  // come_to_foreground: called after the engine has reloaded every texture (the client's
  // "event_come_to_foreground"; nothing in the client needs it today, so it may be empty).
  GameApplication(std::string analytics_key, SceneFactory first_scene,
                  std::function<void()> come_to_foreground = {});
  ~GameApplication() override;

  // The one instance, or null.
  static GameApplication* Instance();

  bool OnLaunched() override;
  void OnBackground() override;
  void OnForeground() override;
  // The engine has reloaded every texture: calls come_to_foreground.
  void OnRendererReset() override;

 private:
  std::string analytics_key_;
  SceneFactory first_scene_;
  std::function<void()> come_to_foreground_;
};
