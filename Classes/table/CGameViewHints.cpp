// The table view's hints: what TableHints computes, drawn by HintView.
#include <cstring>

#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/ListItem.h"
#include "Classes/table/CGameView.h"
#include "Classes/table/HintView.h"
#include "Classes/table/SettingSwitches.h"
#include "engine/services/Settings.h"
#include "protocol/RoomMode.h"

// Without a current server the room counts as not a teaching room.
void CGameView::LoadHintSettings() {
  hints_on_ = eng::Settings::Shared().GetBool(kSettingHints);
  const CListServer* server = g_GlobalUnits.current_server;
  table_.SetTeachingRoom(server != nullptr &&
                         RoomModeOf(server->GetItemInfo()) == mjproto::kRoomModeTeaching);
}

// Every change is passed on to AwaySwitchChanged whatever the key, as that method picks out its
// own keys.
void CGameView::OnSwitchChanged(const char* key, bool on) {
  if (key != nullptr && std::strcmp(key, kSettingHints) == 0) SetHintsOn(on);
  AwaySwitchChanged(key, on);
}

eng::Node* CGameView::HintLayer() const {
  return bg_ ? bg_->GetChildByTag(kTagHints) : nullptr;
}

void CGameView::UpdateHints() {
  if (bg_ == nullptr) return;
  const std::int16_t me = MeChair();
  // With hints off or no seat, both the drawn layer and the stored hint go, so no stale hint_ is
  // left behind. The range check also protects the index into D().hands further down.
  if (!HintsOn() || me < 0 || me > 3) {
    bg_->RemoveChildByTag(kTagHints);
    hint_ = TableHint{};
    return;
  }
  eng::Node* layer = HintLayer();
  if (layer == nullptr) {
    layer = eng::Node::Create();
    bg_->AddChild(layer, 3, kTagHints);
  }
  hint_ = ComputeTableHint(D(), me);
  // The suggested discard only while the player may discard.
  if (!D().may_discard) hint_.discard = kTileNone;
  std::string claim;
  // Claim lines are built only while the menu is visible, from the actions still on offer.
  if (claim_menu_ != nullptr && claim_menu_->IsVisible()) {
    const std::uint32_t offered = D().actions;
    for (std::uint32_t a : {ACTION_HU, ACTION_KONG_DISCARD, ACTION_PENG, ACTION_CHI_LOW,
                            ACTION_CHI_MIDDLE, ACTION_CHI_HIGH}) {
      if (!(offered & a)) continue;
      const std::string line = hintview::ClaimText(a, ClaimHint(D(), me, a, D().current_tile));
      // The test is for contained text, so chi variants that yield the same line appear once, and
      // so does a line that is part of one already added.
      if (line.empty() || claim.find(line) != std::string::npos) continue;
      if (!claim.empty()) claim += "  ";
      claim += line;
    }
  }
  hintview::Draw(layer, hint_, own_pictures_, D().hands[me], claim, Px());
}
