/*
 * Plain float and byte values for placing, clipping and colouring things. Affine maps points
 * between coordinate spaces: products chain the maps, Inverse leads back, and ApplyToRect turns a
 * mapped rectangle into an upright Rect again. Rect is kept as an origin and a size, so its far
 * edges are computed on demand.
 */
#pragma once
// Geometry and colour values. Points: origin bottom left, y up. Angles in degrees,
// clockwise.
#include <cmath>
#include <cstdint>

namespace eng {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  // Compares floats exactly, so results reached by different arithmetic may differ in the last bit
  // and be unequal.
  constexpr bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
};

struct Size {
  float width = 0, height = 0;
  constexpr Size() = default;
  constexpr Size(float w, float h) : width(w), height(h) {}
  constexpr bool operator==(const Size&) const = default;
  constexpr Size operator*(float s) const { return {width * s, height * s}; }
};

struct Rect {
  Vec2 origin;
  Size size;
  constexpr Rect() = default;
  constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
  constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
  constexpr float MinX() const { return origin.x; }
  constexpr float MinY() const { return origin.y; }
  constexpr float MaxX() const { return origin.x + size.width; }
  constexpr float MaxY() const { return origin.y + size.height; }
  constexpr float MidX() const { return origin.x + size.width * 0.5f; }
  constexpr float MidY() const { return origin.y + size.height * 0.5f; }
  // Edges included, as a finger on a button's border still hits it.
  constexpr bool Contains(Vec2 p) const {
    return p.x >= MinX() && p.x <= MaxX() && p.y >= MinY() && p.y <= MaxY();
  }
  constexpr bool Intersects(const Rect& o) const {
    // Touching edges count: x ranges 0 to 10 and 10 to 20 intersect if the y ranges meet, although
    // Intersection gives such a pair zero size.
    return !(o.MinX() > MaxX() || o.MaxX() < MinX() || o.MinY() > MaxY() || o.MaxY() < MinY());
  }
  // Empty (zero size) when they do not overlap.
  Rect Intersection(const Rect& o) const {
    float x0 = std::fmax(MinX(), o.MinX()), y0 = std::fmax(MinY(), o.MinY());
    float x1 = std::fmin(MaxX(), o.MaxX()), y1 = std::fmin(MaxY(), o.MaxY());
    // Both sizes become 0 even if only one axis fails to overlap, so no negative size gets out.
    if (x1 <= x0 || y1 <= y0) return Rect(x0, y0, 0, 0);
    return Rect(x0, y0, x1 - x0, y1 - y0);
  }
  constexpr bool operator==(const Rect&) const = default;
};

struct Color3 {
  uint8_t r = 255, g = 255, b = 255;
  constexpr bool operator==(const Color3&) const = default;
};

struct Color4 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  constexpr bool operator==(const Color4&) const = default;
};

namespace colors {
inline constexpr Color3 kWhite{255, 255, 255};
inline constexpr Color3 kBlack{0, 0, 0};
}  // namespace colors

// x' = a*x + c*y + tx ; y' = b*x + d*y + ty
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Affine Scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Clockwise in a y-up frame.
  static Affine Rotate(float degrees) {
    float r = degrees * 3.14159265358979f / 180.0f;
    float cs = std::cos(r), sn = std::sin(r);
    // For 90 degrees this is about {0, -1, 1, 0}: the point (1, 0) goes to (0, -1), from right to
    // down.
    return {cs, -sn, sn, cs, 0, 0};
  }
  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // (this * o)(p) == this(o(p))
  Affine operator*(const Affine& o) const {
    // Order matters: Translate(10, 0) * Scale(2, 2) takes (1, 1) to (12, 2), while the reverse
    // product takes it to (22, 2).
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  Affine Inverse() const {
    float det = a * d - b * c;
    // A matrix that flattens an axis, such as a scale of 0, has no inverse; the identity is
    // returned instead of dividing by zero.
    if (det == 0) return {};
    float id = 1.0f / det;
    // For scale 2 and tx 10, det is 4 and the result has scale 0.5 and tx -5, which takes 12 back
    // to 1.
    return {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
  }
  // The axis-aligned box around a transformed rectangle.
  Rect ApplyToRect(const Rect& r) const;
};

inline Rect Affine::ApplyToRect(const Rect& r) const {
  // All four corners are needed, since rotation or a negative scale can make a different one the
  // extreme: a 2 by 1 rectangle at the origin turned by 90 degrees gives origin (0, -2) and size 1
  // by 2.
  Vec2 p[4] = {Apply({r.MinX(), r.MinY()}), Apply({r.MaxX(), r.MinY()}),
               Apply({r.MinX(), r.MaxY()}), Apply({r.MaxX(), r.MaxY()})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const Vec2& q : p) {
    x0 = std::fmin(x0, q.x);
    x1 = std::fmax(x1, q.x);
    y0 = std::fmin(y0, q.y);
    y1 = std::fmax(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace eng
