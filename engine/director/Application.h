#pragma once
// The application object: the backends call it when the program has launched,
// when it goes to the background (window minimised) and comes back, and after the
// renderer's device was reset (textures are reloaded by then). One at a time.
namespace eng {

class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  static Application* Current();

  // Set up the director and run the first scene. false ends the program.
  virtual bool OnLaunched() = 0;
  virtual void OnBackground() {}
  virtual void OnForeground() {}
  virtual void OnRendererReset() {}
};

}  // namespace eng
