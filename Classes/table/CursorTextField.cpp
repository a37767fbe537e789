/*
 * Edits one line of UTF-8 text held in text_ and draws it with a label and a blinking cursor.
 * OpenKeyboard attaches the node to the director's text input, whose typing comes back through
 * InsertText, DeleteBackward and InsertReturn. Edits of text_ end in Refresh, which sets the label
 * and moves the cursor. editing_ is set while attached and keeps attach and detach from running
 * twice.
 */
#include "Classes/table/CursorTextField.h"

#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/core/Layer.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Label.h"

namespace {

constexpr eng::Color3 kAccent{7, 189, 224};

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "a中" with its 4 bytes
// gives 2.
int CodePoints(std::string_view s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

CursorTextField* CursorTextField::create(std::string_view placeholder, std::string_view font,
                                         float size, eng::Size area, int max_chars) {
  auto* f = eng::MakeAutoreleased<CursorTextField>();
  f->placeholder_ = placeholder;
  f->max_chars_ = max_chars;
  f->SetContentSize(area);
  f->SetAnchorPoint({0.5f, 0.5f});
  f->label_ = eng::Label::Create("", font, size);
  if (f->label_ == nullptr) return nullptr;
  f->label_->SetAnchorPoint({0, 0.5f});
  f->label_->SetPosition(8, area.height / 2);
  f->AddChild(f->label_);
  auto* cursor = eng::LayerColor::Create({kAccent.r, kAccent.g, kAccent.b, 255}, 2, size);
  cursor->SetVisible(false);
  f->AddChild(cursor, 1);
  f->cursor_ = cursor;
  f->SetClipToBounds(true);
  f->Refresh();
  return f;
}

// The text input was handed this pointer, so an open session has to be detached before the object
// is gone.
CursorTextField::~CursorTextField() {
  if (editing_) eng::Director::Shared().GetTextInput().Detach(this);
}

void CursorTextField::SetText(std::string_view utf8) {
  text_ = utf8;
  Refresh();
}

void CursorTextField::Refresh() {
  if (label_ == nullptr) return;
  if (text_.empty()) {
    label_->SetString(placeholder_);
    label_->SetColor(kAccent);
  } else {
    label_->SetString(text_);
    label_->SetColor({0, 0, 0});
  }
  // A text wider than the area keeps its end, where the cursor is, in view.
  const float width = text_.empty() ? 0 : label_->ContentSize().width;
  const float room = ContentSize().width - 16;
  // Both margins are 8. In an area 300 wide, room is 284 and a text 320 wide goes to x = -28, so
  // its end and the cursor stand at 292.
  label_->SetPosition(width > room ? 8 + room - width : 8, ContentSize().height / 2);
  if (cursor_ != nullptr) {
    const float x = label_->PositionX() + width;
    cursor_->SetPosition(x, (ContentSize().height - cursor_->ContentSize().height) / 2);
  }
}

void CursorTextField::OpenKeyboard() {
  if (editing_) return;
  const eng::Rect area = WorldBoundingBox();
  eng::Director::Shared().GetTextInput().Attach(this, area);
  editing_ = true;
  if (cursor_ != nullptr) {
    cursor_->SetVisible(true);
    cursor_->RunAction(eng::RepeatForever::Create(
        eng::Sequence::Create({eng::FadeOut::Create(0.4f), eng::FadeIn::Create(0.4f)})));
  }
}

void CursorTextField::CloseKeyboard() {
  if (!editing_) return;
  // Cleared before the detach, so a CloseKeyboard reached from inside it returns at once.
  editing_ = false;
  eng::Director::Shared().GetTextInput().Detach(this);
  if (cursor_ != nullptr) {
    cursor_->StopAllActions();
    cursor_->SetVisible(false);
  }
}

void CursorTextField::TouchEndedAt(eng::Touch* t) {
  const eng::Vec2 p = ConvertTouchToNodeSpace(t);
  const eng::Size s = ContentSize();
  if (p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height)
    OpenKeyboard();
  else
    CloseKeyboard();
}

void CursorTextField::InsertText(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t len = 1;
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    // A character cut short at the end of the input is dropped, not appended in part.
    if (i + len > utf8.size()) break;
    const std::string_view cp = utf8.substr(i, len);
    i += len;
    // A line break ends the input instead of joining the text.
    if (cp == "\n" || cp == "\r") {
      CloseKeyboard();
      break;
    }
    // Checked before each append: the text fills up to max_chars_ and the rest of the input is
    // dropped.
    if (CodePoints(text_) >= max_chars_) break;
    text_.append(cp);
  }
  Refresh();
}

void CursorTextField::DeleteBackward() {
  if (text_.empty()) return;
  // Steps back from the last byte to the first byte of its character: for "a中" n goes from 3 to 1
  // and the erase leaves "a".
  std::size_t n = text_.size() - 1;
  while (n > 0 && (static_cast<unsigned char>(text_[n]) & 0xC0) == 0x80) --n;
  text_.erase(n);
  Refresh();
}

void CursorTextField::InsertReturn() {
  CloseKeyboard();
}

void CursorTextField::OnInputDetached() {
  editing_ = false;
  if (cursor_ != nullptr) {
    cursor_->StopAllActions();
    cursor_->SetVisible(false);
  }
}

void CursorTextField::OnExit() {
  CloseKeyboard();
  eng::Node::OnExit();
}
