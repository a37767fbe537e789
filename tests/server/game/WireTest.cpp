// Every record the server sends, byte by byte at the offsets the client reads.
#include <gtest/gtest.h>

#include "server/game/Wire.h"

namespace mjserver::game::wire {
namespace {

using V = std::vector<uint8_t>;

// Numbers wider than a byte go out low byte first: 0x01020304 becomes 4, 3, 2, 1, and -2 becomes
// FE FF FF FF. Single bytes ahead of a 32-bit number are padded to a multiple of four, which is
// why JiangQuan has two zeros after 3, 4; its 258 is 0x102, hence 2, 1.
TEST(ServerWire, SmallRecordsHaveTheirExactBytes) {
  EXPECT_EQ(GameClock(ClockType::kClaim, 8, 3), (V{1, 8, 3}));
  EXPECT_EQ(GameStart(2, 6), (V{2, 6}));
  EXPECT_EQ(WallEnds(53, 134), (V{53, 134}));
  EXPECT_EQ(Banker(3), (V{3}));
  EXPECT_EQ(PlayingMah(1, 0x23), (V{1, 0x23}));
  EXPECT_EQ(OpenMah(54, 0x11), (V{54, 0x11}));
  EXPECT_EQ(BackMah(0x29, 0x21), (V{0x29, 0x21}));
  EXPECT_EQ(BasePoint(-2), (V{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(ActionType(2, 0x100), (V{2, 0, 0, 0, 0x00, 0x01, 0, 0}));
  EXPECT_EQ(GiftTime(0x01020304, 75), (V{4, 3, 2, 1, 75, 0, 0, 0}));
  EXPECT_EQ(JiangQuan(3, 4, 5, 258), (V{3, 4, 0, 0, 5, 0, 0, 0, 2, 1, 0, 0}));
  EXPECT_EQ(NormalJiangQuan(30, 7), (V{30, 0, 0, 0, 7, 0, 0, 0}));
  EXPECT_EQ(GameStatus(100), (V{100, 0}));
  EXPECT_EQ(Scene(), V(8, 0));
  const V choices = ScoreChoices(1, 5, 10);
  ASSERT_EQ(choices.size(), 24u);
  EXPECT_EQ(V(choices.begin(), choices.begin() + 12), (V{1, 0, 0, 0, 5, 0, 0, 0, 10, 0, 0, 0}));
}

// The flag fills bytes 0-3 and the action mask 4-7; four tile places follow at 8, with 255 in the
// unused ones, and the count is at 12. With no kongs all four places are 255 and the count is 0.
TEST(ServerWire, ActionPowerCarriesKongTilesAndTheirCount) {
  const uint8_t kongs[] = {0x11, 0x47};
  EXPECT_EQ(ActionPower(true, 0x060, kongs),
            (V{1, 0, 0, 0, 0x60, 0, 0, 0, 0x11, 0x47, 255, 255, 2, 0, 0, 0}));
  EXPECT_EQ(ActionPower(false, 0, {}), (V{0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0}));
}

// Four counts, one per chair, then 14 places for the receiver's own tiles: 4 + 14 = 18 bytes. Only
// the receiver's tiles are in the record; the other chairs appear as counts.
TEST(ServerWire, HandMahPadsTheOwnRow) {
  const uint8_t own[] = {0x11, 0x12};
  const V b = HandMah({2, 13, 13, 13}, own);
  ASSERT_EQ(b.size(), 18u);
  EXPECT_EQ(V(b.begin(), b.begin() + 7), (V{2, 13, 13, 13, 0x11, 0x12, 255}));
  EXPECT_EQ(b[17], 255);
}

TEST(ServerWire, ComboMahIsChairMajorWithCountsAt192) {
  std::array<ChairMelds, 4> melds{};
  melds[1][2] = MeldRec{5, 4, {0x33, 0x33, 0x33, 0x33}};
  const V b = ComboMah(melds, {0, 3, 0, 0});
  ASSERT_EQ(b.size(), 196u);
  // A meld takes 12 bytes (32-bit kind, count, four tiles, three of padding) and a chair has four,
  // so 48 per chair. Chair 1, meld 2 starts at 48 + 24 = 72, and the counts follow the melds at 4
  // * 48 = 192.
  const size_t at = 1 * 48 + 2 * 12;
  EXPECT_EQ(V(b.begin() + at, b.begin() + at + 12), (V{5, 0, 0, 0, 4, 0x33, 0x33, 0x33, 0x33, 0, 0, 0}));
  EXPECT_EQ(b[0 * 48 + 5], 255);  // unused places say "no tile"
  EXPECT_EQ(V(b.begin() + 192, b.end()), (V{0, 3, 0, 0}));
}

// In MingMah the hands take 4 * 14 = 56 bytes, so chair 3's last tile is at 55; 160 zero bytes
// separate them from the counts at 216. PlayedMah2 has 4 * 54 = 216 bytes of tiles, as many of
// marks, then the counts at 432, so a tile and its mark are 216 bytes apart.
TEST(ServerWire, MingMahAndPlayedMah2Offsets) {
  std::array<std::array<uint8_t, 14>, 4> hands{};
  hands[3][13] = 0x47;
  const V m = MingMah(hands, {1, 2, 3, 14});
  ASSERT_EQ(m.size(), 220u);
  EXPECT_EQ(m[3 * 14 + 13], 0x47);
  EXPECT_EQ(V(m.begin() + 56, m.begin() + 216), V(160, 0));
  EXPECT_EQ(V(m.begin() + 216, m.end()), (V{1, 2, 3, 14}));

  std::array<std::array<uint8_t, 54>, 4> rows{}, marks{};
  rows[2][5] = 0x19;
  marks[2][5] = 1;
  const V d = PlayedMah2(rows, marks, {0, 0, 6, 0});
  ASSERT_EQ(d.size(), 436u);
  EXPECT_EQ(d[2 * 54 + 5], 0x19);
  EXPECT_EQ(d[216 + 2 * 54 + 5], 1);
  EXPECT_EQ(d[432 + 2], 6);
}

// Scores are 64-bit, so -15 is F1 followed by seven FF bytes. The 14 hand places run from 48 to 61
// with their count at 62; melds start at 64, 12 bytes each, so the fourth is at 64 + 36 = 100. The
// two columns hold one 32-bit number per chair: chair 2 of the first is at 116 + 8, chair 3 of the
// second at 132 + 12.
TEST(ServerWire, GameEndRecord) {
  GameEnd e;
  e.scores = {-15, 5, 5, 5};
  e.hand_tiles.fill(255);
  e.hand_tiles[0] = 0x11;
  e.hand_count = 1;
  e.melds[3] = MeldRec{4, 3, {0x21, 0x21, 0x21, 255}};
  e.meld_count = 4;
  e.column_a = {0, 0, 3, 0};
  e.column_b = {1, 0, 0, 2};
  const V b = GameEndRecord(e);
  ASSERT_EQ(b.size(), 168u);
  EXPECT_EQ(V(b.begin(), b.begin() + 8), (V{0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(b[8], 5);
  EXPECT_EQ(b[48], 0x11);
  EXPECT_EQ(b[49], 255);
  EXPECT_EQ(b[62], 1);
  EXPECT_EQ(V(b.begin() + 64 + 36, b.begin() + 64 + 45), (V{4, 0, 0, 0, 3, 0x21, 0x21, 0x21, 255}));
  EXPECT_EQ(b[112], 4);
  EXPECT_EQ(b[116 + 8], 3);
  EXPECT_EQ(b[132], 1);
  EXPECT_EQ(b[132 + 12], 2);
  EXPECT_EQ(V(b.begin() + 148, b.end()), V(20, 0));
}

// The kind is at 0, the sender's chair at 8 and the text from 12 to the end, which leaves it 64 of
// the 76 bytes.
TEST(ServerWire, ChatRecordRoundTrips) {
  Chat c;
  c.kind = 3;
  c.sender_chair = 2;
  c.text[0] = 'h';
  c.text[1] = 'i';
  const V b = ChatRecord(c);
  ASSERT_EQ(b.size(), 76u);
  EXPECT_EQ(V(b.begin(), b.begin() + 14), (V{3, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'}));
  const auto back = ReadChat(b);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, 3u);
  EXPECT_EQ(back->text, c.text);
}

// A record one byte short or long is refused, not read in part. Within the right size the bytes
// after an action's tile are ignored, as the three 9s show, and the table score is taken from the
// second 32-bit number.
TEST(ServerWire, ClientRecordsNeedTheirExactSize) {
  EXPECT_EQ(ReadPlayMah(V{0x15}), 0x15);
  EXPECT_FALSE(ReadPlayMah(V{}));
  EXPECT_FALSE(ReadPlayMah(V{1, 2}));
  const auto a = ReadAction(V{0x80, 0, 0, 0, 0x29, 9, 9, 9});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->action, 0x80u);
  EXPECT_EQ(a->tile, 0x29);
  EXPECT_FALSE(ReadAction(V(7, 0)));
  EXPECT_FALSE(ReadAction(V(9, 0)));
  const auto t = ReadTrustee(V{3, 0, 0, 0, 1, 0, 0, 0});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->chair, 3u);
  EXPECT_EQ(t->on, 1);
  EXPECT_EQ(ReadRequestGift(V{1, 2, 0, 0}), 0x201u);
  EXPECT_EQ(ReadTableScore(V{0, 0, 0, 0, 10, 0, 0, 0}), 10);
  EXPECT_FALSE(ReadTableScore(V(4, 0)));
  EXPECT_FALSE(ReadChat(V(75, 0)));
}

}  // namespace
}  // namespace mjserver::game::wire
