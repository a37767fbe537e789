// What lies on the table: the wall, the own and other hands, melds, discards, the tile in
// play and the kong-replacement bar, drawn from the records that carry them.
#include "engine/nodes/Sprite.h"
#include "tests/table_view/TableViewFixture.h"

namespace tabletest {
namespace {

using TableTiles = TableView;

// Counts face-down places only: an empty place is 255 and a revealed one holds its tile code, so
// neither is included.
int Present(const CGameView::State& s) {
  int n = 0;
  for (std::uint8_t p : s.wall) n += p == 0 ? 1 : 0;
  return n;
}

// Begin and end are places on a ring of 136, so end 135 with begin 0 is the same empty wall as 10
// with 9. Places 2k and 2k+1 form a stack. End 133 keeps 0 to 131 and 133 but not 132, which makes
// 133 tiles; end 20 also keeps 21, so 10 to 21 makes 12.
TEST_F(TableTiles, WallEndsDecideWhichPlacesHoldATile) {
  struct Case {
    std::uint8_t begin, end;
    int present;
    std::vector<int> on, off;
  };
  const Case cases[] = {
      {0, 135, 0, {}, {0, 135}},  // end just before begin: empty
      {10, 9, 0, {}, {9, 10}},
      {0, 133, 133, {0, 131, 133}, {132, 134}},  // odd end clears the place below it
      {10, 20, 12, {10, 20, 21}, {9, 22}},       // even end adds the place above it
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Game(42, Wall(c.begin, c.end)));
    EXPECT_EQ(Present(S()), c.present) << int(c.begin) << "-" << int(c.end);
    for (int p : c.on) EXPECT_EQ(S().wall[p], 0) << p;
    for (int p : c.off) EXPECT_EQ(S().wall[p], 255) << p;
  }
  ASSERT_TRUE(Game(42, Wall(0, 133)));
  // The container holds one node per tile present, so the gap at 132 adds no node.
  EXPECT_EQ(Under(kTagWall)->Children().size(), 133u);
}

// Message 54 writes the tile code into its place, while message 42 rebuilds the whole wall, so a
// reveal does not survive it.
TEST_F(TableTiles, ARevealedWallTileShowsUntilTheNextWallMessage) {
  ASSERT_TRUE(Game(42, Wall(0, 133)));
  ASSERT_TRUE(Game(54, OpenMah(40, 0x35)));
  EXPECT_EQ(S().wall[40], 0x35);
  ASSERT_TRUE(Game(42, Wall(0, 133)));
  EXPECT_EQ(S().wall[40], 0);
}

TEST_F(TableTiles, OwnHandOfFourteenSetsTheDrawnTileApart) {
  const std::vector<std::uint8_t> tiles = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                           0x18, 0x19, 0x21, 0x22, 0x23, 0x24, 0x41};
  ASSERT_TRUE(Game(43, Hand({13, 14, 13, 13}, tiles)));
  const auto& pics = view_->OwnHandPictures();
  ASSERT_EQ(pics.size(), 14u);
  // Fourteen tiles of 58 take 812, leaving 74 on each side; the first centre is half a tile
  // further, at 103. The extra 20 before the last tile is not counted in the centring.
  EXPECT_FLOAT_EQ(pics[0]->PositionX(), (960 - 58 * 14) / 2 + 29);
  EXPECT_FLOAT_EQ(pics[12]->PositionX() - pics[11]->PositionX(), 58);
  EXPECT_FLOAT_EQ(pics[13]->PositionX() - pics[12]->PositionX(), 78);
  EXPECT_FLOAT_EQ(pics[0]->PositionY(), 86 / 2 + 7);
  // Thirteen: no gap.
  ASSERT_TRUE(Game(43, Hand({13, 13, 13, 13}, {tiles.begin(), tiles.end() - 1})));
  ASSERT_EQ(view_->OwnHandPictures().size(), 13u);
  EXPECT_FLOAT_EQ(
      view_->OwnHandPictures()[12]->PositionX() - view_->OwnHandPictures()[11]->PositionX(), 58);
  // Other hands: one back per tile.
  EXPECT_EQ(Under(kTagOtherHands)->Children().size(), 39u);
}

