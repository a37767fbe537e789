/*
 * Holds the shared behaviour of the table's popups: SetUpPopup stores the back picture and menu,
 * and OnPopupTouchBegan and OnBackKey then close the popup only if it is closable.
 */
#include "Classes/table/TablePopup.h"

#include <algorithm>
#include <cstdio>

#include "engine/director/Director.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

void CTablePopup::Close() {
  cancelMenuItemCallback(this);
}

bool CTablePopup::InitPopup() {
  return VisualLayer::init(nullptr, nullptr);
}

void CTablePopup::SetUpPopup(eng::Sprite* back, eng::Menu* menu, bool closable) {
  back_ = back;
  menu_ = menu;
  closable_ = closable;
  AddTouchForward(menu);
  SetBackKeyEnabled(true);
}

// Without a back picture each touch counts as inside, so none closes the popup.
bool CTablePopup::InsideBack(eng::Touch* t) const {
  if (back_ == nullptr) return true;
  const eng::Vec2 p = back_->ConvertTouchToNodeSpace(t);
  const eng::Size s = back_->ContentSize();
  return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

void CTablePopup::OnPopupTouchBegan(eng::Touch* t) {
  if (closable_ && !InsideBack(t)) Close();
}

void CTablePopup::OnBackKey() {
  if (closable_) Close();
}
