/*
 * Runs a round as the player sees it: dice, claims, discards, touches on the own hand, the result
 * and trusteeship. Server records are applied to table_ first and then drawn from its data. Player
 * input takes the other way: table_ judges an action or discard, and what it accepts waits in its
 * outbox until Flush sends it. The flag auto_play_ is raised around moves made for the player, so
 * that Flush notes them for the away list. Claim buttons, chi panel and replacement bar depend on
 * the current offer and must come down together with it.
 */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/RecordLog.h"
#include "Classes/table/CGameView.h"
#include "Classes/table/GameResultLayer.h"
#include "Classes/table/GameViewParts.h"
#include "engine/actions/Action.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Audio.h"

using namespace gameview;

namespace {

// Indexed by the die's value less one.
const char* const kDicePictures[6] = {"sz_1.png", "sz_2.png", "sz_3.png",
                                      "sz_4.png", "sz_5.png", "sz_6.png"};

}  // namespace

// ==== player actions =====================================================================

void CGameView::HideClaimMenu() {
  // Besides hiding the nodes this drops the chi choices held by table_. Code that has just applied
  // a new offer must call HideClaimNodes instead, or it would lose the choices it is about to
  // draw.
  HideClaimNodes();
  table_.ClearChiChoices();
  UpdateHints();
}

void CGameView::HideClaimNodes() {
  if (claim_menu_) claim_menu_->SetVisible(false);
  if (bt_chi_cancel_) bt_chi_cancel_->SetVisible(false);
  // An opened chi panel goes with its offer: while it shows it takes every touch on the
  // table, the own hand's among them.
  s_.chi_panel_open = false;
  if (bg_ != nullptr) bg_->RemoveChildByTag(kTagChiPanel);
}

// Both containers have to go: a bar left visible would keep taking the touches and choice keys
// meant for the hand.
void CGameView::EndReplacementOffer() {
  if (bg_ == nullptr) return;
  bg_->RemoveChildByTag(kTagTwoBack);
  bg_->RemoveChildByTag(kTagKongBar);
}

// Sends the queued records in their order. Those leaving while auto_play_ is set are also noted,
// together with the current tile, for the list shown by ShowAwayList.
void CGameView::Flush() {
  for (const TableState::OutRecord& r : table_.TakeOutbox()) {
    if (auto_play_) away_log_.NoteSent(r.sub, r.bytes, D().current_tile);
    SendData(r.sub, r.bytes.data(), static_cast<std::uint16_t>(r.bytes.size()));
  }
}

// A refused action changes nothing, so the menu stays up for another try. After an accepted one
// the whole offer is taken down before the record is sent.
void CGameView::OnAction(std::uint32_t action, std::uint8_t tile) {
  if (!table_.Act(action, tile)) return;
  HideClaimMenu();
  EndReplacementOffer();
  Flush();
}

// Differs from OnAction in leaving the claim menu alone; the replacement choice is closed only by
// the action that answers it.
void CGameView::OnTuoGuanAction(std::uint32_t action, std::uint8_t tile) {
  if (!table_.Act(action, tile)) return;
  if (action == ACTION_KONG_REPLACEMENT) EndReplacementOffer();
  Flush();
}

// The hand is redrawn and the record sent only if table_ accepts the discard. A tile that is not
// held is logged, and a refusal passes silently.
void CGameView::OnTuoGuanMahClick(std::uint8_t tile) {
  switch (table_.Discard(MeChair(), tile)) {
    case TableState::Discarded::kSent:
      DrawHandMah();
      Flush();
      break;
    case TableState::Discarded::kNotHeld:
      MJ_RECORD_ERROR_DETAIL(" discard of a tile not in the hand (0x%02x)", tile);
      break;
    case TableState::Discarded::kRefused:
      break;
  }
}

void CGameView::ShowExpiry(const TableState::Expiry& e) {
  if (e.hide_claims) HideClaimMenu();
  if (e.trustee_started && tuoguan_bar_) tuoguan_bar_->SetVisible(true);
  if (e.end_replacement) EndReplacementOffer();
  if (e.hand_changed) DrawHandMah();
  // The flag covers just this Flush. Left set, it would put the player's own later moves on the
  // away list.
  auto_play_ = true;
  Flush();
  auto_play_ = false;
}

