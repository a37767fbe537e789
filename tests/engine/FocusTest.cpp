// Keyboard focus and key routing: Tab order, Enter, the topmost shown popup having the
// keyboard, text boxes, key listeners, the ring and key hints only while the keyboard is in
// use, and a popup closing itself from Enter.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/nodes/KeyHint.h"
#include "engine/testing/Harness.h"
#include "engine/testing/TestPictures.h"

namespace {

// Moves the keyboard focus around small scenes and checks which node holds it and who receives
// each key. The Focus fixture makes buttons that write their names to pressed_ when activated, and
// compares the focused node by name. Listener records the key codes that get as far as it and
// claims them or not, which shows where routing stops. Popups are layers that enable the back key,
// or a Box, which is a KeyScope without the back key. The tests build the tree first, then press
// keys and compare the logs.
class Listener : public eng::Node, public eng::KeyListener {
 public:
  ENG_CREATABLE;
  // The log is borrowed, so it has to outlive the last key press the listener can get.
  static Listener* Create(std::vector<int>* log, bool takes) {
    auto* l = eng::MakeAutoreleased<Listener>();
    l->log_ = log;
    l->takes_ = takes;
    return l;
  }
  bool OnKeyPressed(const eng::KeyPress& key) override {
    // Logged before the answer is given, so a listener that declines a key still shows that the
    // key reached it.
    log_->push_back(key.code);
    return takes_;
  }

 private:
  Listener() = default;
  std::vector<int>* log_ = nullptr;
  bool takes_ = false;
};

class Focus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pictures have to exist before any test creates a button or text box from them. A
    // button's picture is 100x40.
    ASSERT_TRUE(eng::testing::WritePng(h_.TempDir() + "/btn.png", 100, 40, {200, 50, 50, 255}));
    ASSERT_TRUE(eng::testing::WritePng(h_.TempDir() + "/box.png", 30, 30, {250, 250, 250, 255}));
    eng::Assets::SetDirectory(h_.TempDir());
    scene_ = eng::Scene::Create();
    h_.Run(scene_);
  }
  // Centres a button on the given point. The callback keeps its own copy of the name, since the
  // parameter is gone by the time the button is pressed.
  eng::MenuItem* Button(eng::Menu* menu, eng::Vec2 at, std::string name) {
    eng::MenuItem* item = eng::MenuItemImage::Create(
        "btn.png", "btn.png", [this, name](eng::Node*) { pressed_.push_back(name); });
    item->SetPosition(at);
    item->SetName(name);
    menu->AddChild(item);
    return item;
  }
  // No focus gives an empty string, so a failed expectation prints a name and never dereferences
  // null.
  std::string FocusedName() const {
    eng::Node* f = h_.Focused();
    return f != nullptr ? f->Name() : "";
  }
  eng::testing::Harness h_;
  eng::Scene* scene_ = nullptr;
  std::vector<std::string> pressed_;
};

TEST_F(Focus, TabGoesInReadingOrderSkippingWhatCannotBePressedAndWraps) {
  eng::Menu* menu = eng::Menu::Create();
  scene_->AddChild(menu);
  // Added out of order: the order is rows from the top, each from the left.
  Button(menu, {600, 300}, "row2-right");
  // Rows allow for small height differences: y 500 and 505 count as one row, and so do 300 and
  // 296. Sorting strictly by height would put "row1-right" ahead of this one.
  Button(menu, {200, 500}, "row1-left");
  Button(menu, {300, 296}, "row2-left");
  Button(menu, {600, 505}, "row1-right");
  // This button and the next two lie below row 2, so if one of them could be reached, the fifth
  // Tab would land there instead of wrapping to "row1-left".
  Button(menu, {450, 100}, "disabled")->SetEnabled(false);
  Button(menu, {450, 150}, "hidden")->SetVisible(false);
  eng::Menu* off = eng::Menu::Create();
  off->SetEnabled(false);
  scene_->AddChild(off);
  Button(off, {450, 200}, "menu-disabled");

  std::vector<std::string> order;
  // Four buttons can be reached; the fifth press is the one that wraps.
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(h_.PressTab());
    order.push_back(FocusedName());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"row1-left", "row1-right", "row2-left", "row2-right",
                                             "row1-left"}));
  // Backwards from the first button, which wraps to the last.
  h_.PressTab(true);
  EXPECT_EQ(FocusedName(), "row2-right");
  // Up means the previous one in Tab order, not the nearest button above, which would be
  // "row1-right".
  h_.PressKey(eng::kKeyUp);  // arrows nobody takes move like Tab
  EXPECT_EQ(FocusedName(), "row2-left");
  EXPECT_TRUE(h_.PressEnter());
  EXPECT_EQ(pressed_, (std::vector<std::string>{"row2-left"}));
}

