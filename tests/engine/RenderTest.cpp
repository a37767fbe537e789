// What reaches the pixels: sprites, rectangles, mirroring, tints, atlases,
// nine-slices, clipping, text, and textures surviving a renderer change.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/Engine.h"
#include "engine/core/Fonts.h"
#include "engine/render/Text.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/services/FontResolver.h"
#include "engine/testing/Harness.h"
#include "engine/testing/TestPictures.h"

namespace {
using eng::Color4;

constexpr Color4 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

bool SameRgb(Color4 a, Color4 b, int tol = 2) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string& d = h_.TempDir();
    ASSERT_TRUE(eng::testing::WritePng(d + "/red.png", 100, 50, kRed));
    ASSERT_TRUE(eng::testing::WritePng(d + "/white.png", 40, 40, {255, 255, 255, 255}));
    // Left half green, right half blue.
    ASSERT_TRUE(eng::testing::WritePng(d + "/halves.png", 100, 50,
                                       [](int x, int) { return x < 50 ? kGreen : kBlue; }));
    ASSERT_TRUE(eng::testing::WriteStripPng(d + "/digits.png", 10, 20, 10, [](int i) {
      return Color4{static_cast<uint8_t>(20 * i + 10), 100, 200, 255};
    }));
    // 30x30: red corners (10x10), blue edges, green centre.
    ASSERT_TRUE(eng::testing::WritePng(d + "/nine.png", 30, 30, [](int x, int y) {
      bool ex = x < 10 || x >= 20, ey = y < 10 || y >= 20;
      return ex && ey ? kRed : (ex || ey ? kBlue : kGreen);
    }));
    eng::Assets::SetDirectory(d);
    scene_ = eng::Scene::Create();
    h_.Run(scene_);
  }
  // Window pixels, origin top left.
  Color4 At(int x, int y) { return h_.Pixel(x, y); }
  eng::testing::Harness h_;
  eng::Scene* scene_ = nullptr;
};

TEST_F(Render, SpriteIsCentredOnItsPositionAndTurnsClockwise) {
  eng::Sprite* s = eng::Sprite::Create("red.png");
  ASSERT_NE(s, nullptr);
  s->SetPosition(200, 100);
  scene_->AddChild(s);
  h_.Capture();
  EXPECT_TRUE(SameRgb(At(200, 540), kRed));
  EXPECT_TRUE(SameRgb(At(151, 516), kRed));  // just inside the top-left corner (150,125)
  EXPECT_TRUE(SameRgb(At(148, 540), {0, 0, 0, 255}));
  EXPECT_TRUE(SameRgb(At(200, 570), {0, 0, 0, 255}));  // below the 50-high picture
  s->SetRotation(90);                                  // now 50 wide and 100 high
  h_.Capture();
  EXPECT_TRUE(SameRgb(At(200, 585), kRed));  // y 55: inside 50..150
  EXPECT_TRUE(SameRgb(At(160, 540), {0, 0, 0, 255}));
}

TEST_F(Render, RectangleMirrorTintAndOpacity) {
  eng::Sprite* right = eng::Sprite::Create("halves.png", eng::Rect(50, 0, 50, 50));
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->ContentSize(), (eng::Size{50, 50}));
  right->SetPosition(100, 600);
  scene_->AddChild(right);
  eng::Sprite* mirrored = eng::Sprite::Create("halves.png");
  mirrored->SetFlipX(true);
  mirrored->SetPosition(400, 600);
  scene_->AddChild(mirrored);
  eng::Sprite* tinted = eng::Sprite::Create("white.png");
  tinted->SetColor({255, 0, 0});
  tinted->SetPosition(600, 600);
  scene_->AddChild(tinted);
  eng::Sprite* faded = eng::Sprite::Create("white.png");
  faded->SetOpacity(128);
  faded->SetPosition(700, 600);
  scene_->AddChild(faded);
  eng::Sprite* negative = eng::Sprite::Create("halves.png");
  negative->SetScaleX(-1);  // a negative scale mirrors as well
  negative->SetPosition(400, 400);
  scene_->AddChild(negative);
  h_.Capture();
  EXPECT_TRUE(SameRgb(At(100, 40), kBlue));
  EXPECT_TRUE(SameRgb(At(370, 40), kBlue));  // left side shows the right half
  EXPECT_TRUE(SameRgb(At(430, 40), kGreen));
  EXPECT_TRUE(SameRgb(At(370, 240), kBlue));
  EXPECT_TRUE(SameRgb(At(600, 40), kRed));
  EXPECT_TRUE(SameRgb(At(700, 40), {128, 128, 128, 255}, 3));
}