bool CGameView::OnSubBackMah(const void* data, std::uint16_t size) {
  APPLY_RECORD(table_.OnBackMah(data, size));
  DrawTwoBackMahs();
  return true;
}

bool CGameView::OnSubActionPower(const void* data, std::uint16_t size) {
  TableState::Offer offer;
  APPLY_RECORD(table_.OnActionPower(data, size, MeChair(), offer));
  if (offer.replacement_choice) {
    DrawKongBu(D().back_tiles);
    return true;
  }
  // An offer can end a pending replacement choice without bringing new claims, so this is done
  // before the early return below.
  if (offer.ends_replacement) EndReplacementOffer();
  if (!offer.new_claims) {
    UpdateHints();  // the turn's discard may be marked now
    return true;
  }
  // Buttons of an earlier offer are hidden one by one, since showing the menu again would bring
  // them back. HideClaimNodes is used here because the chi choices just applied are still needed
  // for the panel.
  for (eng::MenuItem* b : claim_)
    if (b) b->SetVisible(false);
  HideClaimNodes();
  if (offer.chi_panel) DrawOperatePanl(D().chi_melds, D().chi_count);
  // This hu is declared for the player, not by a press, so it is sent with auto_play_ set and
  // enters the away log.
  if (offer.auto_hu) {
    auto_play_ = true;
    OnAction(ACTION_HU, D().current_tile);
    auto_play_ = false;
  }
  // Right to left: hu, gang, peng, chi.
  const float px = Px();
  // Counts the buttons shown, not their index, so a missing one leaves no gap. With buttons 100
  // wide the first centre is at 930 - 150 - 50 = 730 and the second at 580.
  int placed = 0;
  for (int b : {3, 2, 1, 0}) {
    if (!offer.buttons[b] || claim_[b] == nullptr) continue;
    ++placed;
    const eng::Size s = claim_[b]->ContentSize();
    claim_[b]->SetPosition((930 - 150.0f * placed - s.width / 2) * px, (s.height / 2 + 110) * px);
    claim_[b]->SetVisible(true);
  }
  // The fifth button, pass, comes only along with a real claim; with none placed the menu remains
  // hidden.
  if (placed > 0) {
    if (claim_[4]) claim_[4]->SetVisible(true);
    if (claim_menu_) claim_menu_->SetVisible(true);
  }
  UpdateHints();
  return true;
}

void CGameView::DrawOperatePanl(const tagComboMahjong* candidates, int n) {
  // A single variant needs no panel, because OnChiButton then sends it directly.
  if (bg_ == nullptr || n <= 1) return;
  // The flag says that a choice has been built, not that it is visible: the panel starts hidden
  // and OnChiButton shows it.
  s_.chi_panel_open = true;
  eng::Node* panel = NewContainer(kTagChiPanel, 1);
  panel->SetVisible(false);
  const float px = Px(),
              py = CGlobalScreen::getProportionY(0) > 0 ? CGlobalScreen::getProportionY(0) : 1;
  for (int i = 0; i < n && i < 3; ++i) {
    eng::Sprite* bar = eng::Sprite::Create("ActionBar.png");
    if (bar == nullptr) continue;
    const eng::Size s = bar->ContentSize();
    // Bars run from right to left. For a width of 200 the centres are at 840, 640 and 440, and the
    // touch rectangle of the first spans 740 to 940. The rectangles are kept apart from the
    // pictures, so a change to one needs the same change to the other.
    bar->SetPosition((940 - i * s.width - s.width / 2) * px, (s.height / 2 + 110) * px);
    panel->AddChild(bar);
    for (int j = 0; j < candidates[i].tile_count && j < 3; ++j) {
      if (TileLookOf(candidates[i].tiles[j]) != TileLook::Face) continue;
      eng::Sprite* t = MakeTile(candidates[i].tiles[j], Body::Upright, 0.5f, 5, 0);
      if (t == nullptr) continue;
      // The three small tiles stand 29 apart, at -31, -2 and +27 from the bar's middle.
      t->SetPosition(s.width / 2 - 31 + 29 * j, s.height / 2);
      bar->AddChild(t);
    }
    AddChoiceKeyHint(bar, i, {s.width - 14, s.height - 12});
    s_.chi_rects[i] =
        eng::Rect{{(940 - s.width - i * s.width) * px, 110 * py}, {s.width * px, s.height * py}};
  }
}

