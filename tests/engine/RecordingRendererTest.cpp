// The engine draws through its renderer interface alone: a scene drawn into the
// recording renderer, with no SDL behind it, gives the calls in draw order, and
// labels get their text from the renderer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "engine/Engine.h"
#include "engine/core/Fonts.h"
#include "engine/core/TextureCache.h"
#include "engine/testing/RecordingRenderer.h"
#include "engine/testing/TestPictures.h"

namespace {
using Call = eng::testing::RecordingRenderer::Call;
using eng::Rect;

class RecordingRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mjrec-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(eng::testing::WritePng(dir_ + "/tile.png", 40, 60, {255, 0, 0, 255}));
    old_assets_ = eng::Assets::Directory();
    eng::Assets::SetDirectory(dir_);
    eng::Director::Shared().Reset();
    eng::Director::Shared().SetBackend(&backend_);
  }
  void TearDown() override {
    eng::Director::Shared().Reset();
    eng::Director::Shared().SetBackend(nullptr);
    // The recording fonts and textures must not outlive this renderer.
    eng::TextureCache::Shared().Clear();
    eng::Fonts::Clear();
    eng::Assets::SetDirectory(old_assets_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  eng::testing::RecordingBackend backend_{{960, 640}};
  std::string dir_, old_assets_;
};

TEST_F(RecordingRendererTest, SceneDrawsInOrderAndLabelsAskTheRendererForText) {
  eng::Scene* scene = eng::Scene::Create();
  scene->AddChild(eng::LayerColor::Create({0, 0, 255, 128}, 100, 50), -1);
  eng::Sprite* tile = eng::Sprite::Create("tile.png");
  ASSERT_NE(tile, nullptr);
  tile->SetPosition(200, 300);
  scene->AddChild(tile, 1);
  eng::Label* label = eng::Label::Create("Hi 你", "simhei", 20);
  ASSERT_TRUE(label->HasFont());
  label->SetPosition(500, 100);
  label->SetClipRect(Rect(0, 0, 960, 200));
  scene->AddChild(label, 2);
  eng::Director& d = eng::Director::Shared();
  d.RunWithScene(scene);
  d.RunFrame(1.0f / 60);
  d.Render();

  const auto& calls = backend_.Recorder().Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].kind, Call::Kind::Clear);
  EXPECT_EQ(calls[1].kind, Call::Kind::Fill);
  EXPECT_EQ(calls[1].world, Rect(0, 0, 100, 50));
  EXPECT_EQ(calls[2].kind, Call::Kind::Texture);
  EXPECT_EQ(calls[2].texture, dir_ + "/tile.png");
  EXPECT_EQ(calls[2].world, Rect(180, 270, 40, 60));  // the picture's size, centred
  EXPECT_EQ(calls[3].kind, Call::Kind::PushClip);
  EXPECT_EQ(calls[4].kind, Call::Kind::Texture);
  EXPECT_EQ(calls[4].texture, "text:Hi 你");
  // Fixed pitch: two ASCII letters and a space at half the size, one CJK at the size.
  EXPECT_EQ(calls[4].world, Rect(500 - 25, 100 - 10, 50, 20));
  EXPECT_EQ(calls[5].kind, Call::Kind::PopClip);
  EXPECT_EQ(backend_.Recorder().TextsRendered(), (std::vector<std::string>{"Hi 你"}));
}

// Pictures are remembered by name, but a name always means the file of the asset directory
// in use, and a picture dropped as unused is loaded again.
TEST_F(RecordingRendererTest, PicturesByNameFollowTheAssetDirectory) {
  eng::TextureCache& cache = eng::TextureCache::Shared();
  const std::string other = dir_ + "/other";
  std::filesystem::create_directories(other);
  ASSERT_TRUE(eng::testing::WritePng(other + "/tile.png", 20, 30, {0, 255, 0, 255}));
  auto size_of = [&](const char* name) {
    eng::Texture* t = cache.Get(name);
    return t ? std::make_pair(t->Width(), t->Height()) : std::make_pair(0, 0);
  };
  EXPECT_EQ(size_of("tile.png"), std::make_pair(40, 60));
  eng::Assets::SetDirectory(other);
  EXPECT_EQ(size_of("tile.png"), std::make_pair(20, 30));
  EXPECT_EQ(size_of("missing.png"), std::make_pair(0, 0));
  eng::Assets::SetDirectory(dir_);
  EXPECT_EQ(size_of("tile.png"), std::make_pair(40, 60));
  cache.RemoveUnused();
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(size_of("tile.png"), std::make_pair(40, 60));
  EXPECT_EQ(cache.Get("tile.png")->Path(), dir_ + "/tile.png");
}

}  // namespace

// A window presents a frame only when it would look different from the last one: moves,
// new text and a redraw request do; idle frames and invisible timer work do not.
class PresentingBackend : public eng::testing::RecordingBackend {
 public:
  bool DrawsEveryFrame() const override { return true; }
  void Present() override { ++presents; }
  int presents = 0;
};

TEST_F(RecordingRendererTest, WindowFramesArePresentedOnlyWhenSomethingOnScreenChanged) {
  PresentingBackend window;
  eng::Director& d = eng::Director::Shared();
  d.SetBackend(&window);
  eng::Scene* scene = eng::Scene::Create();
  eng::Sprite* tile = eng::Sprite::Create("tile.png");
  ASSERT_NE(tile, nullptr);
  tile->SetPosition(200, 300);
  scene->AddChild(tile);
  eng::Label* label = eng::Label::Create("1", "simhei", 20);
  label->SetPosition(500, 100);
  scene->AddChild(label);
  int ticks = 0;
  scene->Schedule(
      "count", [&](float) { ++ticks; }, 0);
  d.RunWithScene(scene);
  auto presented = [&](int frames) {
    const int before = window.presents;
    for (int i = 0; i < frames; ++i) d.RunFrame(1.0f / 60);
    return window.presents - before;
  };
  EXPECT_EQ(presented(1), 1);  // the first frame
  EXPECT_EQ(presented(10), 0);
  EXPECT_GE(ticks, 10);  // timers still run
  tile->RunAction(eng::MoveBy::Create(0.5f, {100, 0}));
  EXPECT_GE(presented(20), 19);  // every frame of the move
  presented(20);
  EXPECT_EQ(presented(5), 0);
  label->SetString("2");  // same size, new text
  EXPECT_EQ(presented(3), 1);
  tile->SetVisible(false);
  EXPECT_EQ(presented(3), 1);
  d.RequestRedraw();  // the window was exposed
  EXPECT_EQ(presented(3), 1);
  d.Reset();
  d.SetBackend(&backend_);
}
