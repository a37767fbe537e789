/*
 * Turns touches, focus changes and keyboard input into UTF-8 text, shown by a label and a caret
 * inside a clipping node. BeginEditing attaches the box to the host's text input; input calls are
 * ignored unless editing_ is set. Editing ends through Detach and OnInputDetached, which resets
 * the state and tells the delegate. Changes to the text or its look go through Layout, which
 * derives the whole display from the fields. Input handlers hold a reference to the box while
 * calling the delegate, which may drop the owner's.
 */
#include "engine/ui/TextBox.h"

#include "engine/core/Layer.h"
#include "engine/core/NodeHost.h"
#include "engine/core/Touch.h"
#include "engine/input/TextInput.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"

namespace eng {
namespace {
constexpr float kPadding = 8;
}

TextBox::TextBox() {
  SetAnchorPoint({0.5f, 0.5f});
  SetCascadeOpacity(true);
  SetTouchPriority(kMenuTouchPriority);
  SetTouchSwallow(true);
  SetTouchEnabled(true);
}

TextBox::~TextBox() {
  // No delegate calls from here (the owner may be gone) and no retaining of a node
  // that is being destroyed: OnInputDetached does nothing once editing_ is false.
  delegate_ = nullptr;
  editing_ = false;
  Host().Text().Detach(this);
}

TextBox* TextBox::Create(Size size, std::string_view background) {
  // Loaded first, so a missing picture returns null before a box exists.
  NineSlice* bg = NineSlice::Create(background);
  if (!bg) return nullptr;
  auto* t = MakeAutoreleased<TextBox>();
  t->SetContentSize(size);
  bg->SetPreferredSize(size);
  bg->SetPosition(size.width / 2, size.height / 2);
  t->bg_ = bg;
  t->AddChild(bg, -1);
  // The text is cut at the box's inner edges.
  auto* clip = Node::Create();
  clip->SetContentSize({size.width - 2 * kPadding, size.height});
  clip->SetPosition(kPadding, 0);
  clip->SetClipToBounds(true);
  t->AddChild(clip, 0, 1);
  t->label_ = Label::Create("", t->family_, t->font_size_);
  t->label_->SetAnchorPoint({0, 0.5f});
  clip->AddChild(t->label_);
  t->caret_ = LayerColor::Create({0, 0, 0, 255}, 2, t->font_size_);
  t->caret_->SetVisible(false);
  clip->AddChild(t->caret_, 1);
  t->Layout();
  return t;
}

std::string TextBox::DisplayedText() const {
  if (text_.empty() && composition_.empty()) return placeholder_;
  // Stars count code points and not bytes: a character of three bytes gives one star.
  std::string shown = password_ ? std::string(Utf8Length(text_), '*') : text_;
  return shown + composition_;
}

void TextBox::Layout() {
  if (!label_) return;
  bool ph = text_.empty() && composition_.empty();
  label_->SetFontFamily(ph ? ph_family_ : family_);
  label_->SetFontSize(ph ? ph_size_ : font_size_);
  label_->SetColor(ph ? ph_color_ : font_color_);
  label_->SetString(DisplayedText());
  Size size = ContentSize();
  float inner = size.width - 2 * kPadding;
  // The placeholder counts as zero width, which puts the caret at the left edge, where typing will
  // start.
  float w = ph ? 0 : label_->ContentSize().width;
  // Keep the end of a long text (where the caret is) in view.
  float x = w > inner - 3 ? inner - 3 - w : 0;
  label_->SetPosition(x, size.height / 2);
  caret_->SetContentSize({2, font_size_});
  caret_->SetColor(font_color_);
  // In a box 216 wide the inner width is 200. A text 250 wide gets x = 200 - 3 - 250 = -53, and
  // the caret lands at 198, so its 2 points just fit before the clip edge.
  caret_->SetPosition(x + w + 1, size.height / 2 - font_size_ / 2);
  caret_->SetVisible(editing_);
}

// The limit is on typing only: a text set by the program (a remembered 32-character guest
// serial in a 16-character password box) is kept whole, or it would no longer be the same.
void TextBox::SetText(std::string_view utf8) {
  text_ = std::string(utf8);
  Layout();
}
void TextBox::SetPlaceholder(std::string_view utf8) {
  placeholder_ = std::string(utf8);
  Layout();
}
void TextBox::SetPlaceholderColor(Color3 c) {
  ph_color_ = c;
  Layout();
}
void TextBox::SetFont(std::string_view family, float size) {
  family_ = std::string(family);
  font_size_ = size;
  // The placeholder takes the same font, so SetPlaceholderFont has an effect only when called
  // after SetFont.
  ph_family_ = family_;
  ph_size_ = size;
  Layout();
}
void TextBox::SetPlaceholderFont(std::string_view family, float size) {
  ph_family_ = std::string(family);
  ph_size_ = size;
  Layout();
}
void TextBox::SetFontColor(Color3 c) {
  font_color_ = c;
  Layout();
}
void TextBox::SetMaxLength(int chars) {
  max_length_ = chars;
}
void TextBox::SetPasswordMode(bool on) {
  password_ = on;
  Layout();
}

void TextBox::BeginEditing() {
  if (editing_ || !enabled_) return;
  editing_ = true;
  // Restarts the blink cycle, so the caret stays visible for the first half second.
  blink_ = 0;
  Host().Text().Attach(this, WorldBoundingBox());
  ScheduleUpdate();
  Layout();
  if (delegate_) delegate_->OnTextBoxEditingBegan(this);
}

void TextBox::EndEditing() {
  if (!editing_) return;
  Host().Text().Detach(this);  // calls OnInputDetached
}

void TextBox::OnInputDetached() {
  if (!editing_) return;
  // Cleared before the delegate is called, so an EndEditing from inside the callback returns at
  // once and the end is reported once.
  editing_ = false;
  composition_.clear();
  UnscheduleUpdate();
  Layout();
  Ref<Node> keep(this);
  if (delegate_) delegate_->OnTextBoxEditingEnded(this);
}

void TextBox::OnFocusChanged(bool focused) {
  if (focused)
    BeginEditing();
  else
    EndEditing();
}

void TextBox::Update(float dt) {
  blink_ += dt;
  // The cycle lasts one second with the caret shown in its first half. Subtracting keeps the
  // remainder: 0.99 plus 0.02 goes on from 0.01.
  if (blink_ >= 1.0f) blink_ -= 1.0f;
  if (caret_) caret_->SetVisible(editing_ && blink_ < 0.5f);
}

bool TextBox::OnTouchBegan(Touch* t) {
  Vec2 p = ConvertTouchToNodeSpace(t);
  Size s = ContentSize();
  bool inside = Rect(0, 0, s.width, s.height).Contains(p);
  // A touch outside only ends the editing; returning false leaves it unclaimed by this box.
  if (editing_ && !inside) {
    EndEditing();
    return false;
  }
  if (!inside || !enabled_ || !IsVisibleInTree()) return false;
  pressed_ = true;
  return true;
}

void TextBox::OnTouchEnded(Touch* t) {
  if (!pressed_) return;
  pressed_ = false;
  Vec2 p = ConvertTouchToNodeSpace(t);
  Size s = ContentSize();
  if (Rect(0, 0, s.width, s.height).Contains(p)) BeginEditing();
}

void TextBox::OnExit() {
  pressed_ = false;
  // Done before the base class exit, so a box that leaves the scene does not keep the keyboard.
  EndEditing();
  Node::OnExit();
}

// Judges one code point. Those of more than one byte cannot be digits or phone signs, so the three
// number modes refuse them. The Decimal test reads text_, which InsertText extends one character
// at a time: inserting "1.2.3" into an empty box leaves "1.23".
bool TextBox::Accepts(std::string_view cp) const {
  if (cp.size() != 1)
    return input_mode_ != InputMode::Numeric && input_mode_ != InputMode::Decimal &&
           input_mode_ != InputMode::Phone;
  char c = cp[0];
  if (static_cast<unsigned char>(c) < 0x20) return false;
  switch (input_mode_) {
    case InputMode::Numeric:
      return c >= '0' && c <= '9';
    case InputMode::Decimal:
      return (c >= '0' && c <= '9') || (c == '.' && text_.find('.') == std::string::npos);
    case InputMode::Phone:
      return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ';
    default:
      return true;
  }
}

void TextBox::InsertText(std::string_view utf8) {
  if (!editing_) return;
  Ref<Node> keep(this);
  std::string before = text_;
  std::size_t count = Utf8Length(text_);
  for (std::size_t i = 0; i < utf8.size();) {
    std::string cp = Utf8Prefix(utf8.substr(i), 1);
    if (cp.empty()) break;
    i += cp.size();
    if (cp == "\n" || cp == "\r") {
      // Text typed before the line break is reported first, so the delegate knows it when the
      // return arrives. Resetting before then keeps the same change from being reported twice.
      if (text_ != before && delegate_) delegate_->OnTextBoxTextChanged(this, text_);
      before = text_;
      InsertReturn();
      // The return normally ends editing, and the rest of the input is dropped; it goes on only if
      // the delegate has started editing again.
      if (!editing_) return;
      continue;
    }
    if (!Accepts(cp)) continue;
    // With a limit of 4 and "abc" in the box, "de" adds only the d. A text set longer than the
    // limit takes no typing until it has been deleted to below it.
    if (max_length_ > 0 && count >= static_cast<std::size_t>(max_length_)) break;
    text_ += cp;
    ++count;
  }
  // Inserted text takes the place of the unfinished composition, which would otherwise still be
  // shown after it.
  composition_.clear();
  Layout();
  if (text_ != before && delegate_) delegate_->OnTextBoxTextChanged(this, text_);
}

void TextBox::DeleteBackward() {
  if (!editing_ || text_.empty()) return;
  Ref<Node> keep(this);
  text_ = Utf8DropLast(text_);
  Layout();
  if (delegate_) delegate_->OnTextBoxTextChanged(this, text_);
}

void TextBox::InsertReturn() {
  if (!editing_) return;
  Ref<Node> keep(this);
  // The delegate hears of the return while the box is still editing, and of the end of editing
  // after that.
  if (delegate_) delegate_->OnTextBoxReturn(this);
  EndEditing();
}

void TextBox::SetComposition(std::string_view utf8) {
  if (!editing_) return;
  composition_ = std::string(utf8);
  Layout();
}

}  // namespace eng
