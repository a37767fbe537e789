/*
 * Adds up kind counts and lists them as tile codes, stopping early once the output span is full.
 */
#include "rules/Tiles.h"

namespace mjrules {

int TileCount(const Counts& c) {
  int n = 0;
  for (uint8_t v : c) n += v;
  return n;
}

int ListTiles(const Counts& c, std::span<uint8_t> out) {
  size_t n = 0;
  for (int k = 0; k < kKinds; ++k)
    for (int i = 0; i < c[k] && n < out.size(); ++i) out[n++] = CodeOf(k);
  return static_cast<int>(n);
}

}  // namespace mjrules
