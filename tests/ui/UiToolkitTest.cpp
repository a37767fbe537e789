// The UI toolkit in the headless harness: touch routing, the message box, the popup base
// and the loading overlay.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/shell/CGlobalScreen.h"
#include "Classes/ui/DialogInterfaces.h"
#include "Classes/ui/GameTouch.h"
#include "Classes/ui/LoadingLayer.h"
#include "Classes/ui/MessageBoxLook.h"
#include "Classes/ui/ModalDialogLayer.h"
#include "Classes/ui/VisualLayer.h"
#include "engine/director/Director.h"
#include "engine/core/Layer.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Menu.h"

namespace {

// Gives each test a new harness running an empty scene. The global screen size is set first and
// has to match the harness window, since both describe the same 960 x 640 picture.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CGlobalScreen::SetFromPicture(960, 640);
    harness_ = std::make_unique<eng::testing::Harness>(eng::testing::HarnessOptions{
        .width = 960, .height = 640, .asset_dir = MJ_SOURCE_DIR "/assets"});
    scene_ = eng::Scene::Create();
    h().Run(scene_);
  }
  void TearDown() override { harness_.reset(); }
  eng::testing::Harness& h() { return *harness_; }

  // A button of the scene below the surfaces under test.
  eng::MenuItem* SceneButton(eng::Vec2 at, int* presses) {
    eng::Menu* menu = eng::Menu::Create();
    auto* item =
        eng::MenuItemImage::Create("bt_OK.png", "bt_OK.png", [presses](eng::Node*) { ++*presses; });
    item->SetPosition(at);
    menu->AddChild(item);
    scene_->AddChild(menu);
    // One frame puts the menu on stage before a test lays something over it. The button keeps the
    // presses pointer, so the counter must outlive it.
    h().Step();
    return item;
  }

  std::unique_ptr<eng::testing::Harness> harness_;
  eng::Scene* scene_ = nullptr;
};

// ---- touch routing ------------------------------------------------------------------------

class Router : public eng::Layer, public GameTouchEvent {
 public:
  ENG_CREATABLE;
  static Router* Create() { return eng::MakeAutoreleased<Router>(); }
  void touchEventAction(GameTouch* item, int kind) override {
    // A miss is recorded as -1, which Route can tell from no callback at all.
    chosen.push_back(item ? item->getEventId() : -1);
    kinds.push_back(kind);
  }
  // An item has two places, in the node tree and in the router's list. Tests rely on both orders,
  // so the order of Add calls matters.
  GameTouch* Add(eng::Node* parent, eng::Vec2 at, int id, int z = 0) {
    GameTouch* item = GameTouch::create();
    item->setDisplay(eng::Sprite::Create("RoomItem_0.png"));  // 200 x 290
    item->SetPosition(at);
    parent->AddChild(item, z);
    addGameTouch(item, id);
    return item;
  }
  std::vector<int> chosen, kinds;

 protected:
  Router() = default;
};

class TouchRoutingTest : public UiTest {
 protected:
  // Calls the router directly, past the harness's touch input. Returns the chosen id, -1 when the
  // router reported a miss, or -2 when it reported nothing. Only chosen is cleared, so kinds grows
  // over a test.
  int Route(eng::Vec2 at, int kind = 1) {
    eng::Touch t(0, at);
    router_->chosen.clear();
    router_->sendTouchMessage(&t, kind);
    return router_->chosen.empty() ? -2 : router_->chosen.back();
  }
  void SetUp() override {
    UiTest::SetUp();
    router_ = Router::Create();
    scene_->AddChild(router_);
    // A shared parent below the router, which gives items a common ancestor whose child order can
    // decide between them.
    box_ = eng::Node::Create();
    router_->AddChild(box_);
    h().Step();
  }
  Router* router_ = nullptr;
  eng::Node* box_ = nullptr;
};

// The pictures are 200 wide and centred, so item 1 covers x from 200 to 400 and item 2 from 250 to
// 450. 320 lies in both, 210 only in the first.
TEST_F(TouchRoutingTest, LaterOfTwoOverlappingItemsWins) {
  router_->Add(box_, {300, 300}, 1);
  router_->Add(box_, {350, 300}, 2);
  EXPECT_EQ(Route({320, 300}), 2);
  EXPECT_EQ(Route({210, 300}), 1);  // only the first is under the finger
  EXPECT_EQ(router_->kinds.back(), 1);
}

