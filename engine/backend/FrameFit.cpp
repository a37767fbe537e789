#include "engine/backend/FrameFit.h"

#include <algorithm>
#include <cmath>

namespace eng {

Vec2 FrameFit::ToFrame(Vec2 d) const {
  return {(d.x - viewport.MinX()) / scale, (d.y - viewport.MinY()) / scale};
}

Rect FrameFit::ToDrawable(const Rect& r) const {
  return Rect(viewport.MinX() + r.MinX() * scale, viewport.MinY() + r.MinY() * scale,
              r.size.width * scale, r.size.height * scale);
}

FrameFit FitFrame(Size frame, Size drawable) {
  FrameFit f;
  f.frame = frame;
  f.viewport = Rect(0, 0, frame.width, frame.height);
  // Minimised or not yet shown: keep drawing the frame as it is.
  if (frame.width <= 0 || frame.height <= 0 || drawable.width <= 0 || drawable.height <= 0)
    return f;
  f.scale = std::min(drawable.width / frame.width, drawable.height / frame.height);
  // SDL viewports are whole pixels; the bars share what is left.
  float w = std::min(drawable.width, std::round(frame.width * f.scale));
  float h = std::min(drawable.height, std::round(frame.height * f.scale));
  f.viewport =
      Rect(std::floor((drawable.width - w) / 2), std::floor((drawable.height - h) / 2), w, h);
  return f;
}

}  // namespace eng