TEST_F(Focus, TheTopmostShownPopupHasTheKeyboardAndClosingItFromEnterIsSafe) {
  std::vector<int> scene_keys, popup_keys;
  eng::Menu* menu = eng::Menu::Create();
  scene_->AddChild(menu);
  Button(menu, {200, 100}, "screen");
  scene_->AddChild(Listener::Create(&scene_keys, true));
  // The scene wants the back key too, so the popup gets the keyboard by being on top and not by
  // being the only candidate.
  scene_->SetBackKeyEnabled(true);

  // A popup takes the back key; it is then the keyboard's scope.
  eng::Layer* popup = eng::Layer::Create();
  eng::Ref<eng::Node> hold(popup);  // to look at it once it has closed
  popup->SetBackKeyEnabled(true);
  popup->SetBackKeyCallback([popup] { popup->RemoveFromParent(); });
  eng::Menu* pm = eng::Menu::Create();
  popup->AddChild(pm);
  eng::MenuItem* close = eng::MenuItemImage::Create("btn.png", "btn.png", [&](eng::Node*) {
    pressed_.push_back("close");
    popup->RemoveFromParent();  // from inside its own Enter
  });
  close->SetPosition(480, 320);
  close->SetName("close");
  pm->AddChild(close);
  popup->AddChild(Listener::Create(&popup_keys, false));
  scene_->AddChild(popup, 5);
  h_.Step();

  h_.PressTab();
  EXPECT_EQ(FocusedName(), "close");
  h_.PressTab();
  EXPECT_EQ(FocusedName(), "close");  // the screen's button is out of reach
  // The popup's listener declines the key, and it still does not fall through to the scene's
  // listener.
  h_.PressKey('x');
  EXPECT_EQ(popup_keys, std::vector<int>{'x'});
  EXPECT_TRUE(scene_keys.empty());

  // Built hidden, a popup takes neither the back key nor the keyboard.
  popup->SetVisible(false);
  h_.PressKey('y');
  EXPECT_EQ(scene_keys, std::vector<int>{'y'});
  popup->SetVisible(true);
  EXPECT_EQ(FocusedName(), "close");  // shown again, the popup has its focus back

  EXPECT_TRUE(h_.PressEnter());
  EXPECT_EQ(pressed_, std::vector<std::string>{"close"});
  EXPECT_EQ(popup->Parent(), nullptr);
  // No button of the scene had the focus before the popup took the keyboard, so there is none to
  // return to; the next Tab starts afresh at "screen".
  EXPECT_EQ(h_.Focused(), nullptr);
  h_.PressTab();
  EXPECT_EQ(FocusedName(), "screen");
  h_.PressKey('z');
  EXPECT_EQ(scene_keys, (std::vector<int>{'y', 'z'}));
}

TEST_F(Focus, ClosingAPopupGivesTheFocusBackToTheButtonThatOpenedIt) {
  eng::Menu* menu = eng::Menu::Create();
  scene_->AddChild(menu);
  Button(menu, {200, 500}, "first");
  eng::MenuItem* open = eng::MenuItemImage::Create("btn.png", "btn.png", [this](eng::Node*) {
    // The popup is built while the opener's own Enter is still being handled.
    eng::Layer* popup = eng::Layer::Create();
    popup->SetBackKeyEnabled(true);
    popup->SetBackKeyCallback([popup] { popup->RemoveFromParent(); });
    eng::Menu* pm = eng::Menu::Create();
    popup->AddChild(pm);
    Button(pm, {480, 320}, "inside");
    scene_->AddChild(popup, 5);
  });
  open->SetPosition(600, 500);
  open->SetName("open");
  menu->AddChild(open);
  // Lets the final Tab tell the two outcomes apart: going on from "open" gives "last", starting
  // over gives "first".
  Button(menu, {450, 100}, "last");
  h_.Step();

  ASSERT_TRUE(h_.TabTo(open));
  h_.PressEnter();
  h_.PressTab();
  EXPECT_EQ(FocusedName(), "inside");
  // Escape runs the popup's back key callback, which removes the popup.
  h_.PressKey(eng::kKeyEscape);
  EXPECT_EQ(FocusedName(), "open");
  h_.PressTab();
  EXPECT_EQ(FocusedName(), "last");
}

// A box that takes every touch but leaves the back key to its owner.
class Box : public eng::Layer, public eng::KeyScope {
 public:
  ENG_CREATABLE;
  static Box* Create() { return eng::MakeAutoreleased<Box>(); }

 private:
  Box() = default;
};

// The owner has the back key, but the box is drawn above it at z 10 and so holds the keyboard. The
// second Tab stays on "box" because a scope with one button wraps onto itself.
TEST_F(Focus, AKeyScopeDrawnAboveTheBackKeysOwnerHasTheKeyboard) {
  eng::Layer* owner = eng::Layer::Create();
  owner->SetBackKeyEnabled(true);
  scene_->AddChild(owner);
  eng::Menu* om = eng::Menu::Create();
  owner->AddChild(om);
  Button(om, {200, 100}, "owner");
  Box* box = Box::Create();
  eng::Menu* bm = eng::Menu::Create();
  box->AddChild(bm);
  Button(bm, {480, 320}, "box");
  scene_->AddChild(box, 10);  // beside the owner, drawn above it
  h_.Step();
  h_.PressTab();
  EXPECT_EQ(FocusedName(), "box");
  h_.PressTab();
  EXPECT_EQ(FocusedName(), "box");
  // With the box gone the keyboard falls back to the owner's layer.
  box->RemoveFromParent();
  h_.PressTab();
  EXPECT_EQ(FocusedName(), "owner");
}