void CGameView::OnChiButton() {
  const std::uint32_t single = table_.SingleChi();
  if (single == 0) return;
  // The panel is looked up as well as the flag, so a flag without a panel still leads to the
  // single variant being sent.
  eng::Node* panel = bg_ != nullptr ? bg_->GetChildByTag(kTagChiPanel) : nullptr;
  if (!s_.chi_panel_open || panel == nullptr) {
    OnAction(single, D().current_tile);
    return;
  }
  panel->SetVisible(true);
  if (bt_chi_cancel_) bt_chi_cancel_->SetVisible(true);
  if (claim_menu_) claim_menu_->SetVisible(false);
}

// The offer itself stays alive: the panel is hidden, not removed, so the chi button can open it
// again.
void CGameView::OnChiCancel() {
  if (bt_chi_cancel_) bt_chi_cancel_->SetVisible(false);
  if (eng::Node* panel = bg_ != nullptr ? bg_->GetChildByTag(kTagChiPanel) : nullptr)
    panel->SetVisible(false);
  if (claim_menu_) claim_menu_->SetVisible(true);
}

void CGameView::PlayVoice(std::uint16_t chair, const char* number) {
  const tagUserData* u = GetUserData(chair);
  if (u == nullptr || !s_.effects_on) return;
  char name[32];
  // Gender 1 selects the boy folder and any other value the girl one, as in boy/40.mp3.
  std::snprintf(name, sizeof name, "%s/%s.mp3", u->gender == 1 ? "boy" : "girl", number);
  eng::Audio::Shared().PlayEffect(name);
}

bool CGameView::OnSubPlayingMah(const void* data, std::uint16_t size) {
  CMD_S_PlayingMah played;
  APPLY_RECORD(table_.OnPlayingMah(data, size, played));
  const std::uint8_t chair = played.chair, tile = played.tile;
  // The picture of the last claim goes as soon as another tile is played.
  if (action_back_ && action_back_->IsVisible()) action_back_->SetVisible(false);
  DrawPlayingMahs(chair, tile);
  if (const int voice = TileVoiceNumber(tile); voice != 0) {
    char number[8];
    // The file number is the suit digit followed by the rank: suit 1 with rank 5 gives "15". Tiles
    // without a voice number make no sound.
    std::snprintf(number, sizeof number, "%d%d", TileSuit(tile), TileRank(tile));
    PlayVoice(chair, number);
  }
  return true;
}

bool CGameView::OnSubActionType(const void* data, std::uint16_t size) {
  CMD_S_ActionType claim;
  APPLY_RECORD(table_.OnActionType(data, size, claim));
  const std::uint8_t chair = claim.chair;
  const std::uint32_t action = claim.action;
  if (action_back_ && action_back_->IsVisible()) action_back_->SetVisible(false);
  DrawPlayingMahs(INVALID_CHAIR, kTileNone);
  DrawActionAni(chair, action);
  // Stays null for actions without a voice, which are then shown but not heard.
  const char* number = nullptr;
  switch (action) {
    case ACTION_CHI_LOW:
    case ACTION_CHI_MIDDLE:
    case ACTION_CHI_HIGH:
      number = "10";
      break;
    case ACTION_PENG:
      number = "40";
      break;
    case ACTION_KONG_DISCARD:
    case ACTION_KONG_CONCEALED:
    case ACTION_KONG_ADDED:
      number = "20";
      break;
    case ACTION_HU:
      number = "30";
      break;
    default:
      break;
  }
  if (number != nullptr) {
    // Either the announcer or the plain voice speaks, so the claim is not heard twice.
    if (AnnouncerOn())
      AnnounceClaim(chair, number);
    else
      PlayVoice(chair, number);
  }
  return true;
}

