#pragma once
// The paged strip of rooms in the middle of the lobby: one item per room of the server
// list's room list, four to a page, pages one window width apart. The player swipes
// between pages (more than 50 points), a row of balls marks the page, the item under the
// finger is highlighted and a tap (under 3 points of movement) enters the room through the
// lobby. Items are hit-tested through the touch router (GameTouch); the view takes every
// touch at priority 0, after menus and dialogs.
#include <functional>

#include "Classes/ui/GameTouch.h"
#include "engine/core/Layer.h"

namespace eng {
class ScrollView;
class Touch;
}  // namespace eng

class RoomListView : public eng::Layer, public GameTouchEvent {
 public:
  ENG_CREATABLE;
  static constexpr int kTagIndicator = 1002;
  static constexpr int kTagSelectedBall = 1000;
  static constexpr int kTagPressHighlight = 10001;
  static constexpr int kTagSelectionMark = 10002;
  static constexpr float kWidth = 920, kHeight = 340;

  // Null when the scroll view or an item background cannot be made.
  static RoomListView* create(int room_count);
  ~RoomListView() override;

  // What a tap on item `id` does (the lobby's OnEnterRoom).
  void SetClickHandler(std::function<void(int)> fn) { on_click_ = std::move(fn); }

  eng::Node* getContainLayer();
  eng::Node* getSpriteByLevel(int index);
  void setCurPageBall();
  void adjustScrollView(float dx);
  bool IsTouchList(const eng::Touch* touch) const;
  void OnClickItemID(int id);
  // Scrolls to the page that holds item `index` (the keyboard's ring went there).
  void ShowPageOf(int index);

  void touchEventAction(GameTouch* item, int phase) override;
  eng::ScrollView* getScrollView() const { return scroll_view_; }
  void setScrollView(eng::ScrollView* scroll);

  bool OnTouchBegan(eng::Touch* t) override;
  void OnTouchMoved(eng::Touch* t) override;
  void OnTouchEnded(eng::Touch* t) override;
  void OnTouchCancelled(eng::Touch* t) override;

  int room_count() const { return room_count_; }
  int current_page() const { return current_page_; }
  int page_count() const { return page_count_; }
  eng::Node* container() const;

 protected:
  RoomListView() = default;
  bool init(int room_count);

 private:
  eng::Vec2 touch_start_;
  eng::Vec2 start_offset_;
  int room_count_ = 0;
  int current_page_ = 0;
  int page_count_ = 1;
  eng::ScrollView* scroll_view_ = nullptr;  // retained
  std::function<void(int)> on_click_;
};
