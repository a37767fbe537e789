/*
 * Supplies the lobby dialogs with frame sizes and proportions that are usable before the screen
 * values are set, and decides whether a touch closes the dialog. A touch outside panel_ closes it
 * when ClosesOnTouchOutside allows; other touches go on to VisualLayer.
 */
#include "Classes/lobby/LobbyDialogLayer.h"

#include "Classes/shell/CGlobalScreen.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Sprite.h"

float LobbyDialogLayer::PicWidth() {
  const int w = CGlobalScreen::getPicScreenWidth(0);
  return w > 0 ? static_cast<float>(w) : CGlobalScreen::kDesignWidth;
}
float LobbyDialogLayer::PicHeight() {
  const int h = CGlobalScreen::getPicScreenHeight(0);
  return h > 0 ? static_cast<float>(h) : CGlobalScreen::kDesignHeight;
}
float LobbyDialogLayer::ProX() {
  const float p = CGlobalScreen::getProportionX(0);
  return p > 0 ? p : 1.0f;
}
float LobbyDialogLayer::ProY() {
  const float p = CGlobalScreen::getProportionY(0);
  return p > 0 ? p : 1.0f;
}

void LobbyDialogLayer::InitBackdrop(uint8_t opacity, bool back_key) {
  VisualLayer::init(nullptr, nullptr);
  SetOpacity(opacity);
  SetClosesOnBackKey(back_key);
}

bool LobbyDialogLayer::InsidePanel(const eng::Touch* t) const {
  // Without a panel each touch counts as inside, so such a dialog is not closed by touching it.
  if (panel_ == nullptr) return true;
  return panel_->BoundingBox().Contains(ConvertToNodeSpace(t->Location()));
}

bool LobbyDialogLayer::OnTouchBegan(eng::Touch* t) {
  if (!InsidePanel(t) && ClosesOnTouchOutside()) {
    // Closing may drop the last outside reference to the dialog, so this one keeps it alive until
    // the method returns.
    eng::Ref<eng::Node> keep(this);
    cancelMenuItemCallback(this);
    return true;
  }
  return VisualLayer::OnTouchBegan(t);
}
