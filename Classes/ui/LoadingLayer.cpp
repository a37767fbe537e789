/*
 * Builds the waiting picture from sprites once and then keeps it moving from a repeating timer.
 * create runs init, which loads the pictures, stores pointers to the ones that move and schedules
 * Tick. Tick advances two counters, front_ for the card on show and dots_ for the visible dots,
 * and starts new actions on the stored sprites. Those pointers hold no reference of their own: the
 * sprites live as descendants of the layer.
 */
#include "Classes/ui/LoadingLayer.h"

#include <cstdio>

#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"

namespace {
constexpr const char* kTickKey = "loading_tick";
}

LoadingLayer* LoadingLayer::create() {
  auto* layer = eng::MakeAutoreleased<LoadingLayer>();
  return layer->init() ? layer : nullptr;
}

bool LoadingLayer::init() {
  const eng::Size win = eng::Director::Shared().WinSize();
  const float w = win.width, h = win.height;

  eng::Sprite* bg = eng::Sprite::Create("loadbg.png");
  if (!bg) return false;
  bg->SetPosition(w / 2, h / 2);
  AddChild(bg);
  const eng::Size bs = bg->ContentSize();
  for (int i = 0; i < 5; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "load_card_%d.png", i + 1);
    eng::Sprite* card = eng::Sprite::Create(name);
    if (!card) return false;
    const float x = i == 0 ? bs.width / 2 : bs.width / 2 - 1.5f * card->ContentSize().width;
    card->SetPosition(x, bs.height / 2 + 10);
    // Only the front card shows; each tick brings the next one in.
    card->SetVisible(i == 0);
    bg->AddChild(card);
    cards_[i] = card;
  }

  middle_ = eng::Sprite::Create("loadMidbg.png");
  if (!middle_) return false;
  middle_->SetPosition(w / 2, h / 2);
  AddChild(middle_, 0, kMiddleTag);

  eng::Sprite* top = eng::Sprite::Create("loadtop.png");
  eng::Sprite* pulse = eng::Sprite::Create("loadtop.png");
  if (!top || !pulse) return false;
  top->SetPosition(w / 2, h / 2);
  AddChild(top);
  pulse->SetPosition(w / 2, h / 2);
  AddChild(pulse);
  pulse->RunAction(eng::RepeatForever::Create(eng::Sequence::Create({
      eng::Spawn::Create({eng::EaseSineInOut(eng::ScaleTo::Create(2.0f, 1.5f)),
                          eng::EaseSineInOut(eng::FadeOut::Create(2.0f))}),
      eng::CallFunc::Create([](eng::Node* n) {
        // Puts the sprite back to full size and opacity for the next round; without this the
        // second round would start at scale 1.5 and fully faded, with nothing left to animate.
        n->SetScale(1.0f);
        n->SetOpacity(255);
      }),
  })));

  const eng::Size ts = top->ContentSize();
  part1_ = eng::Sprite::Create("loading_part1.png");
  eng::Sprite* part2 = eng::Sprite::Create("loading_part2.png");
  if (!part1_ || !part2) return false;
  part1_->SetAnchorPoint({0, 0});
  part1_->SetPosition(ts.width - 40, 35);
  top->AddChild(part1_);
  part2->SetAnchorPoint({1, 1});
  part2->SetPosition(40, ts.height * 0.25f + 15);
  top->AddChild(part2);

  for (int i = 0; i < 8; ++i) {
    char name[32];
    if (i < 5) {
      std::snprintf(name, sizeof name, "loadfont%d.png", i + 1);
    } else {
      std::snprintf(name, sizeof name, "loadpoint.png");
    }
    eng::Sprite* s = eng::Sprite::Create(name);
    if (!s) return false;
    if (i < 5) {
      s->SetPosition(w / 2 - 60 + 30 * i, h / 2 - 90);
    } else {
      // Continues the row of letters, which ends at w / 2 + 60: i = 5, 6, 7 give w / 2 + 78, + 96
      // and + 114.
      s->SetPosition(w / 2 + 60 + 18 * i - 72, h / 2 - 100);
      s->SetVisible(false);
    }
    AddChild(s);
    letters_[i] = s;
  }

  eng::Sprite* bar = eng::Sprite::Create("loadingbar.png");
  if (!bar) return false;
  bar->SetPosition(w / 2, h / 2 - 120);
  AddChild(bar);

  // Scheduled last, so Tick can count on the sprite pointers being set.
  Schedule(
      kTickKey, [this](float) { Tick(); }, 4.8f, eng::kRepeatForever, 0.5f);
  return true;
}

void LoadingLayer::Tick() {
  dots_ = dots_ % 3 + 1;
  for (int i = 0; i < 8; ++i) {
    eng::Sprite* s = letters_[i];
    // dots_ runs 1, 2, 3, 1 and so on; sprite 5 needs at least 1, sprite 6 at least 2 and sprite 7
    // needs 3.
    if (i >= 5) s->SetVisible(dots_ >= i - 4);
    // The delay grows by 0.15 s per sprite, so the hop runs along the row as a wave. The two moves
    // cancel out, and the last sprite lands after 1.65 s, well before the next timed tick.
    s->RunAction(eng::Sequence::Create({eng::DelayTime::Create(0.15f * i),
                                        eng::MoveBy::Create(0.3f, {0, 10}),
                                        eng::MoveBy::Create(0.3f, {0, -10})}));
  }

  eng::Sprite* front = cards_[front_];
  const int next_index = (front_ + 1) % 5;
  eng::Sprite* next = cards_[next_index];
  // The resting place is read from the front card, so its previous 0.5 s slide must be over; a
  // Tick called during that slide would shift the place where the cards stop.
  const eng::Vec2 at = front->Position();
  next->SetPosition(at.x - 100, at.y);
  next->SetVisible(true);
  front->RunAction(eng::EaseSineInOut(eng::MoveBy::Create(0.5f, {100, 0})));
  next->RunAction(eng::EaseSineInOut(eng::MoveTo::Create(0.5f, at)));
  front_ = next_index;

  part1_->RunAction(eng::Sequence::Create({eng::EaseSineInOut(eng::RotateTo::Create(1.8f, 10)),
                                           eng::EaseSineIn(eng::RotateTo::Create(1.8f, -10))}));
}

void LoadingLayer::OnExit() {
  Unschedule(kTickKey);
  eng::Layer::OnExit();
}
