#pragma once
// A renderer that draws nothing and records what it was asked: for tests of what a
// screen draws and of the engine's drawing without SDL. Pictures get their size
// from the PNG header; fonts are fixed-pitch (ASCII half the size wide, the rest
// the size), so text layout is predictable.
#include <string>
#include <vector>

#include "engine/director/Backend.h"
#include "engine/render/Renderer.h"

namespace eng::testing {

class RecordingRenderer : public Renderer {
 public:
  struct Call {
    enum class Kind { Clear, Texture, Fill, PushClip, PopClip } kind;
    std::string texture;  // a picture's path, or "text:<text>" for a text texture
    Rect src;             // texture pixels
    Rect world;           // the drawn rectangle's box in window points
    Color4 color;         // tint and alpha, or the fill colour, or the clear colour
  };

  explicit RecordingRenderer(Size pixel_size = {960, 640}) : pixels_(pixel_size) {}
  float PixelsPerPoint() const override { return 1; }
  Size PixelSize() const override { return pixels_; }

  void Begin(Color4 clear) override;
  using Renderer::DrawTexture;
  void DrawTexture(const Texture& tex, const Rect& src, const Affine& to_world, Size size,
                   Color3 tint, uint8_t alpha, bool flip_x, bool flip_y) override;
  void FillRect(const Affine& to_world, Size size, Color4 color) override;
  void PushClip(const Rect& frame_pixels) override;
  void PopClip() override;
  uint64_t DrawCalls() const override { return draw_calls_; }

  std::unique_ptr<TextureImage> LoadPicture(const std::string& path) override;
  std::unique_ptr<Font> OpenFont(const std::string& path, int size, int index) override;
  std::unique_ptr<TextureImage> RenderText(const Font& font, std::string_view text, Size box,
                                           HAlign h, VAlign v) override;

  const std::vector<Call>& Calls() const { return calls_; }
  // The texts labels asked for, in order.
  const std::vector<std::string>& TextsRendered() const { return texts_; }
  // Forgets the calls and the texts recorded so far.
  void ClearCalls() {
    calls_.clear();
    texts_.clear();
  }

 private:
  Size pixels_;
  std::vector<Call> calls_;
  std::vector<std::string> texts_;
  uint64_t draw_calls_ = 0;
};

// A backend for the director that draws into a RecordingRenderer on request.
class RecordingBackend : public Backend {
 public:
  explicit RecordingBackend(Size pixel_size = {960, 640}) : renderer_(pixel_size) {}
  Renderer* GetRenderer() override { return &renderer_; }
  Size PixelSize() const override { return renderer_.PixelSize(); }
  bool DrawsEveryFrame() const override { return false; }
  RecordingRenderer& Recorder() { return renderer_; }

 private:
  RecordingRenderer renderer_;
};

}  // namespace eng::testing
