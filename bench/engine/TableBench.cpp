// The real table mid-round (four hands, 44 discards, 6 melds, the wall, the clock) drawn by
// the engine in the software renderer at 960x640, next to a bare SDL loop of as many alpha
// sprites (a tile at each place the table draws) and a bare replay of the table's own list
// with every copy blended. The list is one frame recorded with the recording renderer.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/TextureCache.h"
#include "engine/render/Texture.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/testing/RecordingRenderer.h"
#include "tests/table/TableViewFixture.h"

namespace {

// Records the frame and, beside each picture, the SDL texture it came from.
class TextureRecorder : public eng::testing::RecordingRenderer {
 public:
  using RecordingRenderer::RecordingRenderer;
  using Renderer::DrawTexture;
  void DrawTexture(const eng::Texture& tex, const eng::Rect& src, const eng::Affine& to_world,
                   eng::Size size, eng::Color3 tint, uint8_t alpha, bool flip_x,
                   bool flip_y) override {
    const std::size_t before = Calls().size();
    RecordingRenderer::DrawTexture(tex, src, to_world, size, tint, alpha, flip_x, flip_y);
    if (Calls().size() > before) textures.push_back(eng::SdlTextureOf(tex));
  }
  std::vector<SDL_Texture*> textures;
};

class MidRoundTable : public tabletest::TableView {
 public:
  bool Open() {
    Configure(960, 640);
    if (::testing::Test::HasFatalFailure() || view_ == nullptr) return false;
    using namespace tabletest;
    Deliver(100, 41, Bytes{3, 5});
    Deliver(100, 47, Bytes{0});
    Deliver(100, 56, Int32(20));
    Deliver(100, 42, Wall(30, 120));
    // Chairs 0, 2 and 3 with two melds each; the player's own thirteen.
    Deliver(100, 43,
            Hand({7, 13, 7, 7},
                 {0x11, 0x13, 0x14, 0x16, 0x17, 0x22, 0x23, 0x24, 0x29, 0x32, 0x32, 0x35, 0x41}));
    Bytes melds(196, 0);
    for (int chair : {0, 2, 3}) {
      PutMeld(melds, chair * 48, 4, {0x31, 0x31, 0x31});
      PutMeld(melds, chair * 48 + 12, 1, {0x17, 0x18, 0x19});
      melds[192 + chair] = 2;
    }
    Deliver(100, 45, melds);
    Bytes discards(436, 255);
    std::memset(discards.data() + 216, 0, 216);
    const std::uint8_t tiles[11] = {0x19, 0x28, 0x33, 0x45, 0x12, 0x36,
                                    0x11, 0x29, 0x43, 0x21, 0x27};
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i < 11; ++i) discards[c * 54 + i] = tiles[(i + c) % 11];
      discards[432 + c] = 11;
    }
    Deliver(100, 65, discards);
    Deliver(100, 51, PlayingMah(0, 0x15));
    Deliver(100, 6, Clock(1, 15, 0));
    harness_->Advance(1.0);
    return !::testing::Test::HasFatalFailure();
  }
  void Close() { TearDown(); }
  eng::testing::Harness& H() { return *harness_; }

 private:
  void TestBody() override {}
};

struct Copy {
  SDL_Texture* tex;
  SDL_Rect src, dst;
  eng::Color4 fill;
};

