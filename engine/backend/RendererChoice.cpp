/*
 * Decides between SDL's own renderer and GL from facts gathered by the caller, and gives the
 * reason as text for the log. It only compares strings, so the caller can ask once before GL
 * exists and again with the name GL reports.
 */
#include "engine/backend/RendererChoice.h"

#include <algorithm>
#include <cctype>

namespace eng {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast matters: tolower is undefined for a negative char.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (EqualsNoCase(text.substr(i, part.size()), part)) return true;
  return false;
}

// Mesa reads the variable as a boolean: these say no, anything else set says yes.
bool SaysYes(std::string_view value) {
  // Empty stands for unset, so it is no yes; "False" is a no, while "off" is not on the list and
  // counts as yes.
  if (value.empty()) return false;
  for (std::string_view no : {"0", "n", "no", "f", "false"})
    if (EqualsNoCase(value, no)) return false;
  return true;
}

}  // namespace

bool IsSoftwareGl(std::string_view gl_renderer) {
  for (std::string_view soft :
       {"llvmpipe", "softpipe", "swrast", "swiftshader", "software rasterizer"})
    if (ContainsNoCase(gl_renderer, soft)) return true;
  return false;
}

RendererChoice ChooseRenderer(const RendererFacts& f) {
  // The order is the rule: an explicit hint beats everything, then the environment's demand for
  // software GL, then GL's own name, and the display's answer only when no name is known.
  if (!f.hint.empty()) return {RendererKind::kHinted, "SDL_RENDER_DRIVER=" + std::string(f.hint)};
  if (SaysYes(f.libgl_always_software))
    return {RendererKind::kSoftware,
            "LIBGL_ALWAYS_SOFTWARE=" + std::string(f.libgl_always_software) +
                " makes GL a software rasteriser"};
  if (!f.gl_renderer.empty()) {
    if (IsSoftwareGl(f.gl_renderer))
      return {RendererKind::kSoftware,
              "GL is " + std::string(f.gl_renderer) + ", a software rasteriser"};
    return {RendererKind::kGl, "GL is " + std::string(f.gl_renderer)};
  }
  switch (f.direct) {
    case DirectRendering::kAbsent:
      return {RendererKind::kSoftware,
              "the X server offers no DRI3, DRI2 or vendor GL, so GL would be a software "
              "rasteriser"};
    case DirectRendering::kOffered:
      return {RendererKind::kGl, "the X server offers " + std::string(f.direct_by)};
    case DirectRendering::kUnknown:
      // No answer falls through to GL, whose name can then be checked.
      break;
  }
  return {RendererKind::kGl, "the display cannot tell before GL starts"};
}

}  // namespace eng
