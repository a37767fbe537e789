#pragma once
// A one-line text box on a nine-slice background: placeholder and its colour,
// font, colour, maximum length in characters, password mode, return-key type and
// delegate events. A tap (touch that begins and ends inside) starts editing: the
// box takes the keyboard focus (with IME composition in the window); the return
// key, a touch that begins outside or EndEditing() stop it.
#include <string>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/input/Focus.h"
#include "engine/input/TextInput.h"
#include "engine/render/Text.h"

namespace eng {

class Label;
class LayerColor;
class NineSlice;
class TextBox;

class TextBoxDelegate {
 public:
  virtual ~TextBoxDelegate() = default;
  virtual void OnTextBoxEditingBegan(TextBox* box) {}
  virtual void OnTextBoxEditingEnded(TextBox* box) {}
  virtual void OnTextBoxTextChanged(TextBox* box, const std::string& text) {}
  virtual void OnTextBoxReturn(TextBox* box) {}
};

enum class ReturnKeyType { Default, Done, Send, Search, Go };
// Which characters are accepted: anything, or digits (with one '.' for Decimal).
enum class InputMode { Any, SingleLine, Numeric, Decimal, Email, Phone, Url };

// A keyboard control too: taking the focus (Tab) starts editing, losing it stops it.
class TextBox : public Node, public TextInputClient, public Focusable {
 public:
  ENG_CREATABLE;
  // `background` is a nine-slice picture stretched to `size`; null if it is missing.
  static TextBox* Create(Size size, std::string_view background);
  ~TextBox() override;

  void SetText(std::string_view utf8);
  const std::string& Text() const { return text_; }
  void SetPlaceholder(std::string_view utf8);
  const std::string& Placeholder() const { return placeholder_; }
  void SetPlaceholderColor(Color3 c);
  void SetFont(std::string_view family, float size);
  void SetPlaceholderFont(std::string_view family, float size);
  void SetFontColor(Color3 c);
  Color3 FontColor() const { return font_color_; }
  // In characters (code points); 0 or less: no limit. Typing stops at the limit; SetText
  // keeps what it is given.
  void SetMaxLength(int chars);
  int MaxLength() const { return max_length_; }
  // Shows one '*' per character.
  void SetPasswordMode(bool on);
  bool IsPasswordMode() const { return password_; }
  void SetReturnType(ReturnKeyType t) { return_type_ = t; }
  ReturnKeyType ReturnType() const { return return_type_; }
  void SetInputMode(InputMode m) { input_mode_ = m; }
  InputMode GetInputMode() const { return input_mode_; }
  void SetDelegate(TextBoxDelegate* d) { delegate_ = d; }
  TextBoxDelegate* Delegate() const { return delegate_; }
  void SetEnabled(bool v) { enabled_ = v; }

  void BeginEditing();
  void EndEditing();
  bool IsEditing() const { return editing_; }
  // What the box shows (the text, stars, or the placeholder).
  std::string DisplayedText() const;

  // Touch handling (public so popups can forward touches).
  bool OnTouchBegan(Touch* t) override;
  void OnTouchEnded(Touch* t) override;
  void OnExit() override;

  // TextInputClient
  void InsertText(std::string_view utf8) override;
  void DeleteBackward() override;
  void InsertReturn() override;
  void SetComposition(std::string_view utf8) override;
  void OnInputDetached() override;

  void Update(float dt) override;

  // Focusable
  bool CanTakeFocus() const override { return enabled_; }
  void PressFocused() override { BeginEditing(); }
  void OnFocusChanged(bool focused) override;

 protected:
  TextBox();
  void Layout();
  bool Accepts(std::string_view cp) const;
  std::string text_, placeholder_, composition_;
  std::string family_ = "simhei", ph_family_ = "simhei";
  float font_size_ = 24, ph_size_ = 24;
  Color3 font_color_{0, 0, 0}, ph_color_{128, 128, 128};
  int max_length_ = 0;
  bool password_ = false;
  ReturnKeyType return_type_ = ReturnKeyType::Default;
  InputMode input_mode_ = InputMode::SingleLine;
  TextBoxDelegate* delegate_ = nullptr;
  bool editing_ = false;
  bool enabled_ = true;
  bool pressed_ = false;
  float blink_ = 0;
  NineSlice* bg_ = nullptr;
  Label* label_ = nullptr;
  LayerColor* caret_ = nullptr;
};

}  // namespace eng