void CGameView::DrawActionAni(std::uint16_t chair, std::uint32_t action) {
  // The old picture is cleared before the seat is looked up, so a chair without a seat leaves an
  // empty, hidden node.
  if (chair >= 4 || action == 0 || action_back_ == nullptr) return;
  action_back_->RemoveAllChildren();
  action_back_->SetVisible(false);
  const int seat = GetDirectionFromChair(chair);
  if (seat < 0) return;
  const float h = action_back_->ContentSize().height, px = Px();
  // Indexed by seat, with y growing upwards: 0 is at the top, 1 right, 2 at the bottom and 3 left.
  // For h = 100 seat 0 is placed at y 480 and seat 2 at 170.
  const eng::Vec2 at[4] = {
      {480, 530 - h / 2}, {710 - h / 2, 320}, {480, h / 2 + 120}, {h / 2 + 250, 320}};
  action_back_->SetPosition(at[seat].x * px, at[seat].y * px);
  // The groups are tested from the low bits up and the first match wins: the three chi bits, peng,
  // any kong bit, then hu.
  const char* pic = (action & 0x007)   ? "Chi.png"
                    : (action & 0x008) ? "Peng.png"
                    : (action & 0x0F0) ? "Gang.png"
                    : (action & 0x100) ? "Hu.png"
                                       : nullptr;
  if (pic != nullptr) {
    const eng::Size s = action_back_->ContentSize();
    if (eng::Sprite* a = eng::Sprite::Create(pic)) {
      a->SetPosition(s.width / 2, s.height / 2);
      action_back_->AddChild(a, 1);
    }
    // A second copy lies under the first and grows to one and a half times its size while fading,
    // leaving the still picture behind.
    if (eng::Sprite* b = eng::Sprite::Create(pic)) {
      b->SetPosition(s.width / 2, s.height / 2);
      b->RunAction(
          eng::Spawn::Create({eng::ScaleBy::Create(0.5f, 1.5f), eng::FadeOut::Create(0.6f)}));
      action_back_->AddChild(b, 0, kTagActionAni);
    }
  }
  action_back_->SetVisible(true);
}

// ---- own hand touches ----

bool CGameView::HandTouchAllowed() const {
  // The count test tells whether a discard is due: 14, 11, 8, 5 and 2 leave 2 when divided by 3,
  // whereas a waiting hand of 13 leaves 1. It uses the pictures, so the hand must have been drawn
  // as well as dealt.
  const std::int16_t me = MeChair();
  return GetGameStatus() == kStatusPlaying && me >= 0 && D().hand_counts[me] > 0 &&
         !(tuoguan_bar_ != nullptr && tuoguan_bar_->IsVisible()) && !own_pictures_.empty() &&
         D().may_discard && own_pictures_.size() % 3 == 2;
}

// Height of a resting tile's centre, used to tell resting tiles from raised or dragged ones. A
// picture 100 high gives 57 * Px(); an empty hand gives 0.
float CGameView::RestY() const {
  if (own_pictures_.empty()) return 0;
  return (own_pictures_[0]->ContentSize().height / 2 + 7) * Px();
}

// Where boxes overlap, the tile with the lower index is taken.
int CGameView::TileUnder(eng::Vec2 p) const {
  for (std::size_t i = 0; i < own_pictures_.size(); ++i)
    if (Contains(own_pictures_[i]->BoundingBox(), p)) return static_cast<int>(i);
  return -1;
}

bool CGameView::OnTouchBegan(eng::Touch* t) {
  if (!loaded_ || bg_ == nullptr) return true;
  // A drag starts only while no tile is raised, so a raised tile has to be played or lowered by
  // tapping.
  if (HandTouchAllowed() && s_.raised < 0) {
    s_.dragged = TileUnder(bg_->ConvertTouchToNodeSpace(t));
  }
  return true;
}

void CGameView::OnTouchMoved(eng::Touch* t) {
  if (bg_ == nullptr || !HandTouchAllowed() || s_.raised >= 0 || s_.dragged < 0) return;
  if (s_.dragged >= static_cast<int>(own_pictures_.size())) return;
  eng::Sprite* tile = own_pictures_[s_.dragged];
  const float y = bg_->ConvertTouchToNodeSpace(t).y;
  const float y0 = RestY(), h = tile->ContentSize().height * Px();
  // The tile follows the finger between its resting place and two tile heights above. Below that
  // range it is held at rest; beyond it the tile stays where it last was.
  if (y < y0)
    tile->SetPosition(tile->PositionX(), y0);
  else if (y <= y0 + 2 * h)
    tile->SetPosition(tile->PositionX(), y);
}

