/*
 * Checks the pure functions that interpret tile bytes and meld records: which bytes are tiles,
 * what picture and voice they get, how an action maps to a meld type, how a meld is stored in
 * bytes and how its tiles are laid out. Each test compares results with a table or with a rule
 * worked out independently, and none shares state with another.
 */
#include "Classes/table/TileModel.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(TileCodes, EveryByteLooksAsItShould) {
  int kinds = 0;
  for (int b = 0; b < 256; ++b) {
    const auto tile = static_cast<std::uint8_t>(b);
    // The high four bits are the suit and the low four the rank: 0x35 is suit 3, rank 5. Suits 1
    // to 3 have nine ranks, suit 4 has seven.
    const int suit = b >> 4, rank = b & 15;
    const bool kind = (suit >= 1 && suit <= 3 && rank >= 1 && rank <= 9) || (suit == 4 && rank >= 1 && rank <= 7);
    kinds += kind;
    EXPECT_EQ(IsTileKind(tile), kind) << b;
    EXPECT_EQ(TileFacePicture(tile).empty(), !kind) << b;
    // Zero is no tile kind, yet it draws as a back; the other bytes outside the kinds, such as
    // 0x1A or 0xFF, draw nothing.
    const TileLook want = b == 0 ? TileLook::FaceDown : kind ? TileLook::Face : TileLook::Nothing;
    EXPECT_EQ(TileLookOf(tile), want) << b;
  }
  // Three suits of nine plus seven make 34.
  EXPECT_EQ(kinds, 34);
}

TEST(TileCodes, FacesNamesAndVoices) {
  struct Case {
    std::uint8_t tile;
    bool face_test;
    const char* picture;
    int voice;
  };
  // The face test is looser than the kind test, so passing it does not promise a picture. The
  // voice number reads the two hex digits as decimal, so 0x23 gives 23, not 35; zero means no
  // voice.
  const Case cases[] = {
      {0x23, true, "card_2_3.png", 23}, {0x11, true, "card_1_1.png", 11},
      {0x39, true, "card_3_9.png", 39}, {0x47, true, "card_4_7.png", 47},
      {0x48, true, "", 0},              {0x5A, true, "", 0},  // passes the face test, no picture
      {0x1A, true, "", 0},              {0x20, false, "", 0},
      {0x0A, false, "", 0},             {0x00, false, "", 0},
      {0xFF, true, "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTileFace(c.tile), c.face_test) << int(c.tile);
    EXPECT_EQ(TileFacePicture(c.tile), c.picture) << int(c.tile);
    EXPECT_EQ(TileVoiceNumber(c.tile), c.voice) << int(c.tile);
  }
}

// A single bit n from 0 to 6 gives type n + 1, so 0x004 is type 3. Higher bits, no bit, or several
// bits at once, such as 0x028, give 0.
TEST(TileActions, EachMeldActionHasItsType) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0x001, 1}, {0x002, 2}, {0x004, 3}, {0x008, 4}, {0x010, 5}, {0x020, 6}, {0x040, 7},
      {0x080, 0}, {0x100, 0}, {0x000, 0}, {0x003, 0}, {0x028, 0},
  };
  for (const auto& [action, type] : cases) EXPECT_EQ(MeldTypeOfAction(action), type) << action;
}

TEST(TileMeldRecord, ReadsAndWritesLittleEndian) {
  const std::array<std::uint8_t, kComboMahjongSize> wire = {0x06, 0, 0, 0, 4, 0x35, 0x35, 0x35, 0x35, 0xAA, 0xBB, 0xCC};
  const tagComboMahjong m = ReadComboMahjong(wire.data());
  EXPECT_EQ(m.type, 6u);
  EXPECT_EQ(m.tile_count, 4);
  EXPECT_EQ(m.tiles[3], 0x35);
  std::array<std::uint8_t, kComboMahjongSize> out{};
  // The non-zero fill proves that the writer itself clears the last three bytes, instead of
  // leaving them untouched. The 0xAA, 0xBB, 0xCC read from the wire are not carried over.
  out.fill(0x77);
  WriteComboMahjong(m, out.data());
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 9, wire.begin()));
  EXPECT_EQ(out[9] | out[10] | out[11], 0);
  const std::array<std::uint8_t, kComboMahjongSize> big = {0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(ReadComboMahjong(big.data()).type, 0x01020304u);
}

// In the expected rows 255 marks an empty place and 0 a face-down tile.
struct MeldCase {
  std::uint32_t type;
  std::array<std::uint8_t, 4> tiles;
  std::array<std::uint8_t, 3> lower;
  std::array<std::uint8_t, 3> upper;
};

// The lower row runs backwards: 0x11, 0x12, 0x13 becomes 0x13, 0x12, 0x11. With four tiles, the
// third goes on top of the middle and the fourth takes the first lower place, as type 5 shows with
// four different tiles. Types 1 to 4 ignore the fourth byte, and unknown types leave both rows
// empty.
TEST(TileMeldPicture, ArrangesEachType) {
  const MeldCase cases[] = {
      {1, {0x11, 0x12, 0x13, 0xFF}, {0x13, 0x12, 0x11}, {255, 255, 255}},
      {2, {0x21, 0x22, 0x23, 0x99}, {0x23, 0x22, 0x21}, {255, 255, 255}},
      {3, {0x31, 0x32, 0x33, 0xFF}, {0x33, 0x32, 0x31}, {255, 255, 255}},
      {4, {0x41, 0x41, 0x41, 0xFF}, {0x41, 0x41, 0x41}, {255, 255, 255}},
      {5, {0x15, 0x16, 0x17, 0x18}, {0x18, 0x16, 0x15}, {255, 0x17, 255}},
      {7, {0x25, 0x25, 0x25, 0x25}, {0x25, 0x25, 0x25}, {255, 0x25, 255}},
      {6, {0x35, 0x35, 0x35, 0x35}, {0x35, 0x35, 0x35}, {255, 0, 255}},
      {0, {0x11, 0x11, 0x11, 0x11}, {255, 255, 255}, {255, 255, 255}},
      {8, {0x11, 0x11, 0x11, 0x11}, {255, 255, 255}, {255, 255, 255}},
      {0x100, {0x11, 0x11, 0x11, 0x11}, {255, 255, 255}, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    tagComboMahjong m{};
    // The tile count stays zero, so the layout has to follow from the type alone.
    m.type = c.type;
    std::copy(c.tiles.begin(), c.tiles.end(), m.tiles);
    const MeldPicture p = ArrangeMeldPicture(m);
    EXPECT_TRUE(std::equal(c.lower.begin(), c.lower.end(), p.lower)) << c.type;
    EXPECT_TRUE(std::equal(c.upper.begin(), c.upper.end(), p.upper)) << c.type;
  }
}

}  // namespace