TEST_F(Render, TurnedAndShearedPicturesKeepTheirSides) {
  // Turned clockwise by 90 degrees the picture's left (green) end points up.
  eng::Sprite* turned = eng::Sprite::Create("halves.png");
  turned->SetRotation(90);
  turned->SetPosition(200, 320);
  scene_->AddChild(turned);
  eng::Sprite* turned_mirror = eng::Sprite::Create("halves.png");
  turned_mirror->SetRotation(90);
  turned_mirror->SetFlipX(true);
  turned_mirror->SetPosition(400, 320);
  scene_->AddChild(turned_mirror);
  // A turned child of a stretched parent is sheared: drawn as two triangles.
  eng::Node* stretched = eng::Node::Create();
  stretched->SetScale(2, 1);
  stretched->SetPosition(350, 0);
  scene_->AddChild(stretched);
  eng::Sprite* sheared = eng::Sprite::Create("halves.png");
  sheared->SetRotation(45);
  sheared->SetPosition(150, 320);
  stretched->AddChild(sheared);
  h_.Capture();
  EXPECT_TRUE(SameRgb(At(200, 320 - 30), kGreen));  // 30 up from the centre
  EXPECT_TRUE(SameRgb(At(200, 320 + 30), kBlue));
  EXPECT_TRUE(SameRgb(At(400, 320 - 30), kBlue));
  EXPECT_TRUE(SameRgb(At(400, 320 + 30), kGreen));
  // The sheared one: up-left of its centre (650, 320) is its green end.
  EXPECT_TRUE(SameRgb(At(650 - 30, 320 - 15), kGreen, 40));
  EXPECT_TRUE(SameRgb(At(650 + 30, 320 + 15), kBlue, 40));
  EXPECT_TRUE(SameRgb(At(650 + 100, 320 - 60), {0, 0, 0, 255}));
}

// Opaque pictures are copied without blending: only where nothing of what lies below
// can show (full opacity, unturned); a picture with a see-through pixel always blends.
TEST_F(Render, OpaquePicturesSkipBlendingOnlyWhereNothingBelowShows) {
  const std::string& d = h_.TempDir();
  ASSERT_TRUE(eng::testing::WritePng(d + "/ground.png", 960, 640, kGreen));
  // Red with one see-through column at the far right.
  ASSERT_TRUE(eng::testing::WritePng(d + "/holed.png", 100, 50, [](int x, int) {
    return x < 99 ? kRed : Color4{0, 0, 0, 0};
  }));
  eng::Sprite* ground = eng::Sprite::Create("ground.png");
  ASSERT_NE(ground, nullptr);
  ground->SetPosition(480, 320);
  scene_->AddChild(ground);
  eng::Sprite* holed = eng::Sprite::Create("holed.png");
  holed->SetPosition(200, 540);
  scene_->AddChild(holed);
  eng::Sprite* turned = eng::Sprite::Create("red.png");
  turned->SetRotation(45);
  turned->SetPosition(500, 320);
  scene_->AddChild(turned);
  eng::Sprite* faded = eng::Sprite::Create("white.png");
  faded->SetOpacity(128);
  faded->SetPosition(800, 320);
  scene_->AddChild(faded);
  eng::Sprite* tinted = eng::Sprite::Create("white.png");
  tinted->SetColor({0, 0, 255});
  tinted->SetPosition(800, 100);
  scene_->AddChild(tinted);
  h_.Capture();
  EXPECT_TRUE(eng::SdlTextureIsOpaque(*ground->GetTexture()));
  EXPECT_FALSE(eng::SdlTextureIsOpaque(*holed->GetTexture()));
  EXPECT_TRUE(SameRgb(At(200, 100), kRed));
  EXPECT_TRUE(SameRgb(At(249, 100), kGreen));            // the see-through column
  EXPECT_TRUE(SameRgb(At(500, 320), kRed));              // the turned one's centre
  EXPECT_TRUE(SameRgb(At(500 - 48, 320 - 48), kGreen));  // a corner of its bounding box
  EXPECT_TRUE(SameRgb(At(800, 320), {128, 255, 128, 255}, 3));
  EXPECT_TRUE(SameRgb(At(800, 540), kBlue));
}

