// The table view's part for a player away or unable to watch: the reconnect banner, the drop
// marks on the faces, the list of what was played for the player, the high-contrast tile
// set and the announcer.
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/shell/CGlobalSettings.h"
#include "Classes/table/AwayList.h"
#include "Classes/table/CGameView.h"
#include "Classes/table/DropMarks.h"
#include "Classes/table/GameViewParts.h"
#include "Classes/table/ReconnectBanner.h"
#include "engine/director/Director.h"
#include "engine/services/Settings.h"

using namespace gameview;

// The tile set is applied before the background is looked at, so the stored setting takes effect
// even when there is no bg_. The marks need the middle of each face, taken from s_.face_rects,
// which must therefore be filled before this runs: a face at (10, 20) sized 100 by 80 gives (60,
// 60).
void CGameView::LoadAway() {
  SetHighContrastTiles(eng::Settings::Shared().GetBool(kSettingHighContrast));
  if (bg_ == nullptr) return;
  std::array<eng::Vec2, 4> centres{};
  for (int v = 0; v < 4; ++v) {
    const eng::Rect& r = s_.face_rects[v];
    centres[v] = {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
  }
  if ((drop_marks_ = DropMarks::create(this, centres)) != nullptr) bg_->AddChild(drop_marks_, 4);
  if ((banner_ = ReconnectBanner::create(this)) != nullptr) bg_->AddChild(banner_, 20);
  Schedule("announcer", [this](float dt) { announcer_.Tick(dt); });
}

// Without drop marks there is nothing to update, so the record is accepted unread. Null data is
// passed on with length 0 whatever size says.
bool CGameView::OnSubSeatLink(const void* data, std::uint16_t size) {
  if (drop_marks_ == nullptr) return true;
  if (!drop_marks_->OnSeatLink({static_cast<const std::uint8_t*>(data), data ? size : 0u})) {
    VIEW_RECORD_ERROR();
    return false;
  }
  return true;
}

bool CGameView::OnSubAwaySummary(const void* data, std::uint16_t size) {
  if (!away_log_.NoteSummary({static_cast<const std::uint8_t*>(data), data ? size : 0u})) {
    VIEW_RECORD_ERROR();
    return false;
  }
  ShowAwayList();
  return true;
}

// The log is cleared even when no list could be created, so the same entries do not come up again
// at the next call. Removing the old list by its tag first keeps a single one on the view.
void CGameView::ShowAwayList() {
  if (away_log_.Empty()) return;
  RemoveChildByTag(AwayList::kTag);
  if (AwayList* list = AwayList::create(away_log_)) {
    list->SetPosition(-s_.offset_x, -s_.offset_y);
    AddChild(list, 2, AwayList::kTag);
  }
  away_log_.Clear();
}

// Switching the announcer on needs no step here, because AnnouncerOn reads the setting afresh at
// each call; switching it off has to cut speech that is already running.
void CGameView::AwaySwitchChanged(const char* key, bool on) {
  const std::string k = key != nullptr ? key : "";
  if (k == kSettingHighContrast) {
    SetHighContrastTiles(on);
    RedrawFaces();
  } else if (k == kSettingAnnouncer && !on) {
    announcer_.Stop();
  }
}

// The own hand is drawn only for a seated player, while the other groups are redrawn in any case.
void CGameView::RedrawFaces() {
  if (bg_ == nullptr) return;
  if (MeChair() >= 0) DrawHandMah();
  DrawComboMahs();
  DrawPlayedMahs();
  DrawMingMahs();
}

bool CGameView::AnnouncerOn() const {
  return eng::Settings::Shared().GetBool(kSettingAnnouncer);
}

// The number is the same text PlayVoice takes, so "40" becomes voice 40 here. A seat without a
// word leaves just the voice.
void CGameView::AnnounceClaim(std::uint16_t chair, const char* number) {
  const tagUserData* u = GetUserData(chair);
  if (u == nullptr) return;
  std::vector<std::string> say;
  if (const char* seat = Announcer::SeatWord(GetDirectionFromChair(chair))) say.push_back(seat);
  say.push_back(Announcer::Voice(u->gender, std::atoi(number)));
  announcer_.Say(say);
}

// The argument is the hand count before the change. A hand of 13 (13 % 3 is 1) growing to 14 is a
// draw; a deal from 0 to 13 fails both tests and stays silent.
void CGameView::AnnounceDraw(int before) {
  const std::int16_t me = MeChair();
  if (me < 0 || !AnnouncerOn()) return;
  const int now = D().hand_counts[me];
  // One more tile on a hand waiting for its turn: the last one is the tile drawn.
  if (before % 3 != 1 || now != before + 1) return;
  const int voice = TileVoiceNumber(D().hands[me][now - 1]);
  const tagUserData* u = GetUserData(static_cast<std::uint16_t>(me));
  if (voice == 0 || u == nullptr) return;
  announcer_.Say({Announcer::kDrew, Announcer::Voice(u->gender, voice)});
}

void CGameView::ReadHandAloud() {
  const std::int16_t me = MeChair();
  if (me < 0) return;
  const tagUserData* u = GetUserData(static_cast<std::uint16_t>(me));
  const std::uint8_t gender = u != nullptr ? u->gender : 0;
  std::vector<std::string> say{Announcer::kHand};
  // The loop stops at kMaxHandTiles even if the count is larger, and tiles without a voice number
  // are passed over.
  for (int i = 0; i < D().hand_counts[me] && i < kMaxHandTiles; ++i)
    if (const int voice = TileVoiceNumber(D().hands[me][i]); voice != 0)
      say.push_back(Announcer::Voice(gender, voice));
  announcer_.Stop();
  announcer_.Say(say);
}
