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

  // The OK button, in window points (valid while a box is shown).
  Rect OkButtonRect() const;
  void TouchBegan(Touch* t);
  void TouchEnded(Touch* t);
  void Draw(Renderer& r);

 private:
  void Build();
  std::vector<MessageBoxRecord> queue_;
  std::vector<MessageBoxRecord> history_;
  Ref<Node> root_;
  bool built_ = false;
  Size built_for_;
  Rect ok_rect_;
  bool pressed_ok_ = false;
};

}  // namespace eng
