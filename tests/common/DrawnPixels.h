#pragma once
// What a node adds to the drawn frame: the window pixels under its box drawn with the node
// and without it. From these, the contrast of a text against what is behind it (the WCAG 2
// ratio of relative luminances, 1 to 21; 4.5 is the floor for normal text) and where a
// strip of glyphs put ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/director/Director.h"
#include "engine/core/Node.h"
#include "engine/nodes/Label.h"
#include "engine/testing/Harness.h"

namespace drawn {

struct Patch {
  int x0 = 0, y0 = 0, w = 0, h = 0;  // window pixels, (x0, y0) the top-left corner
  std::vector<eng::Color4> with, without;
  // Largest channel difference at (x, y) of the patch.
  int Diff(int x, int y) const {
    const eng::Color4 a = with[y * w + x], b = without[y * w + x];
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
  }
};

// Draws the frame twice, with `node` shown and hidden, over its box on screen.
inline Patch Capture(eng::testing::Harness& h, eng::Node* node) {
  Patch p;
  const eng::Rect box = node->WorldBoundingBox();
  const eng::Size win = eng::Director::Shared().WinSize();
  const int x1 = std::min(static_cast<int>(std::ceil(box.MaxX())), static_cast<int>(win.width));
  const int y1 =
      std::min(static_cast<int>(std::ceil(win.height - box.MinY())), static_cast<int>(win.height));
  p.x0 = std::max(0, static_cast<int>(std::floor(box.MinX())));
  p.y0 = std::max(0, static_cast<int>(std::floor(win.height - box.MaxY())));
  p.w = std::max(0, x1 - p.x0);
  p.h = std::max(0, y1 - p.y0);
  auto grab = [&](std::vector<eng::Color4>& out) {
    h.Capture();
    out.resize(static_cast<size_t>(p.w) * p.h);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) out[y * p.w + x] = h.Pixel(p.x0 + x, p.y0 + y);
  };
  const bool shown = node->IsVisible();
  node->SetVisible(true);
  grab(p.with);
  node->SetVisible(false);
  grab(p.without);
  node->SetVisible(shown);
  return p;
}

inline double Luminance(eng::Color4 c) {
  auto lin = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

inline double ContrastRatio(eng::Color4 a, eng::Color4 b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a drawn text against what is drawn behind it: over the pixels the text
// covers fully (those that changed by at least 80% of the most any pixel changed), the
// ratio of each to the same pixel without the text; a low quantile of these, so that a
// text that reads badly on part of its background fails. 0 when it draws nothing.
inline double TextContrast(eng::testing::Harness& h, eng::Node* text) {
  const Patch p = Capture(h, text);
  int most = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) most = std::max(most, p.Diff(x, y));
  if (most < 8) return 0;
  std::vector<double> ratios;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (p.Diff(x, y) * 5 >= most * 4)
        ratios.push_back(ContrastRatio(p.with[y * p.w + x], p.without[y * p.w + x]));
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 5];
}

// The rows (from the patch's top) where the node put ink between columns [x_from, x_to);
// top -1 when none.
struct Ink {
  int top = -1, bottom = -1;
};
inline Ink InkBetween(const Patch& p, int x_from, int x_to) {
  Ink ink;
  for (int y = 0; y < p.h; ++y)
    for (int x = std::max(0, x_from); x < std::min(p.w, x_to); ++x)
      if (p.Diff(x, y) >= 48) {
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
      }
  return ink;
}

// A strip of glyph cells (a CharAtlas whose text starts with '-' and a digit) drew a bar
// across the middle of its first cell and a glyph of nearly full height in its second.
inline ::testing::AssertionResult DrawsMinusThenDigit(eng::testing::Harness& h,
                                                      eng::CharAtlas* strip) {
  const std::size_t n = strip->String().size();
  if (n < 2) return ::testing::AssertionFailure() << "text \"" << strip->String() << "\"";
  const Patch p = Capture(h, strip);
  const int cw = p.w / static_cast<int>(n);
  const Ink minus = InkBetween(p, 0, cw), digit = InkBetween(p, cw, 2 * cw);
  if (minus.top < 0) return ::testing::AssertionFailure() << "nothing drawn in the first cell";
  if (minus.top * 10 < p.h * 3 || minus.bottom * 10 > p.h * 7)
    return ::testing::AssertionFailure()
           << "first cell inked on rows " << minus.top << ".." << minus.bottom << " of " << p.h;
  if (digit.top < 0 || digit.top * 4 > p.h || digit.bottom * 4 < p.h * 3)
    return ::testing::AssertionFailure()
           << "second cell inked on rows " << digit.top << ".." << digit.bottom << " of " << p.h;
  return ::testing::AssertionSuccess();
}

// The first label in the subtree (the text a text box draws), or null.
inline eng::Label* TextOf(eng::Node* n) {
  if (auto* l = dynamic_cast<eng::Label*>(n)) return l;
  for (eng::Node* c : n->Children())
    if (eng::Label* l = TextOf(c)) return l;
  return nullptr;
}

}  // namespace drawn