void CGameView::OnTouchEnded(eng::Touch* t) {
  if (bg_ == nullptr) return;
  // Holds the view alive to the end of the handler, as the actions called from here may lead to
  // its release.
  eng::Ref<eng::Node> keep(this);
  const eng::Vec2 p = bg_->ConvertTouchToNodeSpace(t);
  // The faces first: a tip for a seated user, else a shown tip goes away.
  bool tip = false;
  for (int v = 0; v < 4; ++v) {
    if (Contains(s_.face_rects[v], p) && GetUserInfo(static_cast<std::uint16_t>(v)) != nullptr) {
      DrawUserTip(v);
      tip = user_tip_ != nullptr && user_tip_->IsVisible();
      break;
    }
  }
  if (!tip && user_tip_ != nullptr && user_tip_->IsVisible()) user_tip_->SetVisible(false);

  // A visible panel takes the touch even when no bar is hit, so a near miss cannot reach the hand
  // beneath it.
  if (eng::Node* panel = bg_->GetChildByTag(kTagChiPanel); panel && panel->IsVisible()) {
    for (int i = 0; i < D().chi_count && i < 3; ++i) {
      if (Contains(s_.chi_rects[i], p)) {
        OnAction(D().chi_bits[i], D().current_tile);
        return;
      }
    }
    return;
  }
  // The replacement bar takes touches in the same way, and only its two tiles answer.
  if (eng::Node* bar = bg_->GetChildByTag(kTagKongBar); bar && bar->IsVisible()) {
    for (int k = 0; k < 2; ++k) {
      if (Contains(s_.back_rects[k], p)) {
        OnAction(ACTION_KONG_REPLACEMENT, D().back_tiles[k]);
        return;
      }
    }
    return;
  }
  if (!HandTouchAllowed()) return;
  const std::int16_t me = MeChair();
  const float y0 = RestY();
  if (s_.dragged >= 0 && s_.dragged < static_cast<int>(own_pictures_.size())) {
    eng::Sprite* tile = own_pictures_[s_.dragged];
    const float h = tile->ContentSize().height * Px();
    // Let go more than one tile height above rest, the tile is played: with h = 100 and y0 = 57
    // that means above 157. A shorter drag puts it back and goes on to the loop below, where it
    // counts as a tap if the finger is still on the tile.
    if (tile->PositionY() > y0 + h) {
      OnTuoGuanMahClick(D().hands[me][s_.dragged]);
      return;
    }
    tile->SetPosition(tile->PositionX(), y0);
    s_.dragged = -1;
  }
  for (std::size_t i = 0; i < own_pictures_.size(); ++i) {
    eng::Sprite* tile = own_pictures_[i];
    if (!Contains(tile->BoundingBox(), p)) continue;
    // Half a unit of tolerance covers rounding. The first tap raises a tile by 30 and lowers the
    // one raised before; a second tap on the raised tile plays it.
    if (tile->PositionY() <= y0 + 0.5f) {
      if (s_.raised >= 0 && s_.raised != static_cast<int>(i) &&
          s_.raised < static_cast<int>(own_pictures_.size()))
        own_pictures_[s_.raised]->SetPosition(own_pictures_[s_.raised]->PositionX(), y0);
      tile->SetPosition(tile->PositionX(), y0 + 30 * Px());
      s_.raised = static_cast<int>(i);
      s_.dragged = -1;
      return;
    }
    if (static_cast<int>(i) == s_.raised) {
      OnTuoGuanMahClick(D().hands[me][i]);
      return;
    }
    // A tile standing high without being the raised one is put back to rest, and the search goes
    // on.
    tile->SetPosition(tile->PositionX(), y0);
  }
}

// ==== round start and end ================================================================

void CGameView::menubtGameStart() {
  if (bt_start_) bt_start_->SetVisible(false);
  if (bt_task_ && bt_task_->IsVisible()) bt_task_->SetVisible(false);
  // The table is cleared before the ready message goes out, so nothing of the new round can be
  // wiped by it.
  ResetTable();
  SendUserReady(nullptr, 0);
  if (s_.task_shown) menubtShowJiangQuan();
}