TEST_F(TouchRoutingTest, HigherZWinsAcrossBranches) {
  eng::Node* low = eng::Node::Create();
  eng::Node* high = eng::Node::Create();
  // The branch with the higher z is added first, so a choice by order of adding alone would pick
  // item 2 and fail here.
  box_->AddChild(high, 5);
  box_->AddChild(low, 0);  // added later, but below
  router_->Add(high, {300, 300}, 1);
  router_->Add(low, {300, 300}, 2);
  EXPECT_EQ(Route({300, 300}), 1);
  // Items with no common ancestor below the router: the first found wins.
  router_->Add(router_, {600, 300}, 3);
  // The opposite of the overlap inside box_: directly under the router the earlier item keeps the
  // touch.
  router_->Add(router_, {600, 300}, 4);
  EXPECT_EQ(Route({600, 300}), 3);
}

TEST_F(TouchRoutingTest, InvisibleOrOffScreenItemsAreNeverChosen) {
  GameTouch* hidden = router_->Add(box_, {300, 300}, 1);
  // Item 2 would win as the later one; hiding it must let the touch fall through to item 1 instead
  // of ending in a miss.
  router_->Add(box_, {300, 300}, 2)->SetVisible(false);
  hidden->SetVisible(true);
  EXPECT_EQ(Route({300, 300}), 1);
  hidden->SetVisible(false);
  EXPECT_EQ(Route({300, 300}), -1);

  GameTouch* loose = GameTouch::create();  // registered but never on screen
  loose->setDisplay(eng::Sprite::Create("RoomItem_0.png"));
  loose->SetPosition({700, 300});
  router_->addGameTouch(loose, 9);
  EXPECT_EQ(Route({700, 300}, 0), -1);
  EXPECT_EQ(router_->kinds.back(), 0);  // a miss still reports the kind
}

TEST_F(TouchRoutingTest, ParentVisibility) {
  GameTouch* item = router_->Add(box_, {300, 300}, 1);
  EXPECT_TRUE(item->isParentAllVisible(router_));
  // The item's own flag stays set; hiding its parent alone has to turn the answer to false.
  box_->SetVisible(false);
  EXPECT_FALSE(item->isParentAllVisible(router_));
  box_->SetVisible(true);
  GameTouch* outside = GameTouch::create();
  scene_->AddChild(outside);
  EXPECT_FALSE(outside->isParentAllVisible(router_));  // the root comes first
}

TEST_F(TouchRoutingTest, HitTestUsesTheDisplaysRectangleAroundItsAnchor) {
  GameTouch* item = router_->Add(box_, {300, 300}, 1);
  EXPECT_EQ(item->getDisplay()->Tag(), GameTouch::kDisplayTag);
  EXPECT_EQ(Route({300 + 100, 300 + 145}), 1);  // corner, edges included
  EXPECT_EQ(Route({300 + 101, 300}), -1);
  // The point 20 to the right was well inside the old picture, which reached 100, so a miss there
  // proves that the hit area follows the new display.
  item->setDisplay(eng::Sprite::Create("BallSel.png"));  // replaces the display
  EXPECT_EQ(item->ChildCount(), 1u);
  EXPECT_EQ(Route({300 + 20, 300}), -1);
  router_->removeGameTouch(item);
  EXPECT_EQ(router_->GameTouchCount(), 0u);
}

// ---- message box ------------------------------------------------------------------------------

TEST_F(UiTest, MessageBoxLayoutPressAndClose) {
  int below = 0;
  // Placed at (384, 260), exactly where the box will put its left button, so one spot shows who
  // gets the touch before and after closing.
  SceneButton({480 - 96, 320 - 60}, &below);
  std::vector<int> pressed;
  ModalDialogLayer* box = ModalDialogLayer::create("dalogbg.png");
  ASSERT_NE(box, nullptr);
  box->setTitle("title", 20);
  box->setContentText("text", 32, 3, 4);
  ASSERT_TRUE(box->addButton("bt_Cancel.png", "bt_Cancel.png", "", 1));
  ASSERT_TRUE(box->addButton("bt_OK.png", "bt_OK.png", "OK", 0));
  // A button whose picture cannot be loaded is refused and takes no room: the other two still sit
  // 96 points either side of the centre.
  EXPECT_FALSE(box->addButton("missing.png", "missing.png", "", 5));
  box->setCallbackFunc([&](eng::Node* b) { pressed.push_back(b->Tag()); });
  scene_->AddChild(box, 10);
  h().Step();
  EXPECT_EQ(box->ContentSize(), eng::Size(480, 300));
  EXPECT_EQ(box->getMenuButton()->GetChildByTag(1)->Position(),
            eng::Vec2(480 - 96, 320 - 100 + 40));
  EXPECT_EQ(box->getMenuButton()->GetChildByTag(0)->Position(),
            eng::Vec2(480 + 96, 320 - 100 + 40));
  EXPECT_EQ(box->getLabelContentText()->Position(), eng::Vec2(480, 375));
  EXPECT_EQ(box->getLabelContentText()->Color(), (eng::Color3{78, 36, 15}));
  EXPECT_EQ(box->getLabelTitle(), nullptr);
  // Touches away from its buttons go nowhere, not even to the scene below.
  h().Tap({20, 20});
  EXPECT_EQ(below, 0);
  // The press takes the box off the scene, which may hold its last reference; this one keeps it
  // alive for the Parent() check.
  eng::Ref<ModalDialogLayer> keep(box);
  h().TapNode(box->getMenuButton()->GetChildByTag(1));  // on top of the scene's button
  h().Step();
  EXPECT_EQ(pressed, std::vector<int>{1});
  EXPECT_EQ(below, 0);
  EXPECT_EQ(box->Parent(), nullptr);
  h().Tap({480 - 96, 320 - 60});  // gone: the scene's button works again
  EXPECT_EQ(below, 1);
}

