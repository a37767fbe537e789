#pragma once
// Touch routing over many picture items: each picture is wrapped in a GameTouch with an
// event id and registered with the view (a GameTouchEvent), which passes each touch to
// sendTouchMessage; the top-most item under the finger comes back through
// touchEventAction with the kind of event (0 began, 1 click, 2 ended).
#include <functional>
#include <vector>

#include "engine/base/Object.h"
#include "engine/core/Node.h"
#include "engine/input/Focus.h"

namespace eng {
class Touch;
}

class GameTouchEvent;

// An item with a press callback is also a keyboard control: Enter presses it, and `focused`
// runs when the ring comes to it (to scroll it into view).
class GameTouch : public eng::Node, public eng::Focusable {
 public:
  ENG_CREATABLE;
  static constexpr int kDisplayTag = 100;
  static GameTouch* create();

  // Replaces the display child (tag 100, z 0).
  void setDisplay(eng::Node* sprite);
  eng::Node* getDisplay() const { return GetChildByTag(kDisplayTag); }
  void setEventId(int id) { event_id_ = id; }
  int getEventId() const { return event_id_; }

  // The touch lies in the display's texture-size rectangle centred on its anchor point.
  bool containsTouchPoint(const eng::Touch* touch) const;
  // containsTouchPoint, running (on screen) and visible.
  bool selfCheck(const eng::Touch* touch, const GameTouchEvent* router) const;
  // Walking up from the item, the router's node comes before any invisible ancestor.
  bool isParentAllVisible(const GameTouchEvent* router) const;

  void SetKeyCallbacks(std::function<void()> press, std::function<void()> focused) {
    on_press_ = std::move(press);
    on_focused_ = std::move(focused);
  }
  bool CanTakeFocus() const override { return static_cast<bool>(on_press_); }
  void PressFocused() override;
  void OnFocusChanged(bool focused) override;
  std::optional<eng::Rect> FocusBox() const override;

 protected:
  GameTouch() = default;

 private:
  int event_id_ = 0;
  std::function<void()> on_press_, on_focused_;
};

class GameTouchEvent {
 public:
  virtual ~GameTouchEvent();
  virtual void touchEventAction(GameTouch* item, int kind) = 0;

  // Sets the item's event id and registers it (retained while registered).
  void addGameTouch(GameTouch* item, int id);
  void removeGameTouch(GameTouch* item);
  // Finds the top-most registered item under the touch and calls touchEventAction with it
  // (or none) and kind. Always true.
  bool sendTouchMessage(const eng::Touch* touch, int kind);
  // Which of two items is drawn on top (a when they share no ancestor below the router).
  GameTouch* getPriorityTouch(GameTouch* a, GameTouch* b) const;

  // The router's own node (the view that implements this interface).
  const eng::Node* RouterNode() const { return dynamic_cast<const eng::Node*>(this); }
  std::size_t GameTouchCount() const { return items_.size(); }

 private:
  std::vector<eng::Ref<GameTouch>> items_;
};
