// Touch priorities and swallowing, menus, the back key, the system message box,
// and removal from inside input callbacks.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/testing/Harness.h"
#include "engine/testing/TestPictures.h"

namespace {

// A full-window handler that records what it gets.
struct Recorder {
  std::vector<std::string>* log;
  std::string name;
  bool claim;
};

// Adds a handler covering 960x640 that logs each touch event under its name. The callbacks copy
// the name and the claim flag but only the pointer to the log, so the vector has to outlive the
// touches. What began returns decides whether the later events of that touch arrive.
eng::Node* MakeHandler(eng::Node* parent, std::vector<std::string>* log, std::string name,
                       int priority, bool swallow, bool claim) {
  eng::Node* n = eng::Node::Create();
  n->SetContentSize({960, 640});
  n->SetTouchCallbacks({
      .began =
          [=](eng::Touch*) {
            // Logged before answering, so handlers that decline still show their place in the
            // order.
            log->push_back(name + ":began");
            return claim;
          },
      .moved = [=](eng::Touch*) { log->push_back(name + ":moved"); },
      .ended = [=](eng::Touch*) { log->push_back(name + ":ended"); },
      .cancelled = [=](eng::Touch*) { log->push_back(name + ":cancelled"); },
  });
  n->SetTouchPriority(priority);
  n->SetTouchSwallow(swallow);
  n->SetTouchEnabled(true);
  parent->AddChild(n);
  return n;
}

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = h_.TempDir();
    ASSERT_TRUE(eng::testing::WritePng(dir_ + "/btn.png", 100, 40, {200, 50, 50, 255}));
    eng::Assets::SetDirectory(dir_);
    scene_ = eng::Scene::Create();
    h_.Run(scene_);
  }
  // Wraps each button in a Menu of its own and returns the item, so a test can change its state
  // later. The button is centred on the given point.
  eng::MenuItem* AddButton(eng::Node* parent, eng::Vec2 at, std::function<void(eng::Node*)> cb) {
    eng::Menu* menu = eng::Menu::Create();
    eng::MenuItem* item = eng::MenuItemImage::Create("btn.png", "btn.png", std::move(cb));
    item->SetPosition(at);
    menu->AddChild(item);
    parent->AddChild(menu);
    return item;
  }
  eng::testing::Harness h_;
  std::string dir_;
  eng::Scene* scene_ = nullptr;
};

// Lower numbers are served first, and within one priority the latest added: -5, then the two at 0
// newest first, then 10.
TEST_F(Input, PriorityThenMostRecentFirstAndSwallowing) {
  std::vector<std::string> log;
  MakeHandler(scene_, &log, "p0-old", 0, false, false);
  MakeHandler(scene_, &log, "p0-new", 0, false, false);
  MakeHandler(scene_, &log, "p-5", -5, false, false);
  MakeHandler(scene_, &log, "p10", 10, false, false);
  // Nobody claims or swallows this tap, so all four see it begin and none sees it end.
  h_.Tap({10, 10});
  EXPECT_EQ(log,
            (std::vector<std::string>{"p-5:began", "p0-new:began", "p0-old:began", "p10:began"}));

  log.clear();
  MakeHandler(scene_, &log, "swallower", 0, true, true);
  // Two steps make two moves. "p-5" is served ahead of the swallower and still sees the start; the
  // older handlers at 0 and the one at 10 see nothing.
  h_.Drag({10, 10}, {20, 20}, 2);
  // It claims first among priority 0 and hides the touch from the rest.
  EXPECT_EQ(log, (std::vector<std::string>{"p-5:began", "swallower:began", "swallower:moved",
                                           "swallower:moved", "swallower:ended"}));
}

// Claiming alone does not hide a touch: "second" is still offered it after "watcher" has claimed
// it. "declines" drops out after its began.
TEST_F(Input, OnlyClaimersGetMovesAndEndsAndNonSwallowingClaimersShare) {
  std::vector<std::string> log;
  MakeHandler(scene_, &log, "watcher", 0, false, true);
  MakeHandler(scene_, &log, "declines", 1, false, false);
  MakeHandler(scene_, &log, "second", 2, false, true);
  h_.TouchDown({5, 5});
  h_.TouchMove({6, 6});
  // A cancelled touch reports cancelled to its claimers and never ended.
  h_.TouchCancel();
  EXPECT_EQ(log, (std::vector<std::string>{"watcher:began", "declines:began", "second:began",
                                           "watcher:moved", "second:moved", "watcher:cancelled",
                                           "second:cancelled"}));
}

