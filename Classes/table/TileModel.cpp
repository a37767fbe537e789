/*
 * Turns tile codes and meld records into what the table draws, and melds to and from their 12 wire
 * bytes. The picture names follow one process-wide switch, read on each call, so names fetched
 * before a change stay as they were. A received meld is unpacked first, then arranged into places
 * by its type.
 */
#include "Classes/table/TileModel.h"

#include <cstdio>
#include <cstring>

namespace {
bool g_high_contrast_tiles = false;
}  // namespace

void SetHighContrastTiles(bool on) {
  g_high_contrast_tiles = on;
}
bool HighContrastTiles() {
  return g_high_contrast_tiles;
}

std::string TileFacePicture(std::uint8_t tile) {
  if (!IsTileKind(tile)) return {};
  // The kind test above keeps suit and rank to one digit, so the longest name, such as
  // card_hc_4_7.png, takes 16 bytes with its terminator.
  char name[24];
  std::snprintf(name, sizeof name, g_high_contrast_tiles ? "card_hc_%d_%d.png" : "card_%d_%d.png",
                TileSuit(tile), TileRank(tile));
  return name;
}

tagComboMahjong ReadComboMahjong(const std::uint8_t* in) {
  tagComboMahjong m{};
  // Built byte by byte, so host byte order does not matter: 05 00 00 00 gives 5.
  m.type = static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
  m.tile_count = in[4];
  std::memcpy(m.tiles, in + 5, sizeof m.tiles);
  return m;
}

void WriteComboMahjong(const tagComboMahjong& m, std::uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(m.type >> (8 * i));
  out[4] = m.tile_count;
  std::memcpy(out + 5, m.tiles, sizeof m.tiles);
  // Clears bytes 9 to 11, which would otherwise keep the buffer's old contents.
  std::memset(out + 9, 0, 3);
}

MeldPicture ArrangeMeldPicture(const tagComboMahjong& meld) {
  MeldPicture p;
  std::memset(p.lower, kTileNone, sizeof p.lower);
  std::memset(p.upper, kTileNone, sizeof p.upper);
  switch (meld.type) {
    case MELD_CHI_LOW:
    case MELD_CHI_MIDDLE:
    case MELD_CHI_HIGH:
    case MELD_PENG:
      // Places run opposite to the stored order: tiles 0x11, 0x12, 0x13 give lower 0x13, 0x12,
      // 0x11.
      p.lower[0] = meld.tiles[2];
      p.lower[1] = meld.tiles[1];
      p.lower[2] = meld.tiles[0];
      break;
    case MELD_KONG_DISCARD:
    case MELD_KONG_ADDED:
    case MELD_KONG_CONCEALED:
      p.lower[0] = meld.tiles[3];
      p.lower[1] = meld.tiles[1];
      p.lower[2] = meld.tiles[0];
      p.upper[1] = meld.type == MELD_KONG_CONCEALED ? kTileFaceDown : meld.tiles[2];
      break;
    default:
      break;
  }
  return p;
}
