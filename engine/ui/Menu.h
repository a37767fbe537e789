#pragma once
// Picture buttons and menus.
//
// A Menu is a full-window node at the origin (placed by its bottom-left corner);
// its items are placed in its frame. It registers for touches at -128 and
// swallows; it ignores touches while it or an ancestor is invisible or it is
// disabled, selects the enabled item under the finger, follows the finger, and
// activates the item only if the touch ends on it. The item and the menu are kept
// alive while the callback runs, so the callback may remove them.
#include <functional>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/input/Focus.h"

namespace eng {

// Every item is a keyboard control: Tab reaches it while it and its menu are enabled, and
// Enter activates it as a tap would.
class MenuItem : public Node, public Focusable {
 public:
  ENG_CREATABLE;
  using Callback = std::function<void(Node* sender)>;
  static MenuItem* Create(Callback cb);
  void SetCallback(Callback cb) { cb_ = std::move(cb); }
  virtual void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  virtual void Selected() { selected_ = true; }
  virtual void Unselected() { selected_ = false; }
  bool IsSelected() const { return selected_; }
  // Runs the callback if enabled.
  virtual void Activate();
  // The item's rectangle in its parent's frame.
  Rect Rectangle() const { return BoundingBox(); }

  bool CanTakeFocus() const override;
  void PressFocused() override;

 protected:
  MenuItem();
  Callback cb_;
  bool enabled_ = true;
  bool selected_ = false;
};

// An item drawn by up to three nodes (normal, selected, disabled); a missing one
// falls back to the normal node. Its size is the normal node's.
class MenuItemSprite : public MenuItem {
 public:
  ENG_CREATABLE;
  static MenuItemSprite* Create(Node* normal, Node* selected, Node* disabled, Callback cb);
  Node* NormalImage() const { return normal_; }
  Node* SelectedImage() const { return selected_img_; }
  Node* DisabledImage() const { return disabled_; }
  void SetNormalImage(Node* n);
  void SetSelectedImage(Node* n);
  void SetDisabledImage(Node* n);
  void SetEnabled(bool enabled) override;
  void Selected() override;
  void Unselected() override;

 protected:
  MenuItemSprite() = default;
  void Refresh();
  void Replace(Node*& slot, Node* n);
  Node* normal_ = nullptr;
  Node* selected_img_ = nullptr;
  Node* disabled_ = nullptr;
};

// Pictures by name. Null (logged) when the normal picture is missing; a missing
// selected or disabled picture falls back to the normal one.
class MenuItemImage : public MenuItemSprite {
 public:
  ENG_CREATABLE;
  static MenuItemImage* Create(std::string_view normal, std::string_view selected,
                               std::string_view disabled, Callback cb);
  static MenuItemImage* Create(std::string_view normal, std::string_view selected, Callback cb) {
    return Create(normal, selected, {}, std::move(cb));
  }

 protected:
  MenuItemImage() = default;
};

class Menu : public Node {
 public:
  ENG_CREATABLE;
  static Menu* Create();
  static Menu* Create(std::initializer_list<MenuItem*> items);
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  // The enabled, visible item under the touch, or null.
  MenuItem* ItemForTouch(const Touch* t) const;
  // Lays the items out in a row / column through the menu's centre.
  void AlignItemsHorizontally(float padding = 5);
  void AlignItemsVertically(float padding = 5);

  // Public so a popup that takes every touch can forward them to its menu.
  bool OnTouchBegan(Touch* t) override;
  void OnTouchMoved(Touch* t) override;
  void OnTouchEnded(Touch* t) override;
  void OnTouchCancelled(Touch* t) override;
  void OnExit() override;

 protected:
  Menu();
  bool enabled_ = true;
  bool tracking_ = false;
  Ref<MenuItem> selected_;
};

}  // namespace eng