// Each attempt that must not count leaves clicks at 1. The last tap brings it to 2, which shows
// that hiding and disabling leave no lasting effect.
TEST_F(Input, MenuActivatesOnlyAnEnabledVisibleItemUnderTheFingerAtTheEnd) {
  int clicks = 0;
  eng::Layer* holder = eng::Layer::Create();
  scene_->AddChild(holder);
  eng::MenuItem* item = AddButton(holder, {200, 200}, [&](eng::Node*) { ++clicks; });
  h_.Tap({200, 200});
  EXPECT_EQ(clicks, 1);
  // The button spans x 150..250 and y 180..220, so the finger lifts well outside it.
  h_.Drag({200, 200}, {600, 500}, 3);  // released elsewhere
  EXPECT_EQ(clicks, 1);
  h_.Drag({600, 500}, {200, 200}, 3);  // began elsewhere: the menu never claimed it
  EXPECT_EQ(clicks, 1);
  holder->SetVisible(false);  // an invisible ancestor
  h_.Tap({200, 200});
  EXPECT_EQ(clicks, 1);
  holder->SetVisible(true);
  item->SetEnabled(false);
  h_.Tap({200, 200});
  EXPECT_EQ(clicks, 1);
  item->SetEnabled(true);
  h_.Tap({200, 200});
  EXPECT_EQ(clicks, 2);
}

TEST_F(Input, MenuComesBeforeDefaultHandlersAndAPopupSwallowsItsSceneBelow) {
  std::vector<std::string> log;
  int scene_clicks = 0;
  MakeHandler(scene_, &log, "scene", 0, false, true);
  AddButton(scene_, {200, 200}, [&](eng::Node*) { ++scene_clicks; });
  h_.Tap({200, 200});
  EXPECT_EQ(scene_clicks, 1);
  EXPECT_TRUE(log.empty());  // the menu swallowed it

  // A popup at -130 that takes every touch, forwarding to its own menu.
  eng::LayerColor* popup = eng::LayerColor::Create({0, 0, 0, 100});
  int popup_clicks = 0;
  eng::Menu* own = eng::Menu::Create();
  eng::MenuItem* ok =
      eng::MenuItemImage::Create("btn.png", "", [&](eng::Node*) { ++popup_clicks; });
  ok->SetPosition(600, 300);
  own->AddChild(ok);
  popup->AddChild(own);
  // Lower than the menus' -128, so the popup is asked before the scene's menu and also before its
  // own.
  popup->SetTouchPriority(-130);
  popup->SetTouchSwallow(true);
  std::vector<bool> forwarded;
  // The popup swallows the touch before its own menu could get it, so it has to pass it on by
  // hand. It claims even where the menu finds no item, as at (200, 200), and the menu then gets an
  // end for a touch it did not claim.
  popup->SetTouchCallbacks({.began =
                                [own](eng::Touch* t) {
                                  own->OnTouchBegan(t);
                                  return true;
                                },
                            .ended = [own](eng::Touch* t) { own->OnTouchEnded(t); }});
  popup->SetTouchEnabled(true);
  scene_->AddChild(popup);
  // Right over the scene's button, which must not hear of it.
  h_.Tap({200, 200});
  EXPECT_EQ(scene_clicks, 1);
  h_.Tap({600, 300});
  EXPECT_EQ(popup_clicks, 1);
}

TEST_F(Input, AChildRegisteredAfterItsParentAtEqualPriorityIsServedFirst) {
  // A message box claims every touch at -128; its own menu, also at -128, enters
  // after it and so comes first.
  std::vector<std::string> log;
  eng::Layer* box = eng::Layer::Create();
  int clicks = 0;
  AddButton(box, {480, 200}, [&](eng::Node*) { ++clicks; });
  // Logs only touches that get past the box's own menu, so an empty log after the first tap means
  // the menu took it.
  box->SetTouchCallbacks({.began = [&](eng::Touch*) {
    log.push_back("box");
    return true;
  }});
  box->SetTouchPriority(eng::kMenuTouchPriority);
  box->SetTouchSwallow(true);
  box->SetTouchEnabled(true);
  MakeHandler(scene_, &log, "scene", 0, false, true);
  // Adding the box to the running scene registers it first and its menu after it; the later one is
  // served first.
  scene_->AddChild(box);
  h_.Step();
  h_.Tap({480, 200});
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(log.empty());
  // Away from the button the menu declines, so the box claims the touch and hides it from the
  // scene's handler.
  h_.Tap({100, 600});
  EXPECT_EQ(log, (std::vector<std::string>{"box"}));  // and nothing below it
}

