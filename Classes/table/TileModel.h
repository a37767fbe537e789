#pragma once
// The one-byte tile code, the claim action bits, the meld record and what to draw for each.
//
// A tile is suit * 16 + rank: suits 1..3 ranked 1..9, honours (suit 4) ranked 1..7, 34 kinds.
// 0 is a tile whose face is unknown (drawn face down), 255 is no tile (nothing drawn).

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::uint8_t kTileFaceDown = 0;
inline constexpr std::uint8_t kTileNone = 255;

inline constexpr int kChairCount = 4;
inline constexpr int kMaxHandTiles = 14;
inline constexpr int kWallTiles = 136;
inline constexpr int kWallTilesPerSide = 34;
inline constexpr int kDiscardPlaces = 54;
inline constexpr int kDiscardPlacesShown = 27;
inline constexpr int kMaxMelds = 4;

constexpr int TileSuit(std::uint8_t tile) { return tile >> 4; }
constexpr int TileRank(std::uint8_t tile) { return tile & 0x0F; }

// The table's face test: a byte below 16 or with rank 0 is never a face. A byte that passes it
// may still be no tile kind at all (0x5A); use IsTileKind before drawing or naming a face.
constexpr bool IsTileFace(std::uint8_t tile) { return tile >= 16 && TileRank(tile) != 0; }

// One of the 34 kinds.
constexpr bool IsTileKind(std::uint8_t tile) {
  const int suit = TileSuit(tile), rank = TileRank(tile);
  if (suit >= 1 && suit <= 3) return rank >= 1 && rank <= 9;
  if (suit == 4) return rank >= 1 && rank <= 7;
  return false;
}

// The voice file number: suit and rank as two decimal digits (0x23 -> 23); 0 for a byte that
// is not a tile kind.
constexpr int TileVoiceNumber(std::uint8_t tile) {
  return IsTileKind(tile) ? TileSuit(tile) * 10 + TileRank(tile) : 0;
}

enum class TileLook {
  Nothing,   // 255, and every byte outside the 34 kinds
  FaceDown,  // 0
  Face,      // one of the 34 kinds
};

constexpr TileLook TileLookOf(std::uint8_t tile) {
  if (tile == kTileFaceDown) return TileLook::FaceDown;
  return IsTileKind(tile) ? TileLook::Face : TileLook::Nothing;
}

// "card_<suit>_<rank>.png" for the 34 kinds; empty for anything else (there is no picture).
// With the high-contrast set chosen, "card_hc_<suit>_<rank>.png": large corner indices and
// suit marks told apart by shape, not by colour alone.
std::string TileFacePicture(std::uint8_t tile);
// The face set the table draws with (process-wide, like the screen proportions; the table
// sets it from the stored switch). Off at start.
void SetHighContrastTiles(bool on);
bool HighContrastTiles();

// Bodies the faces are drawn on, and the backs.
inline constexpr const char* kTileBodyLarge = "handcardbg.png";      // own hand, played, kong pair
inline constexpr const char* kTileBodyUpright = "cardv_w.png";       // top/bottom seats, bars, result
inline constexpr const char* kTileBodyLying = "cardh_w.png";         // left/right seats
inline constexpr const char* kTileFaceDownUpright = "cardV_0_0.png";
inline constexpr const char* kTileFaceDownLying = "cardH_0_0.png";
inline constexpr const char* kTileBackOpposite = "UserMah_0.png";
inline constexpr const char* kTileBackSide = "UserMah_1.png";        // right seat mirrored

// Claim action bits (a 32-bit mask offered by the server; the client answers with one).
inline constexpr std::uint32_t ACTION_PASS = 0x000;
inline constexpr std::uint32_t ACTION_CHI_LOW = 0x001;     // claimed tile lowest: t, t+1, t+2
inline constexpr std::uint32_t ACTION_CHI_MIDDLE = 0x002;  // t-1, t, t+1
inline constexpr std::uint32_t ACTION_CHI_HIGH = 0x004;    // t-2, t-1, t
inline constexpr std::uint32_t ACTION_PENG = 0x008;
inline constexpr std::uint32_t ACTION_KONG_DISCARD = 0x010;
inline constexpr std::uint32_t ACTION_KONG_CONCEALED = 0x020;
inline constexpr std::uint32_t ACTION_KONG_ADDED = 0x040;
inline constexpr std::uint32_t ACTION_KONG_REPLACEMENT = 0x080;  // pick one of two tiles
inline constexpr std::uint32_t ACTION_HU = 0x100;

// Meld types 1..7, one per meld-making action.
inline constexpr std::uint32_t MELD_CHI_LOW = 1;
inline constexpr std::uint32_t MELD_CHI_MIDDLE = 2;
inline constexpr std::uint32_t MELD_CHI_HIGH = 3;
inline constexpr std::uint32_t MELD_PENG = 4;
inline constexpr std::uint32_t MELD_KONG_DISCARD = 5;
inline constexpr std::uint32_t MELD_KONG_CONCEALED = 6;
inline constexpr std::uint32_t MELD_KONG_ADDED = 7;

// The meld type an action produces (exactly one bit set), 0 for any other value.
constexpr std::uint32_t MeldTypeOfAction(std::uint32_t action) {
  switch (action) {
    case ACTION_CHI_LOW: return MELD_CHI_LOW;
    case ACTION_CHI_MIDDLE: return MELD_CHI_MIDDLE;
    case ACTION_CHI_HIGH: return MELD_CHI_HIGH;
    case ACTION_PENG: return MELD_PENG;
    case ACTION_KONG_DISCARD: return MELD_KONG_DISCARD;
    case ACTION_KONG_CONCEALED: return MELD_KONG_CONCEALED;
    case ACTION_KONG_ADDED: return MELD_KONG_ADDED;
    default: return 0;
  }
}

// A meld (12 bytes on the wire, little-endian). Places of tiles beyond tile_count hold 255 or
// whatever the sender left there.
struct tagComboMahjong {
  std::uint32_t type;        // 1..7
  std::uint8_t tile_count;   // 3 for types 1-4, 4 for types 5-7
  std::uint8_t tiles[4];
  std::uint8_t padding[3];
};
inline constexpr std::size_t kComboMahjongSize = 12;
static_assert(sizeof(tagComboMahjong) == kComboMahjongSize);
static_assert(offsetof(tagComboMahjong, tile_count) == 4 && offsetof(tagComboMahjong, tiles) == 5);

// in / out point at kComboMahjongSize bytes; the padding is not read and written as zeros.
tagComboMahjong ReadComboMahjong(const std::uint8_t* in);
void WriteComboMahjong(const tagComboMahjong& meld, std::uint8_t* out);

// A meld as drawn: three lower places L1..L3 and three upper ones U1..U3 (an upper place lies
// on the lower place of the same number). lower[0] is L1.
struct MeldPicture {
  std::uint8_t lower[3];
  std::uint8_t upper[3];
};

// Every place 255, then filled by type (1..7 only; any other type pictures nothing). A
// concealed kong shows a face-down tile (0) on top of the middle.
MeldPicture ArrangeMeldPicture(const tagComboMahjong& meld);
