// Transforms, layer pivots and draw order.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/testing/Harness.h"

namespace {
using eng::Vec2;

// Compares each axis within 0.001, because rotation and scaling in floats need not land on exact
// values.
void ExpectNear(Vec2 a, Vec2 b) {
  EXPECT_NEAR(a.x, b.x, 1e-3) << "x";
  EXPECT_NEAR(a.y, b.y, 1e-3) << "y";
}

TEST(NodeTransform, PositionPlacesTheAnchorAndScaleRotatePivotOnIt) {
  eng::testing::Harness h;
  eng::Node* n = eng::Node::Create();
  n->SetContentSize({100, 50});
  n->SetAnchorPoint({0.5f, 0.5f});
  n->SetPosition(200, 100);
  // The anchor is the node's centre, so its corner lies half the size away: 200 - 50 = 150 and 100
  // - 25 = 75. At scale 2 the distance doubles, giving (100, 50).
  ExpectNear(n->ConvertToWorldSpace({0, 0}), {150, 75});
  n->SetScale(2);
  ExpectNear(n->ConvertToWorldSpace({0, 0}), {100, 50});
  ExpectNear(n->ConvertToWorldSpace({50, 25}), {200, 100});  // the anchor stays put
  n->SetScale(1);
  n->SetRotation(90);  // clockwise: the right edge's middle turns to below the anchor
  // The point is 50 to the right of the anchor. A clockwise quarter turn puts it 50 below, and y
  // grows upwards, so 100 - 50 = 50.
  ExpectNear(n->ConvertToWorldSpace({100, 25}), {200, 50});
  ExpectNear(n->ConvertToNodeSpace({200, 50}), {100, 25});
}

TEST(NodeTransform, LayersArePlacedByTheirCornerButScaleAboutTheirCentre) {
  eng::testing::Harness h;
  eng::Layer* l = eng::Layer::Create();
  EXPECT_EQ(l->ContentSize(), (eng::Size{960, 640}));  // the window's size
  l->SetPosition(10, 20);
  ExpectNear(l->ConvertToWorldSpace({0, 0}), {10, 20});
  l->SetPosition(0, 0);
  l->SetScale(2);
  ExpectNear(l->ConvertToWorldSpace({480, 320}), {480, 320});
  // The pivot is the centre (480, 320): 480 + (0 - 480) * 2 = -480 and 320 + (0 - 320) * 2 = -320.
  ExpectNear(l->ConvertToWorldSpace({0, 0}), {-480, -320});
}

TEST(NodeTransform, PopupAtNegatedOffsetFillsA1280x720Window) {
  eng::testing::Harness h({.width = 1280, .height = 720});
  const float pic_w = 960, pic_h = 640;
  eng::Scene* scene = eng::Scene::Create();
  eng::Layer* layer = eng::Layer::Create();
  EXPECT_EQ(layer->ContentSize(), (eng::Size{1280, 720}));
  layer->SetScale(1280 / pic_w, 720 / pic_h);
  scene->AddChild(layer);
  // The offsets are -160 and -40, so the popup sits at (160, 40) in the layer. The layer scales
  // about (640, 360), which moves the left edge to 640 + (160 - 640) * 1.333 = 0 and the bottom to
  // 360 + (40 - 360) * 1.125 = 0.
  const float offset_x = (pic_w - 1280) * 0.5f, offset_y = (pic_h - 720) * 0.5f;
  eng::LayerColor* popup = eng::LayerColor::Create({0, 0, 0, 100}, pic_w, pic_h);
  popup->SetPosition(-offset_x, -offset_y);
  layer->AddChild(popup);
  eng::Node* bg = eng::Node::Create();
  bg->SetContentSize({400, 300});
  bg->SetAnchorPoint({0.5f, 0.5f});
  bg->SetPosition(pic_w / 2, pic_h / 2);
  popup->AddChild(bg);
  h.Run(scene);
  eng::Rect full = popup->WorldBoundingBox();
  EXPECT_NEAR(full.MinX(), 0, 1e-3);
  EXPECT_NEAR(full.MinY(), 0, 1e-3);
  EXPECT_NEAR(full.MaxX(), 1280, 1e-3);
  EXPECT_NEAR(full.MaxY(), 720, 1e-3);
  // The picture's centre falls on the layer's pivot, 160 + 480 = 640 and 40 + 320 = 360, so
  // scaling does not move it.
  eng::Rect box = bg->WorldBoundingBox();
  EXPECT_NEAR(box.MidX(), 640, 1e-3);
  EXPECT_NEAR(box.MidY(), 360, 1e-3);
  EXPECT_NEAR(box.size.width, 400 * 1280 / pic_w, 1e-3);
}

// Records the order in which nodes draw.
class Probe : public eng::Node {
 public:
  ENG_CREATABLE;
  // The log is borrowed and has to outlive every frame drawn with this node in it.
  static Probe* Create(std::string name, std::vector<std::string>* log) {
    auto* p = eng::MakeAutoreleased<Probe>();
    p->name_ = std::move(name);
    p->log_ = log;
    return p;
  }
  void Draw(eng::Renderer&, const eng::Affine&, uint8_t) override { log_->push_back(name_); }

 private:
  std::string name_;
  std::vector<std::string>* log_ = nullptr;
};

TEST(NodeDrawOrder, ZOrderThenArrivalNegativeBelowParent) {
  eng::testing::Harness h;
  std::vector<std::string> log;
  eng::Scene* scene = eng::Scene::Create();
  Probe* parent = Probe::Create("parent", &log);
  scene->AddChild(parent);
  parent->AddChild(Probe::Create("z2", &log), 2);
  parent->AddChild(Probe::Create("z0-first", &log), 0);
  Probe* second = Probe::Create("z0-second", &log);
  parent->AddChild(second, 0);
  parent->AddChild(Probe::Create("below", &log), -1);
  Probe* hidden = Probe::Create("hidden", &log);
  hidden->SetVisible(false);
  // Visible itself, so its absence from the log shows that a hidden node's whole subtree is
  // skipped.
  hidden->AddChild(Probe::Create("under-hidden", &log));
  parent->AddChild(hidden, 1);
  h.Run(scene);
  // Capturing draws the nodes, and the log must then hold exactly one pass.
  h.Capture();
  EXPECT_EQ(log, (std::vector<std::string>{"below", "parent", "z0-first", "z0-second", "z2"}));
  // Reordering makes the child the latest arrival among its peers.
  log.clear();
  // Index 1 is "z0-first" both in the order of adding, after "z2", and in drawing order, after
  // "below".
  parent->ReorderChild(parent->Children()[1], 0);  // "z0-first"
  h.Capture();
  EXPECT_EQ(log, (std::vector<std::string>{"below", "parent", "z0-second", "z0-first", "z2"}));
}

TEST(NodeTree, TagsAndRemoval) {
  eng::testing::Harness h;
  // The root is in no scene, so this reference is what keeps it alive.
  eng::Ref<eng::Node> root(eng::Node::Create());
  eng::Node* a = eng::Node::Create();
  root->AddChild(a, 0, 7);
  EXPECT_EQ(root->GetChildByTag(7), a);
  EXPECT_EQ(a->Parent(), root.get());
  eng::Node* other = eng::Node::Create();
  other->AddChild(a);  // refused: it has a parent
  EXPECT_EQ(a->Parent(), root.get());
  // The child is not touched after this, as removal may drop its last owner.
  root->RemoveChildByTag(7);
  EXPECT_EQ(root->GetChildByTag(7), nullptr);
  EXPECT_EQ(root->ChildCount(), 0u);
}

}  // namespace
