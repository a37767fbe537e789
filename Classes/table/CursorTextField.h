#pragma once
// The chat window's one-line text input: a label with a blinking cursor over a fixed input
// area. A touch that ends inside opens the keyboard, one that ends outside closes it; the
// return key is not added to the text and closes the keyboard. At most `max_chars`
// characters (code points) are kept.
#include <string>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/input/Focus.h"
#include "engine/input/TextInput.h"

namespace eng {
class Label;
class Touch;
}  // namespace eng

// A keyboard control too: the ring on it opens the keyboard, leaving it closes it.
class CursorTextField : public eng::Node, public eng::TextInputClient, public eng::Focusable {
 public:
  ENG_CREATABLE;
  static CursorTextField* create(std::string_view placeholder, std::string_view font, float size,
                                 eng::Size area, int max_chars);
  ~CursorTextField() override;

  const std::string& Text() const { return text_; }
  void SetText(std::string_view utf8);
  bool IsEditing() const { return editing_; }
  void OpenKeyboard();
  void CloseKeyboard();

  // Touches come from the owner window: the end decides (inside opens, outside closes).
  void TouchEndedAt(eng::Touch* t);

  void InsertText(std::string_view utf8) override;
  void DeleteBackward() override;
  void InsertReturn() override;
  void OnInputDetached() override;
  void OnExit() override;

  void PressFocused() override { OpenKeyboard(); }
  void OnFocusChanged(bool focused) override {
    if (focused)
      OpenKeyboard();
    else
      CloseKeyboard();
  }

 protected:
  CursorTextField() = default;
  void Refresh();

  std::string text_, placeholder_;
  int max_chars_ = 30;
  bool editing_ = false;
  eng::Label* label_ = nullptr;
  eng::Node* cursor_ = nullptr;
};
