// The table's keys (the bindings are Classes/ui/KeyBindings.h): Left/Right raise a tile of
// the own hand as a tap does, Enter discards it, a key per claim button, and 1-3 pick a chi
// variant or a replacement tile. Each key shows on its button while the keyboard is in use.
#include "Classes/table/CGameView.h"
#include "Classes/table/GameViewParts.h"
#include "Classes/ui/KeyBindings.h"
#include "engine/director/Director.h"
#include "engine/nodes/KeyHint.h"

namespace {

constexpr int kKeyHintTag = 7301;
constexpr KeyAction kClaimKeys[5] = {KeyAction::kChi, KeyAction::kPeng, KeyAction::kKong,
                                     KeyAction::kHu, KeyAction::kPass};
constexpr KeyAction kChoiceKeys[3] = {KeyAction::kChoice1, KeyAction::kChoice2,
                                      KeyAction::kChoice3};

}  // namespace

void CGameView::AddKeyHint(eng::Node* on, KeyAction action) {
  if (on == nullptr || on->GetChildByTag(kKeyHintTag) != nullptr) return;
  eng::KeyHint* hint = eng::KeyHint::Create(KeyFor(action).name, 18);
  const eng::Size s = on->ContentSize(), h = hint->ContentSize();
  hint->SetPosition(s.width - h.width / 2 - 4, s.height - h.height / 2 - 2);
  on->AddChild(hint, 10, kKeyHintTag);
}

void CGameView::AddClaimKeyHints() {
  for (int i = 0; i < 5; ++i) AddKeyHint(claim_[i], kClaimKeys[i]);
}

void CGameView::AddChoiceKeyHint(eng::Node* bar, int choice, eng::Vec2 at) {
  if (bar == nullptr || choice < 0 || choice > 2) return;
  eng::KeyHint* hint = eng::KeyHint::Create(KeyFor(kChoiceKeys[choice]).name, 18);
  hint->SetPosition(at);
  bar->AddChild(hint, 10);
}

void CGameView::RaiseTile(int place) {
  const float y0 = RestY();
  if (s_.raised >= 0 && s_.raised < static_cast<int>(own_pictures_.size()))
    own_pictures_[s_.raised]->SetPosition(own_pictures_[s_.raised]->PositionX(), y0);
  s_.raised = s_.dragged = -1;
  if (place < 0 || place >= static_cast<int>(own_pictures_.size())) return;
  eng::Sprite* tile = own_pictures_[place];
  tile->SetPosition(tile->PositionX(), y0 + 30 * Px());
  s_.raised = place;
}

bool CGameView::OnKeyPressed(const eng::KeyPress& key) {
  // A replay's keys are the viewer's; the table it shows takes none.
  if (replay_) return replay_keys_ && replay_keys_(key);
  if (!loaded_ || bg_ == nullptr) return false;
  const std::optional<KeyAction> action = ActionOf(KeyScreen::kTable, key);
  if (!action) return false;
  eng::Ref<eng::Node> keep(this);
  const int choice = *action == KeyAction::kChoice1   ? 0
                     : *action == KeyAction::kChoice2 ? 1
                     : *action == KeyAction::kChoice3 ? 2
                                                      : -1;
  if (choice >= 0) {
    if (eng::Node* panel = bg_->GetChildByTag(kTagChiPanel); panel && panel->IsVisible()) {
      if (choice < D().chi_count) OnAction(D().chi_bits[choice], D().current_tile);
      return true;
    }
    if (eng::Node* bar = bg_->GetChildByTag(kTagKongBar); bar && bar->IsVisible()) {
      if (choice < 2) OnAction(ACTION_KONG_REPLACEMENT, D().back_tiles[choice]);
      return true;
    }
    return false;
  }
  for (int i = 0; i < 5; ++i) {
    if (*action != kClaimKeys[i]) continue;
    if (claim_menu_ == nullptr || !claim_menu_->IsVisibleInTree() || claim_[i] == nullptr ||
        !claim_[i]->IsVisible())
      return false;
    claim_[i]->Activate();
    return true;
  }
  switch (*action) {
    case KeyAction::kTileLeft:
    case KeyAction::kTileRight: {
      // Taken even when no tile may be played, so the arrows never wander off the hand.
      if (!HandTouchAllowed()) return true;
      const int n = static_cast<int>(own_pictures_.size());
      const bool right = *action == KeyAction::kTileRight;
      int next;
      if (s_.raised < 0 || s_.raised >= n)
        next = right ? 0 : n - 1;  // the drawn tile sits at the right end
      else
        next = (s_.raised + (right ? 1 : n - 1)) % n;
      RaiseTile(next);
      // The raised tile is what Enter plays now, not a focused button.
      eng::Director::Shared().Focus().SetFocus(nullptr);
      return true;
    }
    case KeyAction::kDiscard: {
      const std::int16_t me = MeChair();
      if (!HandTouchAllowed() || s_.raised < 0 ||
          s_.raised >= static_cast<int>(own_pictures_.size()) || me < 0 ||
          s_.raised >= D().hand_counts[me])
        return false;
      OnTuoGuanMahClick(D().hands[me][s_.raised]);
      return true;
    }
    case KeyAction::kReadHand:
      ReadHandAloud();
      return true;
    default:
      return false;
  }
}