// Unscaled pictures on whole pixels are sampled nearest (the same pixels, cheaper); scaled
// or turned ones keep the backend's filter, linear in the window.
TEST_F(Render, OnlyUnscaledPicturesAreSampledNearest) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");  // as the window backend sets it
  const std::string& d = h_.TempDir();
  ASSERT_TRUE(eng::testing::WritePng(d + "/plain.png", 40, 40, kRed));
  ASSERT_TRUE(eng::testing::WritePng(d + "/scaled.png", 40, 40, kGreen));
  ASSERT_TRUE(eng::testing::WritePng(d + "/turned.png", 40, 40, kBlue));
  eng::Sprite* plain = eng::Sprite::Create("plain.png");
  eng::Sprite* scaled = eng::Sprite::Create("scaled.png");
  eng::Sprite* turned = eng::Sprite::Create("turned.png");
  SDL_ResetHint(SDL_HINT_RENDER_SCALE_QUALITY);
  ASSERT_TRUE(plain && scaled && turned);
  plain->SetPosition(100.5f, 100);
  scaled->SetPosition(300, 100);
  scaled->SetScale(0.8f);
  turned->SetPosition(500, 100);
  turned->SetRotation(30);
  for (eng::Sprite* s : {plain, scaled, turned}) scene_->AddChild(s);
  h_.Capture();
  const auto mode = [](eng::Sprite* s) {
    SDL_ScaleMode m = SDL_ScaleModeBest;
    SDL_GetTextureScaleMode(eng::SdlTextureOf(*s->GetTexture()), &m);
    return m;
  };
  EXPECT_EQ(mode(plain), SDL_ScaleModeNearest);
  EXPECT_EQ(mode(scaled), SDL_ScaleModeLinear);
  EXPECT_EQ(mode(turned), SDL_ScaleModeLinear);
  // The same picture scaled in a later frame is filtered again.
  plain->SetScale(1.1f);
  h_.Capture();
  EXPECT_EQ(mode(plain), SDL_ScaleModeLinear);
  EXPECT_TRUE(SameRgb(At(100, 540), kRed));
}

