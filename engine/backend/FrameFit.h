#pragma once
// Where the frame (the size the screens laid out for) lands in a window's drawable
// of another size: scaled the same on both axes, as large as fits, centred.
#include "engine/base/Types.h"

namespace eng {

// Scaled by `scale` into `viewport`, both in drawable pixels with origin top left.
struct FrameFit {
  Size frame;
  float scale = 1;
  Rect viewport;
  // A drawable pixel position to frame pixels (origin top left); outside the
  // frame for a point on a bar.
  Vec2 ToFrame(Vec2 drawable) const;
  // Frame pixels (origin top left) to drawable pixels.
  Rect ToDrawable(const Rect& frame_rect) const;
};
// The largest whole-pixel fit of `frame` into `drawable` keeping its aspect ratio.
FrameFit FitFrame(Size frame, Size drawable);

}  // namespace eng