void CGameView::ResetTable() {
  table_.Reset();
  if (tuoguan_bar_) tuoguan_bar_->SetVisible(false);
  s_.chi_panel_open = false;
  if (action_back_) action_back_->SetVisible(false);
  if (bg_ != nullptr) {
    // Removes every tag from kTagWall to kTagChiPanel, so those values must stay consecutive.
    // Containers with tags outside the range need a line of their own, like the two below.
    for (int tag = kTagWall; tag <= kTagChiPanel; ++tag) bg_->RemoveChildByTag(tag);
    bg_->RemoveChildByTag(kTagRoundScores);
    bg_->RemoveChildByTag(kTagKongBar);
  }
  RemoveChildByTag(kTagResult);
  RemoveDice();
  // The raised and dragged places are indices into this list and are therefore reset together with
  // it.
  own_pictures_.clear();
  s_.raised = s_.dragged = -1;
}

bool CGameView::OnSubGameStart(const void* data, std::uint16_t size) {
  APPLY_RECORD(table_.OnGameStart(data, size));
  away_log_.Clear();  // what was played for the player in the last round is old news now
  SetGameStatus(kStatusPlaying);
  if (bt_start_) bt_start_->SetVisible(false);
  // Both counters must start at 0, as DrawSezi uses them for the picture and the position of each
  // step.
  sezi_c1_ = sezi_c2_ = 0;
  Schedule(
      "DrawSezi", [this](float) { DrawSezi(); }, 0);
  return true;
}

void CGameView::DrawSezi() {
  if (bg_ == nullptr) return;
  RemoveDice();
  // Seeding with the time in seconds makes calls within one second draw the same numbers, so each
  // die moves along a line: with r % 80 = 20, d1 has x at 260, 280, 300 and so on.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const float px = Px();
  if (dice_texture_ok_) {
    int r = std::rand();
    if (eng::Sprite* d1 =
            eng::Sprite::Create("sz_ani.png", eng::Rect{{108.0f * sezi_c1_, 0}, {108, 130}})) {
      d1->SetScale(0.8f);
      d1->SetPosition((sezi_c1_ * (r % 80) + 260) * px, (500 - sezi_c1_ * (r % 40)) * px);
      bg_->AddChild(d1, 1, kTagDice);
    }
    r = std::rand();
    if (eng::Sprite* d2 =
            eng::Sprite::Create("sz_ani.png", eng::Rect{{108.0f * sezi_c2_, 0}, {108, 130}})) {
      d2->SetScale(0.8f);
      d2->SetPosition((sezi_c2_ * (r % 50) + 280) * px, (sezi_c2_ * (r % 40) + 160) * px);
      bg_->AddChild(d2, 1, kTagDice);
    }
  }
  ++sezi_c1_;
  ++sezi_c2_;
  // Counters 0 to 4 select five strips 108 wide in sz_ani.png. After the fifth step the rolling
  // stops, and the dice that were really thrown take their place.
  if (sezi_c1_ > 4 || sezi_c2_ > 4) {
    Unschedule("DrawSezi");
    sezi_c1_ = sezi_c2_ = 0;
    RemoveDice();
    // The two dice land on opposite sides of the centre, each 50 to 99 away on both axes. With sx
    // = 1 the first has x from 530 to 579 and the second from 381 to 430.
    const int sx = (std::rand() & 1) ? 1 : -1, sy = (std::rand() & 1) ? 1 : -1;
    for (int d = 0; d < 2; ++d) {
      const std::uint8_t v = D().dice[d];
      // A value outside 1 to 6 has no picture and would index outside the table.
      if (v < 1 || v > 6) continue;
      eng::Sprite* f = eng::Sprite::Create(kDicePictures[v - 1]);
      if (f == nullptr) continue;
      const int r = std::rand();
      const float sign = d == 0 ? 1.0f : -1.0f;
      f->SetScale(0.8f);
      f->SetPosition((480 + sign * sx * (r % 50 + 50)) * px,
                     (320 + sign * sy * (r % 50 + 50)) * px);
      bg_->AddChild(f, 1, kTagDice);
    }
  }
}

bool CGameView::OnSubBanker(const void* data, std::uint16_t size) {
  APPLY_RECORD(table_.OnBanker(data, size));
  DrawUserFace();
  return true;
}

