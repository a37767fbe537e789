#pragma once
// The system message box: title, text and an OK button, drawn by the engine above
// every scene (it survives pushes and pops). Boxes are queued and shown one after
// another. While one is shown it takes every touch and the back key; the OK button
// and the back key close it. It never blocks: the frame loop keeps running.
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Object.h"
#include "engine/base/Types.h"

namespace eng {

class Node;
class Renderer;
class Touch;

// The boxes' look, which the application hands over at start-up (the engine knows no
// pictures of its own). With no panel, or one that cannot be loaded, the boxes keep the
// engine's plain look. Pictures are drawn at their own size; the box takes the panel's.
struct MessageBoxStyle {
  std::string panel;           // behind the title and the text
  std::string title_back;      // behind the title, on the panel's top edge; empty: none
  std::string button;          // the OK button, its caption in the picture
  std::string button_pressed;  // while held; empty: the button darkened
  Color3 title_color{78, 36, 15};
  Color3 text_color{60, 40, 30};
  std::string ok_text = "OK";  // the plain look's button caption
  bool operator==(const MessageBoxStyle&) const = default;
};

struct MessageBoxRecord {
  std::string title;
  std::string text;
  bool operator==(const MessageBoxRecord&) const = default;
};

class SystemMessageBox {
 public:
  SystemMessageBox();
  ~SystemMessageBox();

  void Show(std::string_view text, std::string_view title);
  bool IsShowing() const { return !queue_.empty(); }
  // The box on screen, or null.
  const MessageBoxRecord* Current() const { return queue_.empty() ? nullptr : &queue_.front(); }
  std::size_t QueuedCount() const { return queue_.size(); }
  // Every box asked for, in order (the harness reads it).
  const std::vector<MessageBoxRecord>& History() const { return history_; }
  void ClearHistory() { history_.clear(); }
  // Closes the box on screen; the next one shows.
  void Dismiss();
  void Clear();

  void SetStyle(MessageBoxStyle style);
  const MessageBoxStyle& Style() const { return style_; }

  // The OK button, in window points (valid while a box is shown).
  Rect OkButtonRect();
  void TouchBegan(Touch* t);
  void TouchEnded(Touch* t);
  void Draw(Renderer& r);

 private:
  void Build();
  // The styled look; false when a picture is missing (the plain look is drawn then).
  bool BuildStyled(Node* root, const MessageBoxRecord& rec, Size win);
  void BuildPlain(Node* root, const MessageBoxRecord& rec, Size win);
  void ShowPressed();
  MessageBoxStyle style_;
  std::vector<MessageBoxRecord> queue_;
  std::vector<MessageBoxRecord> history_;
  Ref<Node> root_;
  bool built_ = false;
  Size built_for_;
  Rect ok_rect_;
  Node* ok_normal_ = nullptr;   // owned by root_
  Node* ok_pressed_ = nullptr;  // owned by root_; null: the normal one darkened
  bool pressed_ok_ = false;
};

}  // namespace eng
