/*
 * Turns touches and key presses into item callbacks and shows the picture that fits an item's
 * state. A touch that begins on an item is claimed by the menu; moves shift the selection, and the
 * end clears it before activating the item if the finger is still on it. tracking_ marks the
 * claimed touch and selected_ holds the item it is on, possibly none. Keyboard presses skip this
 * path and go from PressFocused straight to Activate.
 */
#include "engine/ui/Menu.h"

#include "engine/core/NodeHost.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Log.h"

namespace eng {

// ---- MenuItem ---------------------------------------------------------------
MenuItem::MenuItem() {
  SetAnchorPoint({0.5f, 0.5f});
  SetCascadeOpacity(true);
}

MenuItem* MenuItem::Create(Callback cb) {
  auto* m = MakeAutoreleased<MenuItem>();
  m->cb_ = std::move(cb);
  return m;
}

void MenuItem::Activate() {
  if (!enabled_ || !cb_) return;
  Ref<Node> keep(this);
  Callback cb = cb_;  // the callback may replace itself
  cb(this);
}

// An item outside a Menu answers for itself alone; inside one, a disabled menu keeps it from the
// focus.
bool MenuItem::CanTakeFocus() const {
  if (!enabled_ || !cb_) return false;
  const auto* menu = dynamic_cast<const Menu*>(Parent());
  return menu == nullptr || menu->IsEnabled();
}

void MenuItem::PressFocused() {
  // Activate holds on to the item but not to its menu, which the callback may remove.
  Ref<Node> keep_menu(Parent());
  Activate();
}

// ---- MenuItemSprite ------------------------------------------------------------
MenuItemSprite* MenuItemSprite::Create(Node* normal, Node* selected, Node* disabled, Callback cb) {
  if (!normal) return nullptr;
  auto* m = MakeAutoreleased<MenuItemSprite>();
  m->cb_ = std::move(cb);
  m->SetNormalImage(normal);
  m->SetSelectedImage(selected);
  m->SetDisabledImage(disabled);
  return m;
}

void MenuItemSprite::Replace(Node*& slot, Node* n) {
  // Putting the same node back must do nothing: it would otherwise be removed first and could be
  // gone before it is added again.
  if (slot == n) return;
  if (slot) RemoveChild(slot, true);
  slot = n;
  if (n) {
    n->SetAnchorPoint({0, 0});
    n->SetPosition(0, 0);
    AddChild(n);
  }
  Refresh();
}

void MenuItemSprite::SetNormalImage(Node* n) {
  Replace(normal_, n);
  if (normal_) SetContentSize(normal_->ContentSize());
}
void MenuItemSprite::SetSelectedImage(Node* n) {
  Replace(selected_img_, n);
}
void MenuItemSprite::SetDisabledImage(Node* n) {
  Replace(disabled_, n);
}

void MenuItemSprite::Refresh() {
  Node* shown = normal_;
  // Disabled goes before selected: a disabled item without a disabled picture shows the normal one
  // even while selected_ is true.
  if (!enabled_ && disabled_)
    shown = disabled_;
  else if (enabled_ && selected_ && selected_img_)
    shown = selected_img_;
  for (Node* n : {normal_, selected_img_, disabled_})
    if (n) n->SetVisible(n == shown);
}

void MenuItemSprite::SetEnabled(bool enabled) {
  MenuItem::SetEnabled(enabled);
  Refresh();
}
void MenuItemSprite::Selected() {
  MenuItem::Selected();
  Refresh();
}
void MenuItemSprite::Unselected() {
  MenuItem::Unselected();
  Refresh();
}

MenuItemImage* MenuItemImage::Create(std::string_view normal, std::string_view selected,
                                     std::string_view disabled, Callback cb) {
  Sprite* n = Sprite::Create(normal);
  if (!n) return nullptr;
  Sprite* s = selected.empty() ? nullptr : Sprite::Create(selected);
  Sprite* d = disabled.empty() ? nullptr : Sprite::Create(disabled);
  auto* m = MakeAutoreleased<MenuItemImage>();
  m->cb_ = std::move(cb);
  m->SetNormalImage(n);
  m->SetSelectedImage(s);
  m->SetDisabledImage(d);
  return m;
}

// ---- Menu ---------------------------------------------------------------------------
Menu::Menu() {
  SetIgnoreAnchorForPosition(true);
  SetAnchorPoint({0.5f, 0.5f});
  SetContentSize(Host().WinSize());
  SetCascadeOpacity(true);
  SetTouchPriority(kMenuTouchPriority);
  SetTouchSwallow(true);
  SetTouchEnabled(true);
}

Menu* Menu::Create() {
  return MakeAutoreleased<Menu>();
}

Menu* Menu::Create(std::initializer_list<MenuItem*> items) {
  Menu* m = Create();
  for (MenuItem* i : items)
    if (i) m->AddChild(i);
  return m;
}

MenuItem* Menu::ItemForTouch(const Touch* t) const {
  if (!t) return nullptr;
  const auto& kids = Children();
  // Searched from the back, so where items overlap the later child gets the touch.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    auto* item = dynamic_cast<MenuItem*>(*it);
    if (!item || !item->IsVisible() || !item->IsEnabled()) continue;
    Vec2 p = item->ConvertTouchToNodeSpace(t);
    Size s = item->ContentSize();
    if (Rect(0, 0, s.width, s.height).Contains(p)) return item;
  }
  return nullptr;
}

