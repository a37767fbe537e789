// What lies on the table: the wall, the own and other hands, melds, discards, the tile in
// play and the kong-replacement bar, drawn from the records that carry them.
#include "engine/nodes/Sprite.h"
#include "tests/table/TableViewFixture.h"

namespace tabletest {
namespace {

using TableTiles = TableView;

int Present(const TableData& s) {
  int n = 0;
  for (std::uint8_t p : s.wall) n += p == 0 ? 1 : 0;
  return n;
}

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
    EXPECT_EQ(Present(T()), c.present) << int(c.begin) << "-" << int(c.end);
    for (int p : c.on) EXPECT_EQ(T().wall[p], 0) << p;
    for (int p : c.off) EXPECT_EQ(T().wall[p], 255) << p;
  }
  ASSERT_TRUE(Game(42, Wall(0, 133)));
  EXPECT_EQ(Under(kTagWall)->Children().size(), 133u);
}

using TableTilesAt = TableViewAt;

// The wall tile at (x, y) in the wall's container, and its index there; -1 when none.
int WallTileAt(eng::Node* wall, float x, float y) {
  const auto& tiles = wall->Children();
  for (std::size_t i = 0; i < tiles.size(); ++i)
    if (tiles[i]->PositionX() == x && tiles[i]->PositionY() == y) return static_cast<int>(i);
  return -1;
}

TEST_P(TableTilesAt, PlaceTwoKLiesOnTopOfPlaceTwoKPlusOne) {
  // Own chair 1: chair 0 sits right, 1 at the bottom, 2 left, 3 at the top, 34 places each.
  // A revealed place is the only wall tile with a face on it.
  struct Case {
    int place;
    float x, y;     // where it is drawn
    float other_y;  // the other tile of its stack
  };
  const Case cases[] = {
      {0, 712, 550, 538},                     // chair 0, stack 0: upper
      {1, 712, 538, 550},                     // its lower tile
      {40, 746 - 29 * 3, 136, 124},           // chair 1, place 6: stack 3 upper
      {41, 746 - 29 * 3, 124, 136},           // stack 3 lower
      {77, 248, 105 + 24 * 4, 117 + 24 * 4},  // chair 2, place 9: stack 4 lower
      {133, 214 + 29 * 15, 516, -1},          // chair 3, place 31: alone in stack 15, at the base
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Game(42, Wall(0, 133)));
    ASSERT_TRUE(Game(54, OpenMah(static_cast<std::uint8_t>(c.place), 0x35)));
    eng::Node* wall = Under(kTagWall);
    eng::Node* face = nullptr;
    for (eng::Node* t : wall->Children())
      if (!t->Children().empty()) face = t;
    ASSERT_NE(face, nullptr) << c.place;
    EXPECT_FLOAT_EQ(face->PositionX(), c.x) << c.place;
    EXPECT_FLOAT_EQ(face->PositionY(), c.y) << c.place;
    const int self = WallTileAt(wall, c.x, c.y);
    const int other = c.other_y < 0 ? -1 : WallTileAt(wall, c.x, c.other_y);
    if (c.other_y < 0) {
      EXPECT_EQ(WallTileAt(wall, c.x, c.y + 12), -1) << "nothing above the lone tile";
    } else {
      ASSERT_GE(other, 0) << c.place;
      // The upper tile is drawn after the lower one, so it covers it.
      EXPECT_EQ(self > other, c.y > c.other_y) << c.place;
    }
  }
  ASSERT_TRUE(Game(42, Wall(10, 133)));
  ASSERT_TRUE(Game(54, OpenMah(40, 0x35)));
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("table-wall")));
}

TABLE_AT_BOTH_SIZES(TableTilesAt);

TEST_F(TableTiles, ARevealedWallTileShowsUntilTheNextWallMessage) {
  ASSERT_TRUE(Game(42, Wall(0, 133)));
  ASSERT_TRUE(Game(54, OpenMah(40, 0x35)));
  EXPECT_EQ(T().wall[40], 0x35);
  ASSERT_TRUE(Game(42, Wall(0, 133)));
  EXPECT_EQ(T().wall[40], 0);
}

TEST_F(TableTiles, OwnHandOfFourteenSetsTheDrawnTileApart) {
  const std::vector<std::uint8_t> tiles = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                           0x18, 0x19, 0x21, 0x22, 0x23, 0x24, 0x41};
  ASSERT_TRUE(Game(43, Hand({13, 14, 13, 13}, tiles)));
  const auto& pics = view_->OwnHandPictures();
  ASSERT_EQ(pics.size(), 14u);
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

TEST_F(TableTiles, BytesThatAreNoTileKindDrawNothing) {
  ASSERT_TRUE(Game(43, Hand({0, 4, 0, 0}, {0x11, 0x5A, 0x1A, 0x48})));
  EXPECT_EQ(view_->OwnHandPictures().size(), 1u);
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x5A)));
  EXPECT_TRUE(Under(kTagPlaying)->Children().empty());
  EXPECT_TRUE(harness_->Sounds().empty() ||
              harness_->Sounds().back().file.find("/90.mp3") == std::string::npos);
}

TEST_F(TableTiles, ElevenDiscardsFillTheFirstRowAndTheTwelfthStartsTheSecond) {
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
    if (s != nullptr && t->Children().empty()) {
      ++backs;
      EXPECT_FLOAT_EQ(t->PositionX(), 75 + 29);  // on the middle place
      EXPECT_FLOAT_EQ(t->PositionY(), 43);
    }
  }
  EXPECT_EQ(backs, 1);
}

TEST_F(TableTiles, TheTileInPlayAndTheRevealedHands) {
  ASSERT_TRUE(Game(51, PlayingMah(3, 0x27)));
  ASSERT_EQ(Under(kTagPlaying)->Children().size(), 1u);
  eng::Node* plate = Under(kTagPlaying)->Children()[0];
  EXPECT_FLOAT_EQ(plate->PositionX(), 480);  // chair 3 sits opposite
  EXPECT_FLOAT_EQ(plate->PositionY(), 530 - 60);
  EXPECT_EQ(T().current_tile, 0x27);
  ASSERT_FALSE(harness_->Sounds().empty());
  EXPECT_EQ(harness_->Sounds().back().file, "boy/27.mp3");
  ASSERT_TRUE(Game(43, Hand({13, 13, 13, 13}, {0x11})));
  Bytes ming(220, 0x31);
  for (int c = 0; c < 4; ++c) ming[216 + c] = 13;
  ASSERT_TRUE(Game(48, ming));
  EXPECT_EQ(Under(kTagOtherHands), nullptr);
  EXPECT_EQ(Under(kTagRevealed)->Children().size(), 39u);
}

}  // namespace
}  // namespace tabletest
