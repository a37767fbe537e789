// Which renderer a window gets: the user's SDL_RENDER_DRIVER always; SDL's software renderer
// where GL could only be a software rasteriser (told by the X server before GL starts, by
// LIBGL_ALWAYS_SOFTWARE, or by GL's own name once it runs); GL where a GPU draws it.
#include <gtest/gtest.h>

#include "engine/backend/RendererChoice.h"

namespace {
using eng::ChooseRenderer;
using eng::DirectRendering;
using eng::RendererFacts;
using eng::RendererKind;

struct ChoiceCase {
  const char* name;
  const char* hint;
  const char* libgl_always_software;
  DirectRendering direct;
  const char* gl_renderer;
  RendererKind want;
};

constexpr auto kUnknown = DirectRendering::kUnknown;
constexpr auto kOffered = DirectRendering::kOffered;
constexpr auto kAbsent = DirectRendering::kAbsent;
constexpr auto kHinted = RendererKind::kHinted;
constexpr auto kSoftware = RendererKind::kSoftware;
constexpr auto kGl = RendererKind::kGl;

const ChoiceCase kCases[] = {
    // The user's choice wins over everything else.
    {"hint_opengl_on_xvfb", "opengl", "1", kAbsent, "", kHinted},
    {"hint_software_on_a_gpu", "software", "", kOffered, "", kHinted},
    {"hint_over_software_gl_name", "opengl", "", kUnknown, "llvmpipe (LLVM 15.0.6, 256 bits)",
     kHinted},
    // Mesa told to rasterise in software.
    {"libgl_software_with_dri3", "", "1", kOffered, "", kSoftware},
    {"libgl_software_true", "", "true", kUnknown, "", kSoftware},
    {"libgl_software_zero_is_off", "", "0", kOffered, "", kGl},
    {"libgl_software_false_is_off", "", "False", kOffered, "", kGl},
    // Before GL starts: the X server's answer.
    {"xvfb_or_vnc", "", "", kAbsent, "", kSoftware},
    {"x_server_with_dri", "", "", kOffered, "", kGl},
    {"wayland_or_other", "", "", kUnknown, "", kGl},
    // Once GL runs: its name.
    {"llvmpipe", "", "", kUnknown, "llvmpipe (LLVM 15.0.6, 256 bits)", kSoftware},
    {"softpipe", "", "", kUnknown, "softpipe", kSoftware},
    {"swiftshader", "", "", kUnknown, "Google SwiftShader", kSoftware},
    {"old_mesa_swrast", "", "", kUnknown, "Software Rasterizer", kSoftware},
    {"dri3_but_llvmpipe", "", "", kOffered, "llvmpipe (LLVM 12.0.0, 128 bits)", kSoftware},
    {"intel", "", "", kOffered, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", kGl},
    {"nvidia", "", "", kOffered, "NVIDIA GeForce RTX 3060/PCIe/SSE2", kGl},
    {"virgl", "", "", kUnknown, "virgl (Mesa Intel(R) Xe Graphics)", kGl},
};

TEST(RendererChoice, TableOfCases) {
  for (const ChoiceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    RendererFacts f;
    f.hint = c.hint;
    f.libgl_always_software = c.libgl_always_software;
    f.direct = c.direct;
    f.direct_by = c.direct == kOffered ? "DRI3" : "";
    f.gl_renderer = c.gl_renderer;
    const eng::RendererChoice got = ChooseRenderer(f);
    EXPECT_EQ(got.kind, c.want);
    EXPECT_FALSE(got.why.empty());
  }
}

TEST(RendererChoice, WhyNamesTheReason) {
  RendererFacts f;
  f.direct = kAbsent;
  EXPECT_NE(ChooseRenderer(f).why.find("DRI3"), std::string::npos);
  f.direct = kOffered;
  f.direct_by = "NV-GLX";
  EXPECT_NE(ChooseRenderer(f).why.find("NV-GLX"), std::string::npos);
  f.gl_renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
  EXPECT_NE(ChooseRenderer(f).why.find("llvmpipe"), std::string::npos);
  f.hint = "opengles2";
  EXPECT_EQ(ChooseRenderer(f).why, "SDL_RENDER_DRIVER=opengles2");
}

}  // namespace