TEST_F(Focus, EscapeIsTheBackKeyAndTheMessageBoxTakesEveryKey) {
  std::vector<int> keys;
  int back = 0;
  scene_->SetBackKeyCallback([&] { ++back; });
  scene_->SetBackKeyEnabled(true);
  scene_->AddChild(Listener::Create(&keys, true));
  h_.Step();
  // The listener claims every key it sees, so an empty list shows that Escape went to the back key
  // handler alone.
  h_.PressKey(eng::kKeyEscape);
  EXPECT_EQ(back, 1);
  EXPECT_TRUE(keys.empty());

  eng::ShowMessageBox("text", "title");
  h_.Step();
  // An ordinary key neither closes the message box nor reaches the listener beneath it.
  h_.PressKey('c');
  EXPECT_NE(h_.CurrentMessageBox(), nullptr);
  h_.PressEnter();
  EXPECT_EQ(h_.CurrentMessageBox(), nullptr);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(back, 1);
}

TEST_F(Focus, TabIntoATextBoxEditsItAndTypingNeverReachesTheListeners) {
  std::vector<int> keys;
  scene_->AddChild(Listener::Create(&keys, true));
  eng::TextBox* box = eng::TextBox::Create({200, 40}, "box.png");
  ASSERT_NE(box, nullptr);
  box->SetPosition(480, 500);
  scene_->AddChild(box);
  eng::Menu* menu = eng::Menu::Create();
  scene_->AddChild(menu);
  Button(menu, {480, 200}, "ok");
  h_.Step();

  h_.PressTab();
  EXPECT_EQ(h_.Focused(), box);
  EXPECT_TRUE(box->IsEditing());
  EXPECT_FALSE(h_.PressKey('a'));  // comes as text
  h_.Type("ab");
  h_.PressKey(eng::kKeyBackspace);
  // "ab" less one character. Had the key press for 'a' also inserted text, this would be "aa".
  EXPECT_EQ(box->Text(), "a");
  EXPECT_TRUE(keys.empty());
  h_.PressTab();
  EXPECT_FALSE(box->IsEditing());
  EXPECT_EQ(FocusedName(), "ok");
  h_.PressTab();
  EXPECT_TRUE(box->IsEditing());
  h_.PressEnter();  // the return key ends editing, the box keeps the focus
  EXPECT_FALSE(box->IsEditing());
  EXPECT_EQ(h_.Focused(), box);
  // The box still has the focus but is no longer editing, so keys go to the listeners again.
  h_.PressKey('q');
  EXPECT_EQ(keys, std::vector<int>{'q'});
}

TEST_F(Focus, TheRingAndKeyHintsShowFromAKeyPressUntilTheNextTouch) {
  eng::Menu* menu = eng::Menu::Create();
  scene_->AddChild(menu);
  eng::MenuItem* b = Button(menu, {480, 320}, "b");
  eng::KeyHint* hint = eng::KeyHint::Create("C", 20);
  hint->SetPosition(200, 100);
  scene_->AddChild(hint);
  h_.Step();
  // The ring sits 3-6 points outside the button's box (x 430..530, y 300..340).
  const int ring_x = 480, ring_y = 640 - 345;
  const int hint_x = 200, hint_y = 640 - 100;
  auto is_ring = [](eng::Color4 c) { return c.r == 255 && c.g == 204 && c.b == 0; };
  ASSERT_TRUE(h_.Capture());
  // The hint's look without the keyboard is sampled as a baseline, so the later checks need no
  // fixed colour for it.
  const eng::Color4 plain_hint = h_.Pixel(hint_x - 8, hint_y);
  EXPECT_FALSE(is_ring(h_.Pixel(ring_x, ring_y)));

  h_.PressTab();
  ASSERT_EQ(h_.Focused(), b);
  ASSERT_TRUE(h_.Capture());
  EXPECT_TRUE(is_ring(h_.Pixel(ring_x, ring_y)));
  EXPECT_NE(h_.Pixel(hint_x - 8, hint_y), plain_hint);

  // This point is clear of both the button and the hint, so it is the touch itself that hides
  // them.
  h_.Tap({10, 10});
  ASSERT_TRUE(h_.Capture());
  EXPECT_FALSE(is_ring(h_.Pixel(ring_x, ring_y)));
  EXPECT_EQ(h_.Pixel(hint_x - 8, hint_y), plain_hint);
}

}  // namespace