TEST_F(Input, PopupRemovingItselfInsideItsOwnButtonCallback) {
  eng::Layer* popup = eng::Layer::Create();
  bool closed = false;
  eng::MenuItem* close = AddButton(popup, {300, 300}, [&, popup](eng::Node* sender) {
    // This removes the tree holding the menu whose callback is still running, so the engine has to
    // keep the sender alive until the callback returns.
    popup->RemoveFromParent();
    sender->SetVisible(false);  // still valid until the callback returns (ASan checks)
    closed = true;
  });
  (void)close;
  scene_->AddChild(popup);
  h_.Step();
  ASSERT_EQ(scene_->ChildCount(), 1u);
  h_.Tap({300, 300});
  EXPECT_TRUE(closed);
  EXPECT_EQ(scene_->ChildCount(), 0u);
  h_.Tap({300, 300});  // nothing left to hit
}

// The handler under the hidden parent is added last and is itself visible, so it would win by
// order alone. Its ancestors' visibility has to count as well.
TEST_F(Input, BackKeyGoesToTheTopmostVisibleHandlerOnly) {
  std::vector<std::string> log;
  auto add = [&](eng::Node* parent, std::string name) {
    eng::Node* n = eng::Node::Create();
    n->SetBackKeyCallback([&log, name] { log.push_back(name); });
    n->SetBackKeyEnabled(true);
    parent->AddChild(n);
    return n;
  };
  add(scene_, "scene");
  eng::Node* popup = add(scene_, "popup");
  eng::Node* hidden_parent = eng::Node::Create();
  hidden_parent->SetVisible(false);
  scene_->AddChild(hidden_parent);
  add(hidden_parent, "result window built hidden");
  EXPECT_TRUE(h_.PressBack());
  EXPECT_EQ(log, (std::vector<std::string>{"popup"}));
  popup->RemoveFromParent();
  h_.PressBack();
  EXPECT_EQ(log, (std::vector<std::string>{"popup", "scene"}));
  // A covered scene's handlers are gone.
  eng::Director::Shared().PushScene(eng::Scene::Create());
  h_.Step();
  // The pushed scene has no back key handler, so the press is reported as not taken.
  EXPECT_FALSE(h_.PressBack());
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(Input, SystemMessageBoxesQueueTakeEveryTouchAndSurviveAPop) {
  std::vector<std::string> log;
  // Priority -200 is ahead of the menus' -128 and the handler claims and swallows, so only a
  // message box that comes before all priorities keeps this log empty.
  MakeHandler(scene_, &log, "scene", -200, true, true);
  int back = 0;
  scene_->SetBackKeyCallback([&] { ++back; });
  scene_->SetBackKeyEnabled(true);
  eng::Director::Shared().PushScene(eng::Scene::Create());
  h_.Step();
  eng::ShowMessageBox("first text", "提示");
  eng::ShowMessageBox("second text", "提示");
  eng::Director::Shared().PopScene();  // the box stays up over the scene below
  h_.Step();
  ASSERT_NE(h_.CurrentMessageBox(), nullptr);
  EXPECT_EQ(h_.CurrentMessageBox()->text, "first text");
  h_.Tap({10, 10});  // outside the OK button: taken, nothing closes
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(h_.CurrentMessageBox()->text, "first text");
  EXPECT_TRUE(h_.PressBack());  // closes the first; the second shows
  // The press closed the box and was used up by it; the scene's back key callback did not run.
  EXPECT_EQ(back, 0);
  EXPECT_EQ(h_.CurrentMessageBox()->text, "second text");
  EXPECT_TRUE(h_.DismissMessageBox());
  EXPECT_EQ(h_.CurrentMessageBox(), nullptr);
  // The record keeps boxes after they close, in the order they were shown.
  EXPECT_EQ(h_.MessageBoxes().size(), 2u);
  EXPECT_EQ(h_.MessageBoxes()[1], (eng::MessageBoxRecord{"提示", "second text"}));
  // With the queue empty, touches and the back key reach the scene again.
  h_.Tap({10, 10});
  EXPECT_EQ(log, (std::vector<std::string>{"scene:began", "scene:ended"}));
  h_.PressBack();
  EXPECT_EQ(back, 1);
}

}  // namespace