bool CGameView::OnSubGameEnd(const void* data, std::uint16_t size) {
  tagEndInfo info;
  APPLY_RECORD(table_.OnGameEnd(data, size, info));
  if (tuoguan_bar_ && tuoguan_bar_->IsVisible()) tuoguan_bar_->SetVisible(false);
  SetGameStatus(kStatusFree);
  KillGameTimer(D().timer_type);
  HideClaimMenu();
  EndReplacementOffer();
  if (clock_bg_ && clock_bg_->IsVisible()) clock_bg_->SetVisible(false);
  DrawUserWinScore(info.scores);
  for (std::uint16_t c = 0; c < 4; ++c) {
    if (const tagUserData* u = GetUserData(c)) {
      // The name field is closed at its last byte, so a nickname that fills all 32 loses its final
      // one.
      std::memcpy(info.names[c], u->nickname, 32);
      info.names[c][31] = '\0';
    }
  }
  RemoveChildByTag(kTagResult);
  if (GameResultLayer* result = GameResultLayer::create(this)) {
    result->SetPosition(-s_.offset_x, -s_.offset_y);
    // The window is built now but stays hidden for three seconds, while the scores are seen on the
    // table. It must exist already, because OnSubShuffleReveal looks it up by tag to enter the
    // wall check.
    result->SetVisible(false);
    result->SetResultInfo(GetMeChairID(), info);
    result->SetWallCheck(table_.wall_check().outcome());
    AddChild(result, 1, kTagResult);
  }
  ScheduleOnce(
      "ShowGameResult", [this](float) { ShowGameResult(); }, 3.0f);
  return true;
}

void CGameView::ShowGameResult() {
  if (bt_start_ && !bt_start_->IsVisible()) bt_start_->SetVisible(true);
  // Looked up again by tag, as the window may have been removed by ResetTable during the delay.
  if (eng::Node* result = GetChildByTag(kTagResult)) result->SetVisible(true);
}

void CGameView::DrawUserWinScore(const std::int64_t* scores) {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagRoundScores, 3);
  const float px = Px();
  for (int chair = 0; chair < 4; ++chair) {
    const int seat = GetDirectionFromChair(static_cast<std::uint16_t>(chair));
    if (seat < 0) continue;
    char text[32];
    const std::int64_t v = scores[chair];
    // '.' is the atlas's minus sign and '/' its plus sign.
    if (v < 0) {
      // The sign is turned in unsigned arithmetic, because the smallest 64-bit value has no
      // positive counterpart. A score of -250 becomes ".250", while 0 takes the other branch and
      // reads "/0".
      std::snprintf(text, sizeof text, "%s%" PRIu64, ".",
                    static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v));
    } else {
      std::snprintf(text, sizeof text, "%s%" PRId64, "/", v);
    }
    auto* a = eng::CharAtlas::Create(text, "ScoreNum2.png", 17, 22, '.');
    if (a == nullptr) continue;
    const eng::Vec2 at[4] = {{480, 540}, {760, 320}, {480, 100}, {100, 320}};
    a->SetPosition(at[seat].x * px, at[seat].y * px);
    // Starts transparent, since the score fades in while rising by 50 and growing.
    a->SetOpacity(0);
    a->RunAction(eng::Spawn::Create({eng::MoveBy::Create(0.6f, {0, 50 * px}),
                                     eng::FadeIn::Create(0.6f), eng::ScaleBy::Create(0.6f, 1.5f)}));
    c->AddChild(a);
  }
}

// ==== trusteeship ========================================================================

void CGameView::AutoTrusteeship() {
  // A refused start changes nothing, so the bar appears only when table_ has really taken over.
  if (!table_.StartTrustee(GetGameStatus() == kStatusPlaying, GetMeChairID())) return;
  if (tuoguan_bar_) tuoguan_bar_->SetVisible(true);
  Flush();
}

void CGameView::menubtTrusteeship() {
  AutoTrusteeship();
  ShowBtMenu(false);
}

void CGameView::menubtActionCancelTuoGuan() {
  table_.StopTrustee(GetMeChairID());
  if (tuoguan_bar_) tuoguan_bar_->SetVisible(false);
  // Sent with auto_play_ unset, so stopping does not itself enter the away log. The list then
  // shows what was played meanwhile and empties the log.
  Flush();
  ShowAwayList();
}
