/*
 * Hit-tests a touch against the pictures registered with a router and reports one winner.
 * sendTouchMessage keeps the items that pass selfCheck, reduces them pairwise through
 * getPriorityTouch and gives the result to touchEventAction. The touch area and the focus box both
 * come from the display child, so an item without one takes no touch and has no focus box.
 */
#include "Classes/ui/GameTouch.h"

#include <algorithm>

#include "engine/core/Touch.h"
#include "engine/nodes/Sprite.h"

GameTouch* GameTouch::create() {
  return eng::MakeAutoreleased<GameTouch>();
}

void GameTouch::setDisplay(eng::Node* sprite) {
  RemoveChildByTag(kDisplayTag);
  if (sprite != nullptr) AddChild(sprite, 0, kDisplayTag);
}

void GameTouch::PressFocused() {
  eng::Ref<eng::Node> keep(this);
  if (on_press_) on_press_();
}

void GameTouch::OnFocusChanged(bool focused) {
  if (focused && on_focused_) on_focused_();
}

std::optional<eng::Rect> GameTouch::FocusBox() const {
  if (const eng::Node* display = getDisplay()) return display->WorldBoundingBox();
  return std::nullopt;
}

bool GameTouch::containsTouchPoint(const eng::Touch* touch) const {
  const eng::Node* display = getDisplay();
  if (touch == nullptr || display == nullptr) return false;
  eng::Size size = display->ContentSize();
  if (const auto* sprite = dynamic_cast<const eng::Sprite*>(display)) {
    const eng::Rect r = sprite->TextureRect();
    size = {r.size.width, r.size.height};
  }
  const eng::Vec2 p = display->ConvertToNodeSpaceAR(touch->Location());
  // The point is relative to the anchor, so an 80 by 60 texture is hit from -40 to 40 across and
  // -30 to 30 up, edges included.
  return p.x >= -size.width / 2 && p.x <= size.width / 2 && p.y >= -size.height / 2 &&
         p.y <= size.height / 2;
}

bool GameTouch::selfCheck(const eng::Touch* touch, const GameTouchEvent*) const {
  return containsTouchPoint(touch) && IsRunning() && IsVisible();
}

bool GameTouch::isParentAllVisible(const GameTouchEvent* router) const {
  const eng::Node* stop = router ? router->RouterNode() : nullptr;
  for (const eng::Node* n = Parent(); n != nullptr; n = n->Parent()) {
    if (n == stop) return true;
    if (!n->IsVisible()) return false;
  }
  // Reached when the walk never met the router's node, which is also the case for a null router.
  return false;
}

GameTouchEvent::~GameTouchEvent() = default;

void GameTouchEvent::addGameTouch(GameTouch* item, int id) {
  if (item == nullptr) return;
  item->setEventId(id);
  items_.emplace_back(item);
}

void GameTouchEvent::removeGameTouch(GameTouch* item) {
  std::erase_if(items_, [item](const eng::Ref<GameTouch>& r) { return r.get() == item; });
}

bool GameTouchEvent::sendTouchMessage(const eng::Touch* touch, int kind) {
  // Items may be removed by the action; hold the ones looked at.
  std::vector<eng::Ref<GameTouch>> items = items_;
  GameTouch* chosen = nullptr;
  for (const eng::Ref<GameTouch>& item : items) {
    if (!item->selfCheck(touch, this)) continue;
    chosen = chosen == nullptr ? item.get() : getPriorityTouch(chosen, item.get());
  }
  // Null when nothing was hit, so implementers must test the item.
  touchEventAction(chosen, kind);
  return true;
}

GameTouch* GameTouchEvent::getPriorityTouch(GameTouch* a, GameTouch* b) const {
  const eng::Node* router = RouterNode();
  // The branch pointers trail their ancestor pointers by one step, so at the nearest shared
  // ancestor they are its direct children leading to a and b. Their z orders decide: a at z 5 in a
  // panel of z 1 loses to b in a panel of z 2.
  const eng::Node* a_branch = a;
  for (const eng::Node* ancestor = a->Parent(); ancestor != nullptr && ancestor != router;
       a_branch = ancestor, ancestor = ancestor->Parent()) {
    const eng::Node* b_branch = b;
    for (const eng::Node* n = b->Parent(); n != nullptr && n != router;
         b_branch = n, n = n->Parent()) {
      if (n != ancestor) continue;
      if (a_branch->ZOrder() == b_branch->ZOrder()) {
        // Equal z orders fall back to child order, the later child being on top.
        const auto& kids = ancestor->Children();
        const auto ia = std::find(kids.begin(), kids.end(), a_branch);
        const auto ib = std::find(kids.begin(), kids.end(), b_branch);
        return ib >= ia ? b : a;
      }
      return b_branch->ZOrder() >= a_branch->ZOrder() ? b : a;
    }
  }
  return a;
}
