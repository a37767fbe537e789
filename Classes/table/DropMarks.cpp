/*
 * Keeps a countdown per chair and draws a mark over the face of a player whose link is down.
 * OnSeatLink reads a message and either clears the chair or stores its seconds and calls Draw; a
 * timer then runs Tick once a second to lower the counts and rewrite the labels. seconds_ is the
 * state that decides whether a chair is marked: -1 is unmarked, 0 is marked with the time used up.
 */
#include "Classes/table/DropMarks.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "Classes/room/GameFrame.h"
#include "Classes/shell/CGlobalScreen.h"
#include "engine/core/Layer.h"
#include "engine/nodes/Label.h"
#include "engine/services/Log.h"
#include "protocol/GameExtensions.h"

namespace {

constexpr float kMarkWidth = 72, kMarkHeight = 46;
constexpr int kTagText = 1;

float Px() {
  const float p = CGlobalScreen::getProportionX(0);
  return p > 0 ? p : 1.0f;
}

}  // namespace

DropMarks* DropMarks::create(const CGameFrame* frame,
                             const std::array<eng::Vec2, 4>& face_centres) {
  auto* m = eng::MakeAutoreleased<DropMarks>();
  return m->init(frame, face_centres) ? m : nullptr;
}

bool DropMarks::init(const CGameFrame* frame, const std::array<eng::Vec2, 4>& face_centres) {
  frame_ = frame;
  centres_ = face_centres;
  Schedule(
      "countdown", [this](float) { Tick(); }, 1.0f);
  return true;
}

bool DropMarks::OnSeatLink(std::span<const std::uint8_t> bytes) {
  mjext::SeatLink link;
  if (!link.Read(bytes)) {
    ENG_LOGE("Classes/table/DropMarks: seat link of %zu bytes refused", bytes.size());
    return false;
  }
  if (frame_ != nullptr && link.chair == frame_->GetMeChairID()) return true;
  if (link.state == mjext::SeatLink::kBack) {
    Clear(link.chair);
    return true;
  }
  // The cap keeps the unsigned count within int; a huge value turned negative would read as
  // unmarked.
  seconds_[link.chair] = static_cast<int>(
      std::min<std::uint32_t>(link.seconds_kept, std::numeric_limits<int>::max() / 2));
  Draw(link.chair);
  return true;
}

void DropMarks::Clear(std::uint16_t chair) {
  if (chair >= 4) return;
  seconds_[chair] = -1;
  if (marks_[chair] != nullptr) {
    marks_[chair]->RemoveFromParent();
    marks_[chair] = nullptr;
  }
}

// Empty at 0 as well as without a mark, so a mark whose time is up shows the word alone.
std::string DropMarks::Countdown(std::uint16_t chair) const {
  if (!Marked(chair) || seconds_[chair] == 0) return "";
  char text[24];
  std::snprintf(text, sizeof text, "%d秒", seconds_[chair]);
  return text;
}

std::string DropMarks::Text(std::uint16_t chair) const {
  if (!Marked(chair)) return "";
  const std::string left = Countdown(chair);
  return left.empty() ? std::string(kWord) : std::string(kWord) + " " + left;
}

void DropMarks::Tick() {
  for (std::uint16_t c = 0; c < 4; ++c) {
    // Skips unmarked chairs (-1) and stops at 0, so a count that runs out leaves the mark standing
    // until Clear.
    if (seconds_[c] <= 0) continue;
    --seconds_[c];
    if (auto* l = marks_[c] != nullptr
                      ? dynamic_cast<eng::Label*>(marks_[c]->GetChildByTag(kTagText))
                      : nullptr)
      l->SetString(Countdown(c));
  }
}

// Replaces an earlier mark, so a repeated message for a chair does not stack nodes.
void DropMarks::Draw(std::uint16_t chair) {
  if (marks_[chair] != nullptr) {
    marks_[chair]->RemoveFromParent();
    marks_[chair] = nullptr;
  }
  // Without the own chair there is no face to put it on (the count still runs).
  const std::uint16_t me = frame_ != nullptr ? frame_->GetMeChairID() : 0xFFFF;
  if (me > 3) return;
  // Turns a chair into a view position with the own chair at 2: for me = 1, chair 2 gives 7 % 4 =
  // 3 and chair 0 gives 5 % 4 = 1. The 6 keeps the sum positive.
  const int view = (chair - me + 6) % 4;
  const float px = Px();
  eng::LayerColor* mark = eng::LayerColor::Create({150, 20, 20, 230}, kMarkWidth, kMarkHeight);
  // Only the centre is scaled, the mark keeps its size: a centre x of 100 at px = 2 puts the left
  // edge at 200 - 36 = 164.
  mark->SetPosition(centres_[view].x * px - kMarkWidth / 2,
                    centres_[view].y * px - kMarkHeight / 2);
  eng::LayerColor* rim = eng::LayerColor::Create({255, 220, 120, 255}, kMarkWidth, 2);
  mark->AddChild(rim);
  if (auto* w = eng::Label::Create(kWord, "simhei", 18)) {
    w->SetColor({255, 255, 255});
    w->SetPosition(kMarkWidth / 2, kMarkHeight - 13);
    mark->AddChild(w, 1);
  }
  if (auto* l = eng::Label::Create(Countdown(chair), "simhei", 15)) {
    l->SetColor({255, 226, 150});
    l->SetPosition(kMarkWidth / 2, 12);
    // Tick finds the label again by this tag, so the tag and the label's place directly under the
    // mark belong together.
    mark->AddChild(l, 1, kTagText);
  }
  AddChild(mark);
  marks_[chair] = mark;
}