// What a window-filling opaque picture hides is not drawn; anything that lets the
// pictures below show (fading, turning, a clip, a see-through pixel, not filling the
// window) keeps them drawn.
TEST_F(Render, PicturesHiddenByAWindowFillingOpaquePictureAreLeftOut) {
  const std::string& d = h_.TempDir();
  ASSERT_TRUE(eng::testing::WritePng(d + "/ground.png", 960, 640, kGreen));
  ASSERT_TRUE(eng::testing::WritePng(d + "/holed_ground.png", 960, 640, [](int x, int) {
    return x == 0 ? Color4{0, 0, 0, 0} : kGreen;
  }));
  struct Case {
    const char* name;
    const char* picture;
    std::function<void(eng::Sprite* cover, eng::Node* holder)> change;
    uint64_t drawn;  // of the two pictures
  } cases[] = {
      {"covering", "ground.png", {}, 1},
      {"faded", "ground.png", [](eng::Sprite* c, eng::Node*) { c->SetOpacity(254); }, 2},
      {"faded parent", "ground.png",
       [](eng::Sprite*, eng::Node* h) {
         h->SetCascadeOpacity(true);
         h->SetOpacity(200);
       },
       2},
      {"turned", "ground.png", [](eng::Sprite* c, eng::Node*) { c->SetRotation(180); }, 2},
      {"clipped", "ground.png",
       [](eng::Sprite*, eng::Node* h) { h->SetClipRect(eng::Rect(0, 0, 960, 640)); }, 2},
      {"smaller", "ground.png", [](eng::Sprite* c, eng::Node*) { c->SetScale(0.99f); }, 2},
      {"see-through pixel", "holed_ground.png", {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene_->RemoveAllChildren();
    eng::Sprite* below = eng::Sprite::Create("red.png");
    below->SetPosition(1, 1);  // its corner shows at the see-through column
    scene_->AddChild(below);
    eng::Node* holder = eng::Node::Create();
    scene_->AddChild(holder);
    eng::Sprite* cover = eng::Sprite::Create(c.picture);
    ASSERT_NE(cover, nullptr);
    cover->SetPosition(480, 320);
    holder->AddChild(cover);
    if (c.change) c.change(cover, holder);
    const uint64_t before = h_.GetDirector().GetRenderer()->DrawCalls();
    h_.Capture();
    EXPECT_EQ(h_.GetDirector().GetRenderer()->DrawCalls() - before, c.drawn);
  }
  // Drawn after the cover, a picture still shows.
  scene_->RemoveAllChildren();
  eng::Sprite* ground = eng::Sprite::Create("ground.png");
  ground->SetPosition(480, 320);
  scene_->AddChild(ground);
  eng::Sprite* above = eng::Sprite::Create("red.png");
  above->SetPosition(200, 100);
  scene_->AddChild(above);
  h_.Capture();
  EXPECT_TRUE(SameRgb(At(200, 540), kRed));
  EXPECT_TRUE(SameRgb(At(600, 100), kGreen));
}

TEST_F(Render, CharAtlasCellsFromTheFirstCharacterAnchoredAtTheLowerLeft) {
  eng::CharAtlas* a = eng::CharAtlas::Create("3x0", "digits.png", 10, 20, '0');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ContentSize(), (eng::Size{30, 20}));
  a->SetPosition(100, 100);  // its lower-left corner
  scene_->AddChild(a);
  h_.Capture();
  EXPECT_TRUE(SameRgb(At(105, 530), {70, 100, 200, 255}));  // '3'
  EXPECT_TRUE(SameRgb(At(115, 530), {0, 0, 0, 255}));       // 'x' has no cell
  EXPECT_TRUE(SameRgb(At(125, 530), {10, 100, 200, 255}));  // '0'
  a->SetString("9");
  h_.Capture();
  EXPECT_TRUE(SameRgb(At(105, 530), {190, 100, 200, 255}));
}

TEST_F(Render, CharAtlasWithNamedCellsDrawsEachCharacterFromItsCell) {
  // Ten digits and a minus sign after them; the digits keep their cells.
  ASSERT_TRUE(eng::testing::WriteStripPng(h_.TempDir() + "/signed.png", 10, 20, 11, [](int i) {
    return Color4{static_cast<uint8_t>(20 * i + 10), 100, 200, 255};
  }));
  eng::CharAtlas* a = eng::CharAtlas::Create("", "signed.png", 10, 20, "0123456789-");
  ASSERT_NE(a, nullptr);
  a->SetPosition(100, 100);
  scene_->AddChild(a);
  struct Case {
    const char* text;
    std::vector<int> cells;  // -1: blank
  };
  const Case cases[] = {{"-5", {10, 5}}, {"90", {9, 0}}, {".-:", {-1, 10, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    a->SetString(c.text);
    h_.Capture();
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      EXPECT_EQ(a->CellOf(c.text[i]), c.cells[i]);
      const Color4 want = c.cells[i] < 0
                              ? Color4{0, 0, 0, 255}
                              : Color4{static_cast<uint8_t>(20 * c.cells[i] + 10), 100, 200, 255};
      EXPECT_TRUE(SameRgb(At(105 + 10 * static_cast<int>(i), 530), want)) << i;
    }
  }
  // The consecutive form knows no minus below its first character.
  eng::CharAtlas* plain = eng::CharAtlas::Create("-5", "signed.png", 10, 20, '0');
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->CellOf('-'), -1);
  EXPECT_EQ(plain->CellOf(':'), 10);
}

TEST_F(Render, MessageBoxesDrawTheLookTheyAreGivenAndTheirPlainOneWithout) {
  const std::string& d = h_.TempDir();
  ASSERT_TRUE(eng::testing::WritePng(d + "/panel.png", 300, 200, kGreen));
  ASSERT_TRUE(eng::testing::WritePng(d + "/ok.png", 100, 40, kRed));
  ASSERT_TRUE(eng::testing::WritePng(d + "/ok_held.png", 100, 40, kBlue));
  eng::SystemMessageBox& boxes = eng::Director::Shared().MessageBoxes();
  struct Case {
    const char* what;
    eng::MessageBoxStyle style;
    Color4 panel, button, held;  // panel: inside the box above the button
  };
  const Color4 plain_panel{250, 243, 228, 255}, plain_button{52, 132, 196, 255};
  const Case cases[] = {
      {"given",
       {.panel = "panel.png", .button = "ok.png", .button_pressed = "ok_held.png"},
       kGreen,
       kRed,
       kBlue},
      {"no held picture: darkened",
       {.panel = "panel.png", .button = "ok.png"},
       kGreen,
       kRed,
       {190, 0, 0, 255}},
      {"none", {}, plain_panel, plain_button, plain_button},
      {"a missing picture",
       {.panel = "panel.png", .button = "gone.png"},
       plain_panel,
       plain_button,
       plain_button},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.SetStyle(c.style);
    eng::ShowMessageBox("text", "title");
    const eng::Rect ok = boxes.OkButtonRect();
    const int ok_x = static_cast<int>(ok.origin.x) + 4,
              ok_y = 640 - static_cast<int>(ok.origin.y) - 4;
    h_.Capture();
    EXPECT_TRUE(SameRgb(At(480 - 140, 320), c.panel));  // a side of the panel, clear of text
    EXPECT_TRUE(SameRgb(At(ok_x, ok_y), c.button));
    h_.TouchDown({ok.MidX(), ok.MidY()});
    h_.Capture();
    EXPECT_TRUE(SameRgb(At(ok_x, ok_y), c.held, 4));
    h_.TouchUp({ok.MidX(), ok.MidY()});
    EXPECT_FALSE(boxes.IsShowing());
  }
  // The given look's button is the picture's size, centred, near the panel's foot.
  boxes.SetStyle({.panel = "panel.png", .button = "ok.png"});
  eng::ShowMessageBox("text", "title");
  EXPECT_EQ(boxes.OkButtonRect(), eng::Rect(430, 220 + 24, 100, 40));
  boxes.Clear();
  boxes.SetStyle({});
}

TEST_F(Render, NineSliceKeepsCornersAndStretchesTheMiddle) {
  eng::NineSlice* n = eng::NineSlice::Create("nine.png");
  ASSERT_NE(n, nullptr);
  n->SetPreferredSize({200, 100});
  n->SetAnchorPoint({0, 0});
  n->SetPosition(100, 100);  // window pixels x 100..300, y 440..540 from the top
  scene_->AddChild(n);
  h_.Capture();
  EXPECT_TRUE(SameRgb(At(105, 445), kRed));    // top-left corner
  EXPECT_TRUE(SameRgb(At(115, 445), kBlue));   // the corner kept its 10 pixels
  EXPECT_TRUE(SameRgb(At(295, 535), kRed));    // bottom-right corner
  EXPECT_TRUE(SameRgb(At(200, 490), kGreen));  // stretched centre
  EXPECT_TRUE(SameRgb(At(105, 490), kBlue));   // left edge
}

TEST_F(Render, NoPixelOfAClippedSubtreeOutsideItsRectangle) {
  eng::Node* clip = eng::Node::Create();
  clip->SetClipRect(eng::Rect(100, 200, 200, 150));  // window pixels, bottom-left origin
  scene_->AddChild(clip);
  eng::Sprite* big = eng::Sprite::Create("white.png");
  big->SetScale(20);
  big->SetPosition(300, 300);
  clip->AddChild(big);
  // A nested clip only narrows it.
  eng::Node* inner = eng::Node::Create();
  inner->SetClipRect(eng::Rect(250, 0, 500, 1000));
  clip->AddChild(inner);
  eng::Sprite* red = eng::Sprite::Create("red.png");
  red->SetScale(20);
  red->SetPosition(300, 300);
  inner->AddChild(red);
  ASSERT_TRUE(h_.Capture());
  int lit_outside = 0, lit_inside = 0;
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 960; ++x) {
      Color4 c = At(x, y);
      bool lit = c.r || c.g || c.b;
      bool inside = x >= 100 && x < 300 && y >= 640 - 350 && y < 640 - 200;
      (inside ? lit_inside : lit_outside) += lit;
      if (lit && x >= 250 && inside) {
        EXPECT_TRUE(SameRgb(c, kRed)) << x << "," << y;
      }
      if (lit && x < 250) {
        EXPECT_TRUE(SameRgb(c, {255, 255, 255, 255})) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(lit_outside, 0);
  EXPECT_EQ(lit_inside, 200 * 150);
}

TEST_F(Render, ChineseTextUsesTheResolvedCjkFont) {
  auto face = eng::ResolveFontFamily("simhei");
  ASSERT_TRUE(face.has_value()) << "no CJK font installed (fonts-noto-cjk or fonts-wqy-zenhei)";
  const eng::Font* f = eng::Fonts::Get("simhei", 32);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->HasGlyph(0x4E2D));
  eng::Label* l = eng::Label::Create("中文提示", "simhei", 32);
  l->SetColor({255, 255, 0});
  l->SetPosition(480, 320);
  scene_->AddChild(l);
  EXPECT_GT(l->ContentSize().width, 4 * 24);
  h_.Capture();
  int yellow = 0;
  for (int y = 300; y < 340; ++y)
    for (int x = 400; x < 560; ++x) yellow += SameRgb(At(x, y), {255, 255, 0, 255}, 30);
  EXPECT_GT(yellow, 200);  // glyph strokes, not empty boxes
}

TEST_F(Render, LabelsWrapInTheirBoxAndAlign) {
  const eng::Font* f = eng::Fonts::Get("simhei", 20);
  ASSERT_NE(f, nullptr);
  auto lines = eng::WrapText(f, "one two three four five six", 90);
  EXPECT_GT(lines.size(), 2u);
  for (auto& l : lines) {
    EXPECT_LE(f->Width(l), 90) << l;
  }
  EXPECT_EQ(eng::WrapText(f, "甲乙\n丙", 0), (std::vector<std::string>{"甲乙", "丙"}));
  // CJK text breaks between characters.
  EXPECT_GT(eng::WrapText(f, "快点嘛还要上街克呢快点嘛还要上街克呢", 100).size(), 2u);
  eng::Label* boxed =
      eng::Label::Create("短", "simhei", 20, {230, 75}, eng::HAlign::Left, eng::VAlign::Top);
  EXPECT_EQ(boxed->ContentSize(), (eng::Size{230, 75}));
  boxed->SetAnchorPoint({0, 1});
  boxed->SetPosition(100, 600);
  scene_->AddChild(boxed);
  h_.Capture();
  int lit_top_left = 0, lit_far = 0;
  for (int y = 40; y < 65; ++y)
    for (int x = 100; x < 125; ++x) lit_top_left += At(x, y).r > 100;
  for (int y = 40; y < 115; ++y)
    for (int x = 200; x < 330; ++x) lit_far += At(x, y).r > 100;
  EXPECT_GT(lit_top_left, 10);
  EXPECT_EQ(lit_far, 0);
}

TEST_F(Render, TexturesAreMadeAgainWhenTheRendererChanges) {
  eng::Sprite* s = eng::Sprite::Create("red.png");
  s->SetPosition(50, 50);
  scene_->AddChild(s);
  eng::Label* l = eng::Label::Create("文字", "simhei", 40);
  l->SetPosition(300, 300);
  scene_->AddChild(l);
  h_.Backend().Resize(1280, 720);  // a new renderer, as after a device reset
  h_.Step();
  h_.Capture();
  EXPECT_TRUE(SameRgb(At(50, 670), kRed));
  int lit = 0;
  for (int y = 395; y < 445; ++y)
    for (int x = 260; x < 340; ++x) lit += At(x, y).r > 100;
  EXPECT_GT(lit, 50);
}

TEST_F(Render, MissingPictureGivesNull) {
  EXPECT_EQ(eng::Sprite::Create("no-such.png"), nullptr);
  EXPECT_EQ(eng::MenuItemImage::Create("no-such.png", "red.png", nullptr), nullptr);
  EXPECT_EQ(eng::Sprite::Create("../escape.png"), nullptr);
}

}  // namespace