// ---- popup base ------------------------------------------------------------------------------

class Listener : public eng::Node, public InterfaceDialoglayer {
 public:
  ENG_CREATABLE;
  static Listener* Create() { return eng::MakeAutoreleased<Listener>(); }
  bool OnDialogLayerButtonEvent(uint8_t cmd) override {
    cmds.push_back(cmd);
    return true;
  }
  std::vector<int> cmds;

 protected:
  Listener() = default;
};

// The smallest popup with a button of its own. It counts closes and touches on itself separately,
// so a test can tell which of the two a tap reached.
class Popup : public VisualLayer {
 public:
  ENG_CREATABLE;
  static Popup* Create(eng::Object* listener) {
    auto* p = eng::MakeAutoreleased<Popup>();
    p->init(listener, nullptr);
    eng::Menu* menu = eng::Menu::Create();
    p->close = eng::MenuItemImage::Create("bt_Cancel.png", "bt_Cancel.png", [p](eng::Node* s) {
      // Counted before the cancel call, which takes the popup off its parent; p is a plain pointer
      // and does not keep it alive.
      ++p->closes;
      p->cancelMenuItemCallback(s);
    });
    p->close->SetPosition(200, 200);
    menu->AddChild(p->close);
    p->AddChild(menu);
    // The popup holds touches back from the scene's menus, so its own menu has to be named here to
    // get them.
    p->AddTouchForward(menu);
    return p;
  }
  void OnPopupTouchBegan(eng::Touch*) override { ++own_hits; }
  eng::MenuItem* close = nullptr;
  int closes = 0, own_hits = 0;

 protected:
  Popup() = default;
};

TEST_F(UiTest, SystemMessageBoxesWearThePopupsLook) {
  eng::SystemMessageBox& boxes = eng::Director::Shared().MessageBoxes();
  boxes.SetStyle(GameMessageBoxStyle());
  for (const eng::Size win : {eng::Size{960, 640}, eng::Size{1280, 720}}) {
    SCOPED_TRACE(win.width);
    h().Resize(static_cast<int>(win.width), static_cast<int>(win.height));
    eng::ShowMessageBox("请输入需要查找的房间ID或房间名称!", "提示");
    // The gold OK picture (130 x 52), centred, inside the 480 x 300 panel's lower part.
    const eng::Rect ok = boxes.OkButtonRect();
    // In a 640-high window the panel starts at y = 170 and its middle is 320, so the button must
    // lie wholly between them; at 720 the limits are 210 and 360.
    EXPECT_EQ(ok.size, (eng::Size{130, 52}));
    EXPECT_FLOAT_EQ(ok.MidX(), win.width / 2);
    EXPECT_GT(ok.MinY(), (win.height - 300) / 2);
    EXPECT_LT(ok.MaxY(), win.height / 2);
    h().Capture();
    // The panel's cream, not the plain box's flat colour, beside the text.
    const eng::Color4 side =
        h().Pixel(static_cast<int>(win.width / 2 - 200), static_cast<int>(win.height / 2));
    EXPECT_GT(side.r, 200);
    // The red check alone would also accept the plain box, whose red is 250, so that exact colour
    // is ruled out as well.
    EXPECT_NE(side, (eng::Color4{250, 243, 228, 255}));
    EXPECT_TRUE(h().Screenshot(h().TempDir() + "/system-box-" +
                               std::to_string(static_cast<int>(win.width)) + ".png"));
    EXPECT_TRUE(h().DismissMessageBox());
    EXPECT_FALSE(boxes.IsShowing());
  }
  // The boxes belong to the shared Director, so the default style is put back.
  boxes.SetStyle({});
}

