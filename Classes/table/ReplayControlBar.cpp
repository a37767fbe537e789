/*
 * Lays out a centred strip of buttons and a status label at the top of the window and turns taps
 * into on_press calls. init stores one rectangle per button, and the drawing, the hit test and
 * ButtonRect all use these same rectangles. The bar holds no playback state: its owner reacts to
 * the press and calls Show with the new state.
 */
#include "Classes/table/ReplayControlBar.h"

#include <cstdio>

#include "engine/core/Touch.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"

namespace {

constexpr float kBarHeight = 44;
constexpr float kButtonWidth = 92;
constexpr float kGap = 8;
constexpr float kStatusWidth = 150;
constexpr eng::Color4 kStrip{0, 0, 0, 110};
constexpr eng::Color4 kButton{60, 90, 70, 230};
constexpr eng::Color3 kText{255, 240, 200};

// In the order of the Button enum, which also indexes labels_ and rects_; a new button needs its
// text at the same place.
const char* const kInitialTexts[ReplayControlBar::kButtonCount] = {"上一步", "播放", "下一步", "x1",
                                                                   "退出"};

}  // namespace

ReplayControlBar* ReplayControlBar::create(std::function<void(Button)> on_press) {
  auto* b = eng::MakeAutoreleased<ReplayControlBar>();
  return b->init(std::move(on_press)) ? b : nullptr;
}

bool ReplayControlBar::init(std::function<void(Button)> on_press) {
  on_press_ = std::move(on_press);
  const eng::Size win = eng::Director::Shared().WinSize();
  // Five buttons, six gaps and the status field: 460 + 48 + 150 = 658.
  const float width = static_cast<float>(kButtonCount) * kButtonWidth +
                      static_cast<float>(kButtonCount + 1) * kGap + kStatusWidth;
  const float x0 = (win.width - width) / 2;
  const float y0 = win.height - kBarHeight - 4;
  auto* strip = eng::LayerColor::Create(kStrip, width, kBarHeight);
  if (strip == nullptr) return false;
  strip->SetPosition(x0, y0);
  AddChild(strip, 0);
  for (int i = 0; i < kButtonCount; ++i) {
    // Buttons start 100 apart, so the third begins at x0 + 208 and the last ends at x0 + 500.
    const float x = x0 + kGap + i * (kButtonWidth + kGap);
    rects_[i] = eng::Rect{x, y0 + 5, kButtonWidth, kBarHeight - 10};
    auto* back = eng::LayerColor::Create(kButton, kButtonWidth, kBarHeight - 10);
    if (back == nullptr) return false;
    back->SetPosition(rects_[i].origin);
    AddChild(back, 1);
    labels_[i] = eng::Label::Create(kInitialTexts[i], "simhei", 20);
    if (labels_[i] == nullptr) return false;
    labels_[i]->SetColor(kText);
    labels_[i]->SetPosition(rects_[i].MidX(), rects_[i].MidY());
    AddChild(labels_[i], 2);
  }
  status_ = eng::Label::Create("0/0", "simhei", 20);
  if (status_ == nullptr) return false;
  status_->SetColor(kText);
  // The label is placed by its centre, here x0 + 575, which leaves 75 to the last button.
  status_->SetPosition(x0 + width - kStatusWidth / 2 - kGap, y0 + kBarHeight / 2);
  AddChild(status_, 2);
  return true;
}

void ReplayControlBar::OnEnter() {
  eng::Layer::OnEnter();
  SetTouchPriority(kTouchPriority);
  SetTouchSwallow(true);
  SetTouchEnabled(true);
}

void ReplayControlBar::OnExit() {
  SetTouchEnabled(false);
  eng::Layer::OnExit();
}

void ReplayControlBar::Show(std::size_t step, std::size_t count, bool playing, int speed,
                            const std::string& note) {
  char text[96];
  // The space belongs to the note, so without one the text is just "12/80".
  std::snprintf(text, sizeof text, "%zu/%zu%s%s", step, count, note.empty() ? "" : " ",
                note.c_str());
  if (status_ != nullptr) status_->SetString(text);
  // The button names what a press will do, not the present state: it reads 暂停 while playing.
  if (labels_[kPlay] != nullptr) labels_[kPlay]->SetString(playing ? "暂停" : "播放");
  std::snprintf(text, sizeof text, "x%d", speed);
  if (labels_[kSpeed] != nullptr) labels_[kSpeed]->SetString(text);
}

eng::Rect ReplayControlBar::ButtonRect(Button b) const {
  return b >= 0 && b < kButtonCount ? rects_[b] : eng::Rect{};
}

std::string ReplayControlBar::ButtonText(Button b) const {
  return b >= 0 && b < kButtonCount && labels_[b] != nullptr ? labels_[b]->String() : "";
}

std::string ReplayControlBar::StatusText() const {
  return status_ != nullptr ? status_->String() : "";
}

// The gaps between the buttons and the rest of the screen give -1.
int ReplayControlBar::ButtonAt(eng::Vec2 p) const {
  for (int i = 0; i < kButtonCount; ++i)
    if (rects_[i].Contains(p)) return i;
  return -1;
}

bool ReplayControlBar::OnTouchBegan(eng::Touch* t) {
  // Every touch is ours: the table under the bar only shows.
  pressed_ = ButtonAt(ConvertTouchToNodeSpace(t));
  return true;
}

void ReplayControlBar::OnTouchEnded(eng::Touch* t) {
  const int at = ButtonAt(ConvertTouchToNodeSpace(t));
  const int pressed = pressed_;
  // Cleared before the callback runs, so the bar is already at rest if the callback changes the
  // scene.
  pressed_ = -1;
  // A press counts only when the finger goes down and up on the same button; sliding off cancels
  // it. The test for at >= 0 is needed because two misses are equal too.
  if (at >= 0 && at == pressed && on_press_) on_press_(static_cast<Button>(at));
}
