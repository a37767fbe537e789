// Frame cost of a busy scene (400 sprites, 40 labels, 10 character atlases) in the
// software renderer at 960x640, next to a bare SDL loop drawing the same textures
// at the same places. Prints the ratio at the end (goal: at most 1.3). TableBench.cpp
// adds the real table mid-round beside a bare loop of as many sprites (goal: at most 2).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/backend/sdl/HeadlessBackend.h"
#include "engine/core/TextureCache.h"
#include "engine/render/sdl/SdlRenderer.h"

namespace {

// The bare loop turns these into up to 480 copies: 400 sprites, 40 labels and 10 atlases of four
// digits.
constexpr int kSprites = 400, kLabels = 40, kAtlases = 10;

// Gives nine different pictures, since 9 is a multiple of 3: 0 is card_1_1, 1 is card_2_2, 3 is
// card_1_4, and 9 is card_1_1 again.
std::string TileName(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "card_%d_%d.png", 1 + i % 3, 1 + i % 9);
  return buf;
}
// Centres in 20 columns and 20 rows, y upwards: sprite 0 is at (25, 34), sprite 399 at (918, 604).
eng::Vec2 TileAt(int i) {
  return {25 + 47.0f * (i % 20), 34 + 30.0f * (i / 20)};
}
eng::Vec2 LabelAt(int i) {
  return {60 + 210.0f * (i % 4), 40 + 58.0f * (i / 4)};
}
// The lower left corner of a digit row, not its centre; the bare loop places its digits by the
// same rule.
eng::Vec2 AtlasAt(int i) {
  return {20 + 90.0f * i, 600};
}

// Each benchmark makes its own. The destructor resets the director while the backend still exists,
// then detaches it, so the director is not left pointing at a destroyed backend.
struct World {
  eng::HeadlessBackend backend{960, 640};
  World() {
    eng::Assets::SetDirectory(MJ_SOURCE_DIR "/assets");
    eng::Director::Shared().SetBackend(&backend);
  }
  ~World() {
    eng::Director::Shared().Reset();
    eng::Director::Shared().SetBackend(nullptr);
  }
};

void BM_EngineFrame(benchmark::State& state) {
  World w;
  eng::Director& d = eng::Director::Shared();
  eng::Scene* scene = eng::Scene::Create();
  for (int i = 0; i < kSprites; ++i) {
    eng::Sprite* s = eng::Sprite::Create(TileName(i));
    if (!s) {
      state.SkipWithError("the assets are missing");
      return;
    }
    s->SetPosition(TileAt(i));
    scene->AddChild(s);
  }
  for (int i = 0; i < kLabels; ++i) {
    eng::Label* l = eng::Label::Create("标签文字 " + std::to_string(i), "simhei", 22);
    l->SetPosition(LabelAt(i));
    scene->AddChild(l);
  }
  for (int i = 0; i < kAtlases; ++i) {
    eng::CharAtlas* a = eng::CharAtlas::Create("1234", "Timer_num.png", 23, 38, '0');
    a->SetPosition(AtlasAt(i));
    scene->AddChild(a);
  }
  d.RunWithScene(scene);
  // One frame before timing starts keeps first-draw work out of the measured frames.
  d.RunFrame(1.0f / 60);
  for (auto _ : state) {
    d.RunFrame(1.0f / 60);
    w.backend.Capture();
  }
}

// Works out every texture and rectangle beforehand, so the timed loop holds only the clear, the
// copies and the present.
void BM_BareSdlFrame(benchmark::State& state) {
  World w;
  SDL_Renderer* r = w.backend.Sdl();
  struct Copy {
    SDL_Texture* tex;
    SDL_Rect src, dst;
  };
  std::vector<Copy> copies;
  // Each label is released at the end of its loop pass; these references keep its texture alive
  // while copies holds the raw SDL pointer.
  std::vector<eng::Ref<eng::Texture>> keep;
  const int H = 640;
  for (int i = 0; i < kSprites; ++i) {
    eng::Texture* t = eng::TextureCache::Shared().Get(TileName(i));
    if (!t) {
      state.SkipWithError("the assets are missing");
      return;
    }
    // SDL wants the top left corner with y downwards, the design point is a centre with y upwards.
    // Sprite 0 at y 34 gets its top at 640 - 34 - half its height.
    eng::Vec2 p = TileAt(i);
    copies.push_back({eng::SdlTextureOf(*t),
                      {0, 0, t->Width(), t->Height()},
                      {static_cast<int>(p.x) - t->Width() / 2,
                       H - static_cast<int>(p.y) - t->Height() / 2, t->Width(), t->Height()}});
  }
  for (int i = 0; i < kLabels; ++i) {
    // The same text textures the labels make.
    eng::Ref<eng::Label> l(eng::Label::Create("标签文字 " + std::to_string(i), "simhei", 22));
    eng::Texture* t = l->GetTexture();
    if (!t) continue;
    keep.emplace_back(t);
    eng::Vec2 p = LabelAt(i);
    copies.push_back({eng::SdlTextureOf(*t),
                      {0, 0, t->Width(), t->Height()},
                      {static_cast<int>(p.x) - t->Width() / 2,
                       H - static_cast<int>(p.y) - t->Height() / 2, t->Width(), t->Height()}});
  }
  eng::Texture* digits = eng::TextureCache::Shared().Get("Timer_num.png");
  for (int i = 0; i < kAtlases; ++i) {
    eng::Vec2 p = AtlasAt(i);
    for (int c = 0; c < 4; ++c)
      copies.push_back({eng::SdlTextureOf(*digits),
                        {23 * (c + 1), 0, 23, 38},
                        {static_cast<int>(p.x) + 23 * c, H - static_cast<int>(p.y) - 38, 23, 38}});
  }
  for (auto _ : state) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (const Copy& c : copies) SDL_RenderCopy(r, c.tex, &c.src, &c.dst);
    SDL_RenderPresent(r);
  }
}

// The reporter stores times in each benchmark's own unit, so the two sides of a ratio must use the
// same one.
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSdlFrame)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Takes plain iteration runs only, not aggregates such as means; with repetitions under one name
  // the last run stays. The base call still prints the usual table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

// Written out instead of BENCHMARK_MAIN() because the ratios need the custom reporter after the
// runs.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A filter on the command line can leave out either benchmark; the ratio is then not printed.
  auto e = reporter.times.find("BM_EngineFrame"), b = reporter.times.find("BM_BareSdlFrame");
  if (e != reporter.times.end() && b != reporter.times.end() && b->second > 0)
    std::printf("engine frame / bare SDL frame: %.2f (goal: at most 1.30)\n",
                e->second / b->second);
  // These names are registered in TableBench.cpp and looked up as text: renaming one there
  // silently drops its ratio here.
  e = reporter.times.find("BM_TableFrame");
  b = reporter.times.find("BM_BareSdlTableFrame");
  if (e != reporter.times.end() && b != reporter.times.end() && b->second > 0)
    std::printf("table frame / bare SDL frame of as many sprites: %.2f (goal: at most 2.00)\n",
                e->second / b->second);
  // Only the divisor changes; e is still the table frame.
  b = reporter.times.find("BM_BareSdlTableReplay");
  if (e != reporter.times.end() && b != reporter.times.end() && b->second > 0)
    std::printf("table frame / its own list replayed, all blended: %.2f\n", e->second / b->second);
  benchmark::Shutdown();
  return 0;
}