bool Menu::OnTouchBegan(Touch* t) {
  if (tracking_ || !enabled_ || !IsVisibleInTree()) return false;
  MenuItem* item = ItemForTouch(t);
  if (!item) return false;
  selected_ = item;
  item->Selected();
  tracking_ = true;
  return true;
}

void Menu::OnTouchMoved(Touch* t) {
  if (!tracking_) return;
  MenuItem* item = ItemForTouch(t);
  if (item == selected_.get()) return;
  if (selected_) selected_->Unselected();
  // Null when the finger slides off; tracking_ stays set, so sliding back on selects again.
  selected_ = item;
  if (item) item->Selected();
}

void Menu::OnTouchEnded(Touch* t) {
  if (!tracking_) return;
  // State is cleared before the callback runs, so it can remove the menu or start a new touch
  // without finding this one half done.
  tracking_ = false;
  Ref<MenuItem> item = selected_;
  selected_.reset();
  if (!item) return;
  item->Unselected();
  if (ItemForTouch(t) != item.get()) return;
  Ref<Node> keep(this);
  item->Activate();
}

void Menu::OnTouchCancelled(Touch*) {
  tracking_ = false;
  if (selected_) selected_->Unselected();
  selected_.reset();
}

void Menu::OnExit() {
  // A touch in flight is dropped by the dispatcher; forget it here too.
  OnTouchCancelled(nullptr);
  Node::OnExit();
}

void Menu::AlignItemsHorizontally(float padding) {
  // Starts at -padding because n items have n - 1 gaps. Widths 100 and 50 with padding 5 total
  // 155; in a menu 960 wide the row starts at 402.5 and the centres land at 452.5 and 532.5.
  float total = -padding;
  for (Node* c : Children()) total += c->ContentSize().width * c->ScaleX() + padding;
  float x = ContentSize().width / 2 - total / 2;
  for (Node* c : Children()) {
    float w = c->ContentSize().width * c->ScaleX();
    // Positions are centres, which matches the middle anchor set in MenuItem's constructor.
    c->SetPosition(x + w / 2, ContentSize().height / 2);
    x += w + padding;
  }
}

void Menu::AlignItemsVertically(float padding) {
  float total = -padding;
  for (Node* c : Children()) total += c->ContentSize().height * c->ScaleY() + padding;
  // y points up, so the column starts at its top edge and works down.
  float y = ContentSize().height / 2 + total / 2;
  for (Node* c : Children()) {
    float h = c->ContentSize().height * c->ScaleY();
    c->SetPosition(ContentSize().width / 2, y - h / 2);
    y -= h + padding;
  }
}

}  // namespace eng
