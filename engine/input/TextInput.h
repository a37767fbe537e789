#pragma once
// Keyboard text input (with IME composition on the desktop) for the one control
// that has the focus. Text boxes and the chat line implement TextInputClient.
#include <string>
#include <string_view>

#include "engine/base/Types.h"

namespace eng {

class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  // Committed UTF-8 text (typed characters, or the result of an IME composition).
  virtual void InsertText(std::string_view utf8) = 0;
  virtual void DeleteBackward() = 0;
  // The return key.
  virtual void InsertReturn() = 0;
  // The IME's text being composed (empty when composition ends).
  virtual void SetComposition(std::string_view utf8) {}
  // The focus went elsewhere (another client attached, or Detach).
  virtual void OnInputDetached() {}
};

// The window side of text input: where the keyboard and IME are switched on.
class TextInputHost {
 public:
  virtual ~TextInputHost() = default;
  // The drawable size in pixels.
  virtual Size PixelSize() const = 0;
  // Points per pixel are 1 on the desktop; kept apart so a port can differ.
  virtual float PixelsPerPoint() const { return 1.0f; }
  virtual void StartTextInput(Rect area_pixels_top_left) {}
  virtual void StopTextInput() {}
};

class TextInput {
 public:
  // Gives the focus to `client`; `area` (window points) is where the IME shows its
  // candidates. The previous client is told it lost the focus.
  void Attach(TextInputClient* client, Rect area);
  // Only if `client` has the focus.
  void Detach(TextInputClient* client);
  TextInputClient* Focus() const { return focus_; }

  // From the backends and the harness.
  void Insert(std::string_view utf8);
  void Backspace();
  void Return();
  void Compose(std::string_view utf8);

  void SetBackend(TextInputHost* b) { backend_ = b; }

 private:
  TextInputClient* focus_ = nullptr;
  TextInputHost* backend_ = nullptr;
};

}  // namespace eng