// Only 0x11 is a tile kind. The others pass the looser face test, so a view relying on that test
// would count them as pictures.
TEST_F(TableTiles, BytesThatAreNoTileKindDrawNothing) {
  ASSERT_TRUE(Game(43, Hand({0, 4, 0, 0}, {0x11, 0x5A, 0x1A, 0x48})));
  EXPECT_EQ(view_->OwnHandPictures().size(), 1u);
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x5A)));
  EXPECT_TRUE(Under(kTagPlaying)->Children().empty());
  // 0x5A is 90 in decimal, so this catches a voice file named after the raw byte. The empty check
  // comes first because back() needs at least one sound.
  EXPECT_TRUE(harness_->Sounds().empty() ||
              harness_->Sounds().back().file.find("/90.mp3") == std::string::npos);
}

TEST_F(TableTiles, ElevenDiscardsFillTheFirstRowAndTheTwelfthStartsTheSecond) {
  // The count belongs to chair 1, the bottom seat. The second row starts 29 to the right of the
  // first, 334 + 29 = 363.
  ASSERT_TRUE(Game(65, Discards({0, 12, 0, 0})));
  const auto& tiles = Under(kTagDiscards)->Children();
  ASSERT_EQ(tiles.size(), 12u);
  // Bottom seat: row 1 at y 191 from x 334, row 2 at y 225 from x 363.
  int row1 = 0;
  for (eng::Node* t : tiles) row1 += t->PositionY() == 191 ? 1 : 0;
  EXPECT_EQ(row1, 11);
  bool second = false;
  for (eng::Node* t : tiles)
    if (t->PositionY() == 225 && t->PositionX() == 363) second = true;
  EXPECT_TRUE(second);
  // Places beyond 27 are not shown.
  ASSERT_TRUE(Game(65, Discards({40, 0, 0, 0})));
  EXPECT_EQ(Under(kTagDiscards)->Children().size(), 27u);
}

TEST_F(TableTiles, ConcealedKongAtTheBottomShowsThreeFacesAndOneBack) {
  ASSERT_TRUE(Game(45, Combo(kMyChair, 1, 6, {0x23, 0x23, 0x23, 0x23})));
  const auto& tiles = Under(kTagMelds)->Children();
  ASSERT_EQ(tiles.size(), 4u);
  int backs = 0;
  for (eng::Node* t : tiles) {
    auto* s = dynamic_cast<eng::Sprite*>(t);
    // A face is a child node on its tile, so a sprite without children is the back.
    if (s != nullptr && t->Children().empty()) {
      ++backs;
      EXPECT_FLOAT_EQ(t->PositionX(), 75 + 29);  // on the middle place
      EXPECT_FLOAT_EQ(t->PositionY(), 43);
    }
  }
  EXPECT_EQ(backs, 1);
}

// The order matters: the hands are dealt before message 48, so the missing container afterwards
// shows that the reveal removed the backs.
TEST_F(TableTiles, TheTileInPlayAndTheRevealedHands) {
  ASSERT_TRUE(Game(51, PlayingMah(3, 0x27)));
  ASSERT_EQ(Under(kTagPlaying)->Children().size(), 1u);
  eng::Node* plate = Under(kTagPlaying)->Children()[0];
  EXPECT_FLOAT_EQ(plate->PositionX(), 480);  // chair 3 sits opposite
  EXPECT_FLOAT_EQ(plate->PositionY(), 530 - 60);
  EXPECT_EQ(S().current_tile, 0x27);
  ASSERT_FALSE(harness_->Sounds().empty());
  EXPECT_EQ(harness_->Sounds().back().file, "boy/27.mp3");
  ASSERT_TRUE(Game(43, Hand({13, 13, 13, 13}, {0x11})));
  Bytes ming(220, 0x31);
  // The last four bytes, 216 to 219, are the tile counts per chair. Three other chairs with 13
  // each give the 39 revealed tiles; the own hand is not among them.
  for (int c = 0; c < 4; ++c) ming[216 + c] = 13;
  ASSERT_TRUE(Game(48, ming));
  EXPECT_EQ(Under(kTagOtherHands), nullptr);
  EXPECT_EQ(Under(kTagRevealed)->Children().size(), 39u);
}

}  // namespace
}  // namespace tabletest