// The recorded frame as plain copies (fills as filled rectangles).
std::vector<Copy> RecordFrame(std::size_t* sprites) {
  TextureRecorder rec({960, 640});
  rec.Begin({0, 0, 0, 255});
  if (eng::Scene* s = eng::Director::Shared().RunningScene()) s->Visit(rec, eng::Affine{}, 255);
  std::vector<Copy> copies;
  std::size_t t = 0;
  const float H = 640;
  for (const auto& c : rec.Calls()) {
    using K = eng::testing::RecordingRenderer::Call::Kind;
    if (c.kind != K::Texture && c.kind != K::Fill) continue;
    SDL_Rect dst{static_cast<int>(c.world.MinX()), static_cast<int>(H - c.world.MaxY()),
                 static_cast<int>(c.world.size.width), static_cast<int>(c.world.size.height)};
    if (c.kind == K::Fill) {
      copies.push_back({nullptr, {}, dst, c.color});
      continue;
    }
    SDL_Texture* tex = rec.textures[t++];
    if (!tex) continue;
    copies.push_back({tex,
                      {static_cast<int>(c.src.MinX()), static_cast<int>(c.src.MinY()),
                       static_cast<int>(c.src.size.width), static_cast<int>(c.src.size.height)},
                      dst,
                      {}});
  }
  *sprites = copies.size();
  return copies;
}

std::size_t DrawCalls() {
  std::size_t n = 0;
  RecordFrame(&n);
  return n;
}

void BM_TableFrame(benchmark::State& state) {
  MidRoundTable table;
  if (!table.Open()) {
    state.SkipWithError("the table did not open");
    return;
  }
  eng::Director& d = eng::Director::Shared();
  const uint64_t before = d.GetRenderer()->DrawCalls();
  for (auto _ : state) {
    d.RunFrame(1.0f / 60);
    table.H().Backend().Capture();
  }
  state.counters["draw_calls"] = static_cast<double>(DrawCalls());
  // What the engine drew per frame, covered pictures left out.
  state.counters["drawn"] = static_cast<double>(d.GetRenderer()->DrawCalls() - before) /
                            static_cast<double>(state.iterations());
  table.Close();
}

// Copies the frame's list with alpha blending.
void DrawCopies(SDL_Renderer* r, const std::vector<Copy>& copies) {
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  for (const Copy& c : copies) {
    if (c.tex) {
      SDL_RenderCopy(r, c.tex, &c.src, &c.dst);
    } else {
      SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(r, c.fill.r, c.fill.g, c.fill.b, c.fill.a);
      SDL_RenderFillRect(r, &c.dst);
    }
  }
  SDL_RenderPresent(r);
}

// As many alpha sprites as the table draws (a tile picture at each place): the reference.
void BM_BareSdlTableFrame(benchmark::State& state) {
  MidRoundTable table;
  if (!table.Open()) {
    state.SkipWithError("the table did not open");
    return;
  }
  std::size_t sprites = 0;
  std::vector<Copy> copies = RecordFrame(&sprites);
  eng::Texture* tile = eng::TextureCache::Shared().Get("card_1_1.png");
  if (!tile) {
    state.SkipWithError("the assets are missing");
    return;
  }
  SDL_Texture* t = eng::SdlTextureOf(*tile);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  const int w = tile->Width(), h = tile->Height();
  for (Copy& c : copies) {
    c.tex = t;
    c.src = {0, 0, w, h};
    c.dst = {std::clamp(c.dst.x, 0, 960 - w), std::clamp(c.dst.y, 0, 640 - h), w, h};
  }
  SDL_Renderer* r = table.H().Backend().Sdl();
  for (auto _ : state) DrawCopies(r, copies);
  state.counters["draw_calls"] = static_cast<double>(sprites);
  table.Close();
}

// The table's own list replayed, every copy blended (what the frame cost before opaque
// pictures were copied without blending).
void BM_BareSdlTableReplay(benchmark::State& state) {
  MidRoundTable table;
  if (!table.Open()) {
    state.SkipWithError("the table did not open");
    return;
  }
  std::size_t sprites = 0;
  const std::vector<Copy> copies = RecordFrame(&sprites);
  for (const Copy& c : copies)
    if (c.tex) SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_BLEND);
  SDL_Renderer* r = table.H().Backend().Sdl();
  for (auto _ : state) DrawCopies(r, copies);
  state.counters["draw_calls"] = static_cast<double>(sprites);
  table.Close();
}

BENCHMARK(BM_TableFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSdlTableFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSdlTableReplay)->Unit(benchmark::kMicrosecond);

}  // namespace
