/*
 * Builds the band once, hidden, and from then on lets the per-frame Update decide what is seen.
 * Update takes the room from the frame and hands it to Refresh, which shows or hides the band and
 * rewrites the detail line. Nothing about the connection is stored here, so a room that is
 * replaced or gone is noticed on the next frame.
 */
#include "Classes/table/ReconnectBanner.h"

#include <algorithm>
#include <cstdio>

#include "Classes/room/GameFrame.h"
#include "Classes/room/RoomSession.h"
#include "Classes/shell/CGlobalScreen.h"
#include "engine/core/Layer.h"
#include "engine/nodes/Label.h"

namespace {

constexpr float kWidth = 960, kHeight = 84;

}  // namespace

ReconnectBanner* ReconnectBanner::create(const CGameFrame* frame) {
  auto* b = eng::MakeAutoreleased<ReconnectBanner>();
  return b->init(frame) ? b : nullptr;
}

std::string ReconnectBanner::DetailText(int attempts, float seconds) {
  char text[64];
  // The fraction of a second is cut off, not rounded: attempts 0 and 5.9 seconds read as attempt 1
  // and 5 seconds.
  std::snprintf(text, sizeof text, "第 %d 次尝试，已等待 %d 秒", std::max(attempts, 1),
                static_cast<int>(std::max(seconds, 0.0f)));
  return text;
}

bool ReconnectBanner::init(const CGameFrame* frame) {
  frame_ = frame;
  // A proportion of zero or less falls back to 1, or the band would land on the bottom edge.
  const float p = CGlobalScreen::getProportionX(0) > 0 ? CGlobalScreen::getProportionX(0) : 1.0f;
  // Across the middle of the table, between the side seats' faces and the own hand.
  SetPosition(0, 240 * p);
  eng::LayerColor* band = eng::LayerColor::Create({120, 20, 20, 225}, kWidth, kHeight);
  AddChild(band, 0);
  eng::LayerColor* edge = eng::LayerColor::Create({255, 210, 120, 255}, kWidth, 2);
  AddChild(edge, 1);
  eng::LayerColor* edge_top = eng::LayerColor::Create({255, 210, 120, 255}, kWidth, 2);
  edge_top->SetPosition(0, kHeight - 2);
  AddChild(edge_top, 1);
  if (auto* title = eng::Label::Create(kTitle, "simhei", 30)) {
    title->SetColor({255, 255, 255});
    title->SetPosition(kWidth / 2, kHeight - 28);
    AddChild(title, 2);
  }
  detail_ = eng::Label::Create(DetailText(1, 0), "simhei", 20);
  if (detail_ != nullptr) {
    detail_->SetColor({255, 226, 150});
    detail_->SetPosition(kWidth / 2, 20);
    AddChild(detail_, 2);
  }
  SetVisible(false);
  // Update has to go on running while the banner is hidden, since it is what shows it again.
  ScheduleUpdate();
  return true;
}

std::string ReconnectBanner::Detail() const {
  return detail_ != nullptr ? detail_->String() : std::string();
}

void ReconnectBanner::Refresh(const CRoomSession* room) {
  const bool down = room != nullptr && room->IsLinkDown();
  SetVisible(down);
  // The text is left alone while the link is up, so Detail() then still gives the last text set.
  if (down && detail_ != nullptr)
    detail_->SetString(DetailText(room->GetAttemptsSinceLoss(), room->GetLinkDownSeconds()));
}

void ReconnectBanner::Update(float) {
  Refresh(frame_ != nullptr ? frame_->GetRoom() : nullptr);
}
