/*
 * Turns drawing requests into a list of calls and gives out images that have a size and a name but
 * no pixels. The names link the two sides: LoadPicture and RenderText put one on the image, and
 * DrawTexture can read it back through NameOf for the call it records. Calls pile up over frames,
 * as Begin adds a Clear without dropping earlier ones; ClearCalls empties the lists but leaves the
 * draw count.
 */
#include "engine/testing/RecordingRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/render/Texture.h"
#include "engine/services/Log.h"

namespace eng::testing {
namespace {

class RecordedImage : public TextureImage {
 public:
  RecordedImage(std::string name, int w, int h) : name_(std::move(name)), w_(w), h_(h) {}
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  int w_, h_;
};

class FixedFont : public Font {
 public:
  explicit FixedFont(int size) : size_(size) {}
  int Height() const override { return size_; }
  int LineSkip() const override { return size_ + size_ / 5; }
  // At size 20, "a" adds 10 and "é" adds 20: its lead byte counts and its continuation byte
  // (10xxxxxx) is skipped.
  float Width(std::string_view utf8) const override {
    float w = 0;
    for (unsigned char c : utf8) {
      if (c < 0x80)
        w += static_cast<float>(size_) / 2;
      else if ((c & 0xC0) != 0x80)
        w += static_cast<float>(size_);  // a lead byte: one wide character
    }
    return w;
  }
  bool HasGlyph(uint32_t) const override { return true; }

 private:
  int size_;
};

// Width and height from a PNG's header (big-endian, after the 8-byte signature and
// the IHDR chunk's length and type).
bool PngSize(const std::string& path, int* w, int* h) {
  // 24 bytes reach to the end of the height field, and the pixels are not decoded. Bytes 00 00 03
  // C0 at offset 16 make a width of 960.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char b[24];
  const bool ok =
      std::fread(b, 1, sizeof b, f) == sizeof b && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
  std::fclose(f);
  if (!ok) return false;
  *w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
  *h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
  return *w > 0 && *h > 0;
}

// Without a path the name comes from the recorded image, as for rendered text; an image of another
// class gives an empty string.
std::string NameOf(const Texture& tex) {
  if (!tex.Path().empty()) return tex.Path();
  const auto* img = dynamic_cast<const RecordedImage*>(tex.Image());
  return img ? img->Name() : std::string();
}

}  // namespace

void RecordingRenderer::Begin(Color4 clear) {
  calls_.push_back({Call::Kind::Clear, {}, {}, {}, clear});
}

void RecordingRenderer::DrawTexture(const Texture& tex, const Rect& src, const Affine& to_world,
                                    Size size, Color3 tint, uint8_t alpha, bool, bool) {
  // A draw that could not be seen is neither counted nor recorded.
  if (alpha == 0 || size.width <= 0 || size.height <= 0) return;
  ++draw_calls_;
  calls_.push_back({Call::Kind::Texture,
                    NameOf(tex),
                    src,
                    to_world.ApplyToRect(Rect(0, 0, size.width, size.height)),
                    {tint.r, tint.g, tint.b, alpha}});
}

void RecordingRenderer::FillRect(const Affine& to_world, Size size, Color4 color) {
  if (color.a == 0 || size.width <= 0 || size.height <= 0) return;
  ++draw_calls_;
  calls_.push_back(
      {Call::Kind::Fill, {}, {}, to_world.ApplyToRect(Rect(0, 0, size.width, size.height)), color});
}

void RecordingRenderer::PushClip(const Rect& frame_pixels) {
  calls_.push_back({Call::Kind::PushClip, {}, {}, frame_pixels, {}});
}

void RecordingRenderer::PopClip() {
  calls_.push_back({Call::Kind::PopClip, {}, {}, {}, {}});
}

std::unique_ptr<TextureImage> RecordingRenderer::LoadPicture(const std::string& path) {
  int w = 0, h = 0;
  if (!PngSize(path, &w, &h)) {
    ENG_LOGE("cannot read picture %s", path.c_str());
    return nullptr;
  }
  return std::make_unique<RecordedImage>(path, w, h);
}

std::unique_ptr<Font> RecordingRenderer::OpenFont(const std::string&, int size, int) {
  return std::make_unique<FixedFont>(size);
}

std::unique_ptr<TextureImage> RecordingRenderer::RenderText(const Font& font, std::string_view text,
                                                            Size box, HAlign, VAlign) {
  // Empty text gives no image and is left out of the recorded texts.
  if (text.empty()) return nullptr;
  texts_.emplace_back(text);
  std::vector<std::string> lines = WrapText(&font, text, box.width);
  float w = 0;
  for (const auto& l : lines) w = std::max(w, font.Width(l));
  // Three lines at size 20 are 2 * 24 + 20 = 68 high: the skip applies between lines, not after
  // the last.
  const int h = static_cast<int>(lines.size() - 1) * font.LineSkip() + font.Height();
  // A positive box side wins over the measured one and is rounded up, 100.5 to 101; the image is
  // at least 1 pixel each way.
  const int W = box.width > 0 ? static_cast<int>(std::ceil(box.width)) : static_cast<int>(w);
  const int H = box.height > 0 ? static_cast<int>(std::ceil(box.height)) : h;
  return std::make_unique<RecordedImage>("text:" + std::string(text), W > 0 ? W : 1, H > 0 ? H : 1);
}

}  // namespace eng::testing