TEST_F(UiTest, PopupFreezesTheSceneAndForwardsToItsOwnButtons) {
  int below = 0;
  SceneButton({480, 320}, &below);
  Popup* popup = Popup::Create(nullptr);
  EXPECT_EQ(popup->ContentSize(), eng::Size(960, 640));
  EXPECT_EQ(popup->Opacity(), 100);
  EXPECT_EQ(popup->TouchPriority(), -130);
  scene_->AddChild(popup, 1);
  h().Step();
  // This is the centre of the scene's button, yet the touch has to count for the popup and not for
  // the button.
  h().Tap({480, 320});
  EXPECT_EQ(below, 0);
  EXPECT_EQ(popup->own_hits, 1);
  eng::Ref<Popup> keep(popup);
  h().Tap({200, 200});  // closes itself from its own button's callback
  h().Step();
  EXPECT_EQ(popup->closes, 1);
  EXPECT_EQ(popup->Parent(), nullptr);
  h().Tap({480, 320});
  EXPECT_EQ(below, 1);
}

TEST_F(UiTest, PopupOkTellsOnlyAnInterfaceListener) {
  // A plain node does not implement InterfaceDialoglayer, so there is nobody to tell: the call
  // returns false and the popup stays.
  eng::Node* plain = eng::Node::Create();
  Popup* a = Popup::Create(plain);
  scene_->AddChild(a);
  EXPECT_FALSE(a->okMenuItemCallback(nullptr));
  EXPECT_EQ(a->Parent(), scene_);  // stays open

  Listener* listener = Listener::Create();
  scene_->AddChild(listener);
  Popup* b = Popup::Create(listener);
  // The number set here is what the listener receives as cmd. Telling it does not close the popup,
  // which is still in the scene afterwards.
  b->setEventCmd(7);
  scene_->AddChild(b);
  EXPECT_TRUE(b->okMenuItemCallback(nullptr));
  EXPECT_EQ(listener->cmds, std::vector<int>{7});
  EXPECT_EQ(b->Parent(), scene_);
}

// ---- loading overlay ------------------------------------------------------------------------

TEST_F(UiTest, LoadingOverlayTicksAndNeverBlocks) {
  int below = 0;
  SceneButton({480, 100}, &below);
  LoadingLayer* first = LoadingLayer::create();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->middle()->ContentSize(), eng::Size(960, 640));
  EXPECT_EQ(first->middle()->Tag(), LoadingLayer::kMiddleTag);
  scene_->AddChild(first, LoadingLayer::kZOrder, LoadingLayer::kTag);
  h().Step();
  // The first change falls between 0.45 and 0.55 seconds, so these two advances enclose it.
  h().Advance(0.45);
  EXPECT_EQ(first->dot_counter(), 0);
  h().Advance(0.1);
  EXPECT_EQ(first->dot_counter(), 1);
  EXPECT_EQ(first->front_card(), 1);

  // A second overlay animates on its own clock.
  LoadingLayer* second = LoadingLayer::create();
  scene_->AddChild(second, LoadingLayer::kZOrder, LoadingLayer::kTag);
  h().Advance(0.6);
  EXPECT_EQ(second->dot_counter(), 1);
  EXPECT_EQ(first->dot_counter(), 1);
  // The first overlay is now about 5.35 seconds old and has had its second change, while the
  // second one, at 4.8, has not. A shared clock would move both together.
  h().Advance(4.8 - 0.6);
  EXPECT_EQ(first->dot_counter(), 2);
  EXPECT_EQ(second->dot_counter(), 1);
  // Changes come near 0.5, 5.3, 10.1 and 14.9 seconds, and the first overlay is now at about
  // 14.95. The dots have wrapped after three, while the front card has gone on to 4.
  h().Advance(2 * 4.8);
  EXPECT_EQ(first->dot_counter(), 1);  // 1, 2, 3, 1
  EXPECT_EQ(first->front_card(), 4);

  h().Tap({480, 100});  // the overlay takes no touches
  EXPECT_EQ(below, 1);

  // Off the screen the tick stops.
  eng::Ref<LoadingLayer> keep(first);
  first->RemoveFromParent();
  // Ten seconds would bring two more changes, and two steps in a cycle of three cannot end on the
  // same number, so an equal count proves that the tick stopped.
  const int dots = first->dot_counter();
  h().Advance(10);
  EXPECT_EQ(first->dot_counter(), dots);
}

}  // namespace
