// A resized window draws the fixed-size frame scaled and centred: the mapping
// between drawable and frame pixels, and drawing and clipping through it in the
// software renderer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/backend/sdl/WindowBackend.h"
#include "engine/render/sdl/SdlRenderer.h"

namespace {
using eng::Rect;
using eng::Size;
using eng::Vec2;

struct FitCase {
  const char* name;
  Size drawable;
  float scale;
  Rect viewport;
};

const Size kFrame{960, 640};

const FitCase kFits[] = {
    {"same", {960, 640}, 1, {0, 0, 960, 640}},
    {"double", {1920, 1280}, 2, {0, 0, 1920, 1280}},
    {"half", {480, 320}, 0.5f, {0, 0, 480, 320}},
    {"wider_side_bars", {1920, 1000}, 1.5625f, {210, 0, 1500, 1000}},
    {"taller_top_bars", {1200, 1200}, 1.25f, {0, 200, 1200, 800}},
    {"odd_bar_width", {1001, 640}, 1, {20, 0, 960, 640}},
    {"narrow_shrunk", {300, 700}, 0.3125f, {0, 250, 300, 200}},
    {"minimised", {0, 0}, 1, {0, 0, 960, 640}},
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFit, ScalesTheFrameIntoTheLargestCentredViewport) {
  const FitCase& c = GetParam();
  eng::FrameFit f = eng::FitFrame(kFrame, c.drawable);
  EXPECT_EQ(f.frame, kFrame);
  EXPECT_FLOAT_EQ(f.scale, c.scale);
  EXPECT_EQ(f.viewport, c.viewport);
}

TEST_P(WindowFit, MapsDrawablePixelsBackToFramePixels) {
  const FitCase& c = GetParam();
  eng::FrameFit f = eng::FitFrame(kFrame, c.drawable);
  const Rect& v = c.viewport;
  auto near = [](Vec2 a, Vec2 b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f;
  };
  EXPECT_TRUE(near(f.ToFrame(v.origin), {0, 0}));
  EXPECT_TRUE(near(f.ToFrame({v.MaxX(), v.MaxY()}), {kFrame.width, kFrame.height}));
  // The demo's login button, 160 from the left and 120 from the top of the frame.
  Vec2 button{v.MinX() + 160 * c.scale, v.MinY() + 120 * c.scale};
  EXPECT_TRUE(near(f.ToFrame(button), {160, 120}));
  // There and back.
  Rect r(100, 290, 300, 150);
  Rect back = f.ToDrawable(r);
  EXPECT_TRUE(near(f.ToFrame(back.origin), r.origin));
  EXPECT_TRUE(near(f.ToFrame({back.MaxX(), back.MaxY()}), {r.MaxX(), r.MaxY()}));
  // A click on a bar lands outside the frame, so it hits nothing.
  if (v.MinX() > 0) {
    EXPECT_LT(f.ToFrame({v.MinX() - 1, v.MinY() + 10}).x, 0);
  }
  if (v.MinY() > 0) {
    EXPECT_LT(f.ToFrame({v.MinX() + 10, v.MinY() - 1}).y, 0);
  }
}

// Draws through the fit into a software renderer: blue over the whole frame, red
// inside two nested clips, and checks where every colour landed.
TEST_P(WindowFit, DrawsAndClipsTheFrameInsideTheViewport) {
  const FitCase& c = GetParam();
  // A minimised window keeps drawing the frame unscaled: look at it frame-sized.
  const Size out = c.drawable.width > 0 ? c.drawable : kFrame;
  const int w = static_cast<int>(out.width), h = static_cast<int>(out.height);
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
      SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
  ASSERT_NE(surface, nullptr) << SDL_GetError();
  std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> sdl(
      SDL_CreateSoftwareRenderer(surface.get()), SDL_DestroyRenderer);
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  eng::FrameFit fit = eng::FitFrame(kFrame, c.drawable);
  eng::ApplyFrameFit(sdl.get(), fit);

  eng::SdlRenderer r(sdl.get(), kFrame, 1);
  r.Begin({0, 0, 0, 255});
  r.FillRect(eng::Affine{}, kFrame, {0, 0, 255, 255});
  // Frame pixels, origin bottom left; the intersection is x 250..400, y 200..300.
  r.PushClip(Rect(100, 200, 300, 150));
  r.PushClip(Rect(250, 100, 350, 200));
  r.FillRect(eng::Affine{}, kFrame, {255, 0, 0, 255});
  r.PopClip();
  r.PopClip();
  SDL_RenderFlush(sdl.get());

  // The same rectangles in drawable pixels (origin top left).
  const Rect red = fit.ToDrawable(Rect(250, kFrame.height - 300, 150, 100));
  const Rect& frame = fit.viewport;
  auto inside = [](const Rect& a, float x, float y, float margin) {
    return x > a.MinX() + margin && x < a.MaxX() - margin && y > a.MinY() + margin &&
           y < a.MaxY() - margin;
  };
  const float m = 1.5f;
  int checked = 0, wrong = 0;
  for (int y = 0; y < h; y += 3) {
    for (int x = 0; x < w; x += 3) {
      float px = x + 0.5f, py = y + 0.5f;
      const char* want = nullptr;
      if (inside(red, px, py, m))
        want = "red";
      else if (inside(frame, px, py, m) && !inside(red, px, py, -m))
        want = "blue";
      else if (!inside(frame, px, py, -m))
        want = "black";
      if (!want) continue;  // an edge, where filtering may blend
      auto* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
      uint32_t p = reinterpret_cast<uint32_t*>(row)[x] & 0xffffff;
      uint32_t expect = want[0] == 'r' ? 0xff0000 : want[2] == 'u' ? 0x0000ff : 0;
      ++checked;
      if (p != expect && ++wrong <= 5)
        ADD_FAILURE() << "drawable pixel (" << x << ", " << y << ") should be " << want << ", is 0x"
                      << std::hex << p;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << checked << " pixels checked";
}

INSTANTIATE_TEST_SUITE_P(Engine, WindowFit, ::testing::ValuesIn(kFits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// With no display SDL quietly offers its invisible drivers; opening a "window" nobody can
// see must fail so the program can say so, unless a driver was asked for by name.
TEST(WindowOpen, FailsWithoutADisplayUnlessADriverWasChosen) {
  const char* keep_driver = std::getenv("SDL_VIDEODRIVER");
  const std::string driver = keep_driver != nullptr ? keep_driver : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  {
    eng::WindowBackend window;
    EXPECT_FALSE(window.Open({}));
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  {
    eng::WindowBackend window;
    EXPECT_TRUE(window.Open({}));
  }
  if (driver.empty()) {
    unsetenv("SDL_VIDEODRIVER");
  } else {
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
  }
}
