// The table's game state without a window or a socket: records go in as the server sends
// them, the state and the records the table answers with come out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/table/TableState.h"
#include "tests/table/TableRecordBytes.h"

namespace tabletest {
namespace {

using Result = TableState::Result;
// A chair other than 0, so a handler that mixed up the own chair with the first one would be
// noticed.
constexpr std::int16_t kMe = 1;

std::string Hex(const std::vector<std::uint8_t>& b) {
  std::string s;
  char two[4];
  for (std::uint8_t v : b) {
    // Two digits and the terminating zero need three of the four chars; the leading zero keeps two
    // digits to a byte, so offsets can be counted in the expected strings.
    std::snprintf(two, sizeof two, "%02x", v);
    s += two;
  }
  return s;
}

// "sub:hex" of every record the table queued, oldest first.
std::vector<std::string> Out(TableState& t) {
  // Taking the outbox also empties it, so a call reports what was queued since the last one. Tests
  // that check the queue several times on one state rely on this.
  std::vector<std::string> out;
  for (const TableState::OutRecord& r : t.TakeOutbox())
    out.push_back(std::to_string(r.sub) + ":" + Hex(r.bytes));
  return out;
}

// Feeds records to one TableState through the same handlers the server's records go to. gtest
// builds a new fixture for each test, so t_ starts untouched; the helpers return the handler's
// result for the test to check, and offer_ receives what an action record puts before the player.
class TableStateTest : public ::testing::Test {
 protected:
  Result Hand(const std::vector<std::uint8_t>& own) {
    // The own count sits at index 1, which is kMe, and follows the length of the list; the other
    // chairs are given 13 tiles.
    const Bytes b = tabletest::Hand({13, static_cast<std::uint8_t>(own.size()), 13, 13}, own);
    return t_.OnHandMah(b.data(), b.size(), kMe);
  }
  Result Power(bool may_discard, std::uint32_t actions,
               const std::vector<std::uint8_t>& kong = {}) {
    // The kong count is left to follow the list, so records built here agree with themselves. A
    // test that needs a wrong count builds the record directly.
    const Bytes b = ActionPower(may_discard, actions, kong);
    return t_.OnActionPower(b.data(), b.size(), kMe, offer_);
  }
  Result Played(std::uint8_t chair, std::uint8_t tile) {
    const Bytes b = PlayingMah(chair, tile);
    CMD_S_PlayingMah p;
    return t_.OnPlayingMah(b.data(), b.size(), p);
  }
  const TableData& D() const { return t_.Data(); }

  TableState t_;
  TableState::Offer offer_;
};

// Fills the 14 places of a hand in ascending order, so sorting the row would leave it equal to
// this list.
const std::vector<std::uint8_t> kFourteen = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                             0x18, 0x19, 0x21, 0x22, 0x23, 0x24, 0x25};

TEST_F(TableStateTest, DealFillsTheOwnHandAndCountsTheOthers) {
  // Places 10 to 20 are asked for, but 20 is even, so 21 stays as well and 22 is the first empty
  // one.
  const Bytes wall = Wall(10, 20);
  ASSERT_EQ(t_.OnWallMah(wall.data(), wall.size()), Result::kApplied);
  EXPECT_EQ(D().wall[10], kTileFaceDown);
  EXPECT_EQ(D().wall[21], kTileFaceDown);  // an even end keeps the place above it
  EXPECT_EQ(D().wall[22], kTileNone);
  ASSERT_EQ(Hand(kFourteen), Result::kApplied);
  EXPECT_EQ(D().hand_counts[kMe], 14);
  EXPECT_EQ(D().hand_counts[0], 13);
  EXPECT_EQ(std::memcmp(D().hands[kMe], kFourteen.data(), 14), 0);
  // Other chairs' tiles are never sent: their rows stay empty.
  EXPECT_EQ(D().hands[0][0], kTileNone);
  // An unknown own chair keeps every hand row empty but still counts.
  TableState fresh;
  const Bytes b = tabletest::Hand({13, 14, 13, 13}, kFourteen);
  ASSERT_EQ(fresh.OnHandMah(b.data(), b.size(), -1), Result::kApplied);
  EXPECT_EQ(fresh.Data().hands[kMe][0], kTileNone);
  EXPECT_EQ(fresh.Data().hand_counts[kMe], 14);
}

TEST_F(TableStateTest, DiscardTakesTheTileOutSortsAndSendsIt) {
  // The first tile given is the highest, so the discard below takes out the front of the list as
  // it was dealt.
  ASSERT_EQ(Hand({0x25, 0x11, 0x13}), Result::kApplied);
  // Not the player's turn: refused.
  EXPECT_EQ(t_.Discard(kMe, 0x11), TableState::Discarded::kRefused);
  ASSERT_EQ(Power(true, 0), Result::kApplied);
  // A tile that is not in the hand is told apart from a discard out of turn: the turn stays open,
  // the count stays 3 and nothing is queued, so another tile can still be chosen.
  EXPECT_EQ(t_.Discard(kMe, 0x33), TableState::Discarded::kNotHeld);
  EXPECT_EQ(D().hand_counts[kMe], 3);
  EXPECT_TRUE(D().may_discard);
  EXPECT_TRUE(Out(t_).empty());
  // The accepted discard closes the turn at once, without waiting for the server. The two tiles
  // left are 0x11 and 0x13, and the freed third place is empty again.
  EXPECT_EQ(t_.Discard(kMe, 0x25), TableState::Discarded::kSent);
  EXPECT_EQ(D().hand_counts[kMe], 2);
  EXPECT_EQ(D().hands[kMe][0], 0x11);
  EXPECT_EQ(D().hands[kMe][1], 0x13);
  EXPECT_EQ(D().hands[kMe][2], kTileNone);
  EXPECT_FALSE(D().may_discard);
  // Sub 51 carries the tile as its one byte.
  EXPECT_EQ(Out(t_), std::vector<std::string>{"51:25"});
  // One discard per turn.
  EXPECT_EQ(t_.Discard(kMe, 0x11), TableState::Discarded::kRefused);
  EXPECT_EQ(t_.Discard(-1, 0x11), TableState::Discarded::kRefused);
}

// Low, middle and high name the place of the claimed tile in the run: around 0x15 they give
// 15-16-17, 14-15-16 and 13-14-15.
TEST_F(TableStateTest, ChiVariantsAreBuiltAroundTheClaimedTile) {
  struct Case {
    const char* what;
    std::uint32_t actions;
    int panel;  // chi choices on the panel (0: the one chi goes from the button)
    // What SingleChi gives. With several chis on offer it is the low one in both cases here.
    std::uint32_t single;
    std::vector<std::vector<std::uint8_t>> melds;
  };
  const Case cases[] = {
      {"low", ACTION_CHI_LOW, 0, ACTION_CHI_LOW, {{0x15, 0x16, 0x17}}},
      {"middle", ACTION_CHI_MIDDLE, 0, ACTION_CHI_MIDDLE, {{0x14, 0x15, 0x16}}},
      {"high", ACTION_CHI_HIGH | ACTION_PENG, 0, ACTION_CHI_HIGH, {{0x13, 0x14, 0x15}}},
      {"low and high",
       ACTION_CHI_LOW | ACTION_CHI_HIGH,
       2,
       ACTION_CHI_LOW,
       {{0x15, 0x16, 0x17}, {0x13, 0x14, 0x15}}},
      {"all three",
       ACTION_CHI_LOW | ACTION_CHI_MIDDLE | ACTION_CHI_HIGH,
       3,
       ACTION_CHI_LOW,
       {{0x15, 0x16, 0x17}, {0x14, 0x15, 0x16}, {0x13, 0x14, 0x15}}},
  };
  for (const Case& c : cases) {
    // A new state for each case, so choices left from the case before cannot satisfy the checks.
    t_ = TableState();
    // The action record holds no claimed tile, so the tile has to be in play before the offer
    // arrives; the runs are built around it.
    ASSERT_EQ(Played(0, 0x15), Result::kApplied) << c.what;
    ASSERT_EQ(Power(false, c.actions), Result::kApplied) << c.what;
    EXPECT_TRUE(offer_.new_claims && offer_.buttons[0]) << c.what;
    EXPECT_EQ(offer_.buttons[1], (c.actions & ACTION_PENG) != 0) << c.what;
    EXPECT_EQ(offer_.chi_panel, c.panel > 0) << c.what;
    // With a single chi the count stays 0, because no panel is needed to choose from.
    EXPECT_EQ(D().chi_count, c.panel) << c.what;
    EXPECT_EQ(t_.SingleChi(), c.single) << c.what;
    if (c.panel > 0) {
      for (int i = 0; i < c.panel; ++i) {
        EXPECT_EQ(D().chi_melds[i].tile_count, 3) << c.what;
        EXPECT_EQ(std::vector<std::uint8_t>(D().chi_melds[i].tiles, D().chi_melds[i].tiles + 3),
                  c.melds[i])
            << c.what << " " << i;
        // The bit and the meld at one index must belong together, since the bit is what goes back
        // to the server for the meld the player picked.
        EXPECT_EQ(MeldTypeOfAction(D().chi_bits[i]), D().chi_melds[i].type) << c.what;
      }
    }
  }
  // The choice answers with the bit and the claimed tile.
  ASSERT_TRUE(t_.Act(D().chi_bits[1], D().current_tile));
  // The state is still that of the last case, all three chis, so index 1 is the middle one. Its
  // bit 0x02 fills the first four bytes, low byte first, then comes tile 0x15 with three zero
  // bytes.
  EXPECT_EQ(Out(t_), std::vector<std::string>{"52:0200000015000000"});
}

// A player who may discard has to discard or declare. The pass is refused without queuing
// anything; once the hu is sent the turn is closed, and the same pass goes through.
TEST_F(TableStateTest, PassingIsRefusedWhileThePlayerMayDiscard) {
  ASSERT_EQ(Power(true, ACTION_HU), Result::kApplied);
  EXPECT_FALSE(t_.Act(ACTION_PASS, 0));
  EXPECT_TRUE(Out(t_).empty());
  EXPECT_TRUE(t_.Act(ACTION_HU, 0x11));
  EXPECT_FALSE(D().may_discard);
  EXPECT_TRUE(t_.Act(ACTION_PASS, 0));
  // The hu bit is 0x100, so its 01 stands in the second byte. The pass is action 0 with tile 0.
  EXPECT_EQ(Out(t_), (std::vector<std::string>{"52:0001000011000000", "52:0000000000000000"}));
}

TEST_F(TableStateTest, KongChoiceTellsConcealedFromAddedAndTakesTheLastOffered) {
  // Four of 0x31 and one of 0x32: how often a tile is held decides which kind of kong it can be
  // when both bits are offered.
  ASSERT_EQ(Hand({0x31, 0x31, 0x31, 0x31, 0x32, 0x11, 0x12}), Result::kApplied);
  ASSERT_EQ(Power(true, ACTION_KONG_CONCEALED | ACTION_KONG_ADDED, {0x31}), Result::kApplied);
  // Button 2 is the kong, beside the chi on 0 and the peng on 1.
  EXPECT_TRUE(offer_.buttons[2]);
  EXPECT_EQ(D().kong_action, ACTION_KONG_CONCEALED);
  EXPECT_EQ(D().kong_tile, 0x31);
  // Both tiles are possible now, and the last in the list is taken: 0x32, although 0x31 would
  // still make a concealed kong.
  ASSERT_EQ(Power(true, ACTION_KONG_CONCEALED | ACTION_KONG_ADDED, {0x31, 0x32}), Result::kApplied);
  EXPECT_EQ(D().kong_action, ACTION_KONG_ADDED);  // 0x32 is held once: it adds to a peng
  EXPECT_EQ(D().kong_tile, 0x32);
  // A kong on a discard claims the tile in play.
  ASSERT_EQ(Played(2, 0x19), Result::kApplied);
  // This record lists no kong tiles, so the tile comes from the discard of 0x19 just before it.
  ASSERT_EQ(Power(false, ACTION_KONG_DISCARD | ACTION_PENG), Result::kApplied);
  EXPECT_EQ(D().kong_action, ACTION_KONG_DISCARD);
  EXPECT_EQ(D().kong_tile, 0x19);
  // More than four kong tiles is no record.
  const TableData before = D();
  // One tile is written but the count byte says 5. The count is checked, and the choice of 0x19
  // made before must survive.
  const Bytes hostile = ActionPower(true, ACTION_KONG_CONCEALED, {0x31}, 5);
  EXPECT_EQ(t_.OnActionPower(hostile.data(), hostile.size(), kMe, offer_), Result::kOutOfRange);
  EXPECT_EQ(D().kong_tile, before.kong_tile);
}

TEST_F(TableStateTest, ReplacementChoiceOffersTwoTilesAndTheClockTakesTheFirst) {
  // The two tiles on offer, in the order in which they are sent; the clock's choice depends on
  // that order.
  const Bytes back = {0x27, 0x44};
  ASSERT_EQ(t_.OnBackMah(back.data(), back.size()), Result::kApplied);
  ASSERT_EQ(Power(false, ACTION_KONG_REPLACEMENT), Result::kApplied);
  EXPECT_TRUE(offer_.replacement_choice);
  // The replacement is chosen apart from the claim buttons, so it must not count as a new claim.
  EXPECT_FALSE(offer_.new_claims);
  // Running out of the replacement clock: trusteeship on, then the first tile.
  const TableState::Expiry e = t_.Expire(2, kMe, true, kMe);
  EXPECT_TRUE(e.end_replacement && e.trustee_started && e.hide_claims);
  EXPECT_TRUE(D().trusteed);
  // The trusteeship goes out before the answer. The first record is chair 1 in two bytes, padding,
  // then 1 for on; the second is the replacement bit 0x80 with 0x27, the first of the two tiles.
  EXPECT_EQ(Out(t_), (std::vector<std::string>{"59:0100000001000000", "52:8000000027000000"}));
  // Any other offer ends the choice.
  ASSERT_EQ(Power(false, 0), Result::kApplied);
  EXPECT_TRUE(offer_.ends_replacement);
  EXPECT_FALSE(offer_.new_claims);
}

TEST_F(TableStateTest, TheThirdMissedDiscardStartsTrusteeshipAndPlaysTheLastTile) {
  // Dealt once and not refilled, so the hand shrinks by a tile a round: the last tiles are 0x25,
  // 0x24 and 0x23.
  ASSERT_EQ(Hand(kFourteen), Result::kApplied);
  for (int round = 1; round <= 3; ++round) {
    // The turn has to be opened again in each round, because the discard made at expiry closes it.
    ASSERT_EQ(Power(true, 0), Result::kApplied);
    ASSERT_TRUE(t_.StartClock(kMe, 0, 15));
    // Read before Expire, which takes this tile out of the hand.
    const std::uint8_t last = D().hands[kMe][D().hand_counts[kMe] - 1];
    // Fifteen ticks leave the clock running and the sixteenth ends it.
    for (int s = 0; s < 15; ++s) ASSERT_FALSE(t_.Tick());
    ASSERT_TRUE(t_.Tick());  // a clock of n seconds runs out on its (n+1)-th tick
    const TableState::Expiry e = t_.Expire(0, kMe, true, kMe);
    EXPECT_TRUE(e.hand_changed);
    // The first two misses only play a tile. The count of misses is kept in the state from round
    // to round, so the same t_ has to serve for all three.
    EXPECT_EQ(e.trustee_started, round == 3);
    std::vector<std::string> want;
    // In the third round the trusteeship record has to come before the discard.
    if (round == 3) want.push_back("59:0100000001000000");
    want.push_back("51:" + Hex({last}));
    EXPECT_EQ(Out(t_), want) << round;
  }
  EXPECT_TRUE(D().trusteed);
  // The claim clock passes; off the table no trusteeship starts.
  TableState t;
  const TableState::Expiry e = t.Expire(1, kMe, false, kMe);
  EXPECT_TRUE(e.hide_claims);
  EXPECT_FALSE(e.trustee_started);
  // The claim is still answered with a pass, without a trusteeship record before it.
  EXPECT_EQ(Out(t), std::vector<std::string>{"52:0000000000000000"});
}

// In the teaching room a missed claim clock only passes; the other clocks keep their rule.
TEST_F(TableStateTest, TheTeachingRoomStartsNoTrusteeshipOnAMissedClaimClock) {
  // Type 1 is the claim clock and type 2 the replacement clock. Outside the teaching room one
  // missed claim is enough for trusteeship, unlike the discard clock, which allows two misses.
  struct Case {
    const char* name;
    bool teaching;
    int type;
    bool trustee;
  };
  const Case cases[] = {{"claim, ordinary room", false, 1, true},
                        {"claim, teaching room", true, 1, false},
                        {"replacement, teaching room", true, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Trusteeship stays on once started, so a shared state would carry it from the first case into
    // the second.
    TableState t;
    t.SetTeachingRoom(c.teaching);
    const TableState::Expiry e = t.Expire(c.type, kMe, true, kMe);
    EXPECT_EQ(e.trustee_started, c.trustee);
    EXPECT_EQ(t.Data().trusteed, c.trustee);
    const auto out = Out(t);
    // Stops here on an empty queue, because back() on an empty vector is undefined.
    ASSERT_FALSE(out.empty());
    // The answer is looked for at the end, since a trusteeship record may stand before it.
    EXPECT_EQ(out.back().substr(0, 3), "52:") << "the offer is answered all the same";
  }
}

TEST_F(TableStateTest, ClockRecordsStartTheClockShortWhileTrusteed) {
  // Type 1, 15 seconds, own chair. The same bytes are sent before and after trusteeship starts, so
  // a different result can come from the state alone.
  const Bytes clock = Clock(1, 15, kMe);
  TableState::ClockStart c;
  ASSERT_EQ(t_.OnGameClock(clock.data(), clock.size(), kMe, c), Result::kApplied);
  EXPECT_EQ(c.seconds, 15);
  EXPECT_TRUE(c.hide_claims);
  ASSERT_TRUE(t_.StartTrustee(true, kMe));
  // The second start reports false and queues nothing, which is why the list at the end has a
  // single record for switching on.
  EXPECT_FALSE(t_.StartTrustee(true, kMe));  // once
  ASSERT_EQ(t_.OnGameClock(clock.data(), clock.size(), kMe, c), Result::kApplied);
  // The 15 seconds become 3 for the own chair while it is trusteed; the clock of chair 0 below
  // keeps its 15.
  EXPECT_EQ(c.seconds, 3);
  EXPECT_FALSE(c.hide_claims);
  const Bytes other = Clock(1, 15, 0);
  ASSERT_EQ(t_.OnGameClock(other.data(), other.size(), kMe, c), Result::kApplied);
  EXPECT_EQ(c.seconds, 15);
  // Zero seconds is a clock with nothing to do, while type 5 and chair 4 are errors. The results
  // tell the two apart.
  const Bytes none = Clock(1, 0, 0), far = Clock(5, 9, 0), nobody = Clock(1, 9, 4);
  EXPECT_EQ(t_.OnGameClock(none.data(), none.size(), kMe, c), Result::kNothing);
  EXPECT_EQ(t_.OnGameClock(far.data(), far.size(), kMe, c), Result::kOutOfRange);
  EXPECT_EQ(t_.OnGameClock(nobody.data(), nobody.size(), kMe, c), Result::kOutOfRange);
  // StartClock takes chair, type and seconds, another order than the record, and refuses the same
  // three kinds of value by itself.
  EXPECT_FALSE(t_.StartClock(4, 0, 5));
  EXPECT_FALSE(t_.StartClock(0, 0, 0));
  EXPECT_FALSE(t_.StartClock(0, 5, 5));
  t_.StopTrustee(kMe);
  EXPECT_FALSE(D().trusteed);
  EXPECT_EQ(Out(t_), (std::vector<std::string>{"59:0100000001000000", "59:0100000000000000"}));
}

TEST_F(TableStateTest, GameEndHandsOverTheResultAndEndsTrusteeship) {
  // Switched on first, so that the end of the game has a trusteeship to clear.
  ASSERT_TRUE(t_.StartTrustee(true, kMe));
  End end;
  end.scores[kMe] = 40;
  end.scores[0] = -40;
  end.hand = {0x11, 0x11, 0x22};
  end.meld_count = 2;
  end.column_a[kMe] = 7;
  end.column_b[3] = -2;
  const Bytes b = GameEnd(end);
  tagEndInfo info;
  ASSERT_EQ(t_.OnGameEnd(b.data(), b.size(), info), Result::kApplied);
  EXPECT_FALSE(D().trusteed);
  EXPECT_EQ(D().discard_timeouts, 0);
  EXPECT_EQ(info.scores[kMe], 40);
  EXPECT_EQ(info.scores[0], -40);
  EXPECT_EQ(info.hand_count, 3);
  EXPECT_EQ(info.hand_tiles[2], 0x22);
  // The count is 3, so the place after the third tile must read as empty.
  EXPECT_EQ(info.hand_tiles[3], kTileNone);
  EXPECT_EQ(info.meld_count, 2);
  // GameEnd writes type 4 with three tiles of 0x31, which has to come out as a peng.
  EXPECT_EQ(info.melds[1].type, MELD_PENG);
  EXPECT_EQ(info.melds[1].tiles[2], 0x31);
  EXPECT_EQ(info.column_a[kMe], 7);
  // A negative value is written as unsigned bits and must come back with its sign.
  EXPECT_EQ(info.column_b[3], -2);
  // Counts beyond a hand or the melds: ignored whole.
  End bad_hand, bad_melds;
  // One more than the 14 places of the hand, and below, one more than the four melds. The tiles
  // and melds themselves still fit the record, so the count byte is what makes it bad.
  bad_hand.hand_count = 15;
  bad_melds.meld_count = 5;
  for (const End& bad : {bad_hand, bad_melds}) {
    const Bytes r = GameEnd(bad);
    tagEndInfo untouched;
    // The refused record must leave trusteeship on. It is stopped after each case because a second
    // start while it is on returns false and would fail this check.
    ASSERT_TRUE(t_.StartTrustee(true, kMe));
    EXPECT_EQ(t_.OnGameEnd(r.data(), r.size(), untouched), Result::kOutOfRange);
    EXPECT_TRUE(D().trusteed);
    t_.StopTrustee(kMe);
  }
}

// A player coming back mid-round gets the whole table again; a fresh state rebuilds it from
// those records alone, and a reset clears it for the next round.
TEST_F(TableStateTest, ReconnectRebuildsTheTableFromItsRecords) {
  // The end 101 is odd, so unlike an even end it adds no place above it. Place 100 lies inside the
  // wall and is the one turned face up.
  const Bytes wall = Wall(40, 101), open = OpenMah(100, 0x35), banker = Bytes{3};
  const Bytes combo = Combo(kMe, 2, MELD_PENG, {0x21, 0x21, 0x21});
  const Bytes discards = Discards({5, 4, 4, 4}, 0x29);
  // Laid out here by hand: 216 bytes of tiles, then four counts. The own chair shows 8 and the
  // others none.
  Bytes ming(220, 0);
  for (int c = 0; c < 4; ++c) ming[216 + c] = c == kMe ? 8 : 0;
  ASSERT_EQ(t_.OnWallMah(wall.data(), wall.size()), Result::kApplied);
  ASSERT_EQ(t_.OnOpenMah(open.data(), open.size()), Result::kApplied);
  ASSERT_EQ(t_.OnBanker(banker.data(), banker.size()), Result::kApplied);
  ASSERT_EQ(Hand({0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}), Result::kApplied);
  ASSERT_EQ(t_.OnComboMah(combo.data(), combo.size()), Result::kApplied);
  ASSERT_EQ(t_.OnPlayedMah2(discards.data(), discards.size()), Result::kApplied);
  EXPECT_EQ(D().wall[100], 0x35);
  // The place just below the begin is already taken; after the reset the same place is face down
  // again.
  EXPECT_EQ(D().wall[39], kTileNone);
  EXPECT_EQ(D().wall[101], kTileFaceDown);
  EXPECT_EQ(D().wall[100 - 1], kTileFaceDown);
  EXPECT_EQ(D().banker, 3);
  EXPECT_EQ(D().meld_counts[kMe], 2);
  EXPECT_EQ(D().melds[kMe][1].tiles[0], 0x21);
  EXPECT_EQ(D().discard_counts[0], 5);
  EXPECT_EQ(D().discards[0][4], 0x29);
  EXPECT_EQ(D().discards[0][5], kTileNone);
  // The revealed hands at the end replace every row.
  ASSERT_EQ(t_.OnMingMah(ming.data(), ming.size()), Result::kApplied);
  // Chair 0 was counted with 13 tiles by the hand record, so the 0 shows that the revealed counts
  // replace the earlier ones.
  EXPECT_EQ(D().hand_counts[0], 0);
  t_.Reset();
  EXPECT_EQ(D().banker, -1);
  // 134 is even, so the full wall reaches up to place 135.
  EXPECT_EQ(D().wall_end, 134);
  EXPECT_EQ(D().wall[39], kTileFaceDown);
  EXPECT_EQ(D().hand_counts[kMe], 0);
  EXPECT_EQ(D().meld_counts[kMe], 0);
  EXPECT_EQ(D().discards[0][0], kTileNone);
}

// Each record has one of two faults, a value out of range or a wrong length, and has to be refused
// before it alters the state. The records run one after another on the same t_, so a change let in
// by one would also show in the cases after it.
TEST_F(TableStateTest, HostileRecordsChangeNothing) {
  ASSERT_EQ(Hand(kFourteen), Result::kApplied);
  const TableData before = D();
  Bytes combo = Combo(0, 1, MELD_PENG, {0x21, 0x21, 0x21});
  // The meld of chair 0 is good, but the count of chair 2 is one more than the four it has room
  // for, and that spoils the whole record.
  combo[192 + 2] = 5;
  Bytes ming(220, 0x11);
  // The other three counts are 0x11, that is 17, from the fill, so no chair has a count within 14.
  ming[219] = 15;
  Bytes discards = Discards({1, 1, 1, 1});
  // Byte 433 is the count of chair 1: 55 where the row has 54 places.
  discards[433] = 55;
  struct Case {
    const char* what;
    Bytes record;
    // A plain function pointer can hold these lambdas because they capture nothing; kMe is a
    // constexpr at namespace scope and needs no capture.
    Result (*apply)(TableState&, const Bytes&);
    Result want;
  };
  const Case cases[] = {
      {"wall end", Wall(0, 136),
       [](TableState& t, const Bytes& b) { return t.OnWallMah(b.data(), b.size()); },
       Result::kOutOfRange},
      {"wall begin", Wall(200, 1),
       [](TableState& t, const Bytes& b) { return t.OnWallMah(b.data(), b.size()); },
       Result::kOutOfRange},
      {"open place", OpenMah(136, 0x11),
       [](TableState& t, const Bytes& b) { return t.OnOpenMah(b.data(), b.size()); },
       Result::kOutOfRange},
      {"hand count", tabletest::Hand({13, 15, 13, 13}, {}),
       [](TableState& t, const Bytes& b) { return t.OnHandMah(b.data(), b.size(), kMe); },
       Result::kOutOfRange},
      {"meld count", combo,
       [](TableState& t, const Bytes& b) { return t.OnComboMah(b.data(), b.size()); },
       Result::kOutOfRange},
      {"shown count", ming,
       [](TableState& t, const Bytes& b) { return t.OnMingMah(b.data(), b.size()); },
       Result::kOutOfRange},
      {"discard count", discards,
       [](TableState& t, const Bytes& b) { return t.OnPlayedMah2(b.data(), b.size()); },
       Result::kOutOfRange},
      {"banker", Bytes{4},
       [](TableState& t, const Bytes& b) { return t.OnBanker(b.data(), b.size()); },
       Result::kOutOfRange},
      {"player", PlayingMah(4, 0x11),
       [](TableState& t, const Bytes& b) {
         CMD_S_PlayingMah p;
         return t.OnPlayingMah(b.data(), b.size(), p);
       },
       Result::kOutOfRange},
      {"chat sender", ChatMsg(1, 0, 0x10001),
       [](TableState& t, const Bytes& b) {
         // The sender 0x10001 would become chair 1 if it were cut to 16 bits, so the check has to
         // look at the whole 32-bit value.
         CMD_C_SendMsg m;
         return t.OnGameMsg(b.data(), b.size(), m);
       },
       Result::kOutOfRange},
      {"short hand", Bytes(17, 1),
       [](TableState& t, const Bytes& b) { return t.OnHandMah(b.data(), b.size(), kMe); },
       Result::kWrongSize},
      {"long discards", Bytes(437, 1),
       [](TableState& t, const Bytes& b) { return t.OnPlayedMah2(b.data(), b.size()); },
       Result::kWrongSize},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.apply(t_, c.record), c.want) << c.what;
    // Compared with the copy taken before the loop, the whole hand array must be the same, not
    // just the chair the record speaks of.
    EXPECT_EQ(std::memcmp(&D().hands, &before.hands, sizeof before.hands), 0) << c.what;
    EXPECT_EQ(std::memcmp(&D().hand_counts, &before.hand_counts, 4), 0) << c.what;
    EXPECT_EQ(std::memcmp(&D().wall, &before.wall, sizeof before.wall), 0) << c.what;
    EXPECT_EQ(D().banker, before.banker) << c.what;
    EXPECT_EQ(D().meld_counts[2], 0) << c.what;
    EXPECT_EQ(D().discard_counts[1], 0) << c.what;
    EXPECT_EQ(D().current_tile, kTileNone) << c.what;
  }
  // The right size without a payload does nothing.
  EXPECT_EQ(t_.OnWallMah(nullptr, 2), Result::kNothing);
  EXPECT_TRUE(Out(t_).empty());
}

TEST_F(TableStateTest, GiftTimeIsTheOwnUsersAndTheRequestWaitsForIt) {
  const std::uint32_t me = 1001;
  // The same user with 30 seconds left and then with 0, beside a record for somebody else.
  const Bytes other = GiftTime(2000, 30), mine = GiftTime(me, 30), over = GiftTime(me, 0);
  // Without a known own user no record can be matched, so even the right one is passed over.
  EXPECT_EQ(t_.OnGiftTime(mine.data(), mine.size(), nullptr), Result::kNothing);
  EXPECT_EQ(t_.OnGiftTime(other.data(), other.size(), &me), Result::kNothing);
  EXPECT_EQ(D().gift_seconds, 0);
  ASSERT_EQ(t_.OnGiftTime(mine.data(), mine.size(), &me), Result::kApplied);
  EXPECT_EQ(D().gift_seconds, 30);
  // 30 seconds are still left, so the request is refused; the record with 0 opens the way for it.
  EXPECT_FALSE(t_.RequestGift(me));
  ASSERT_EQ(t_.OnGiftTime(over.data(), over.size(), &me), Result::kApplied);
  EXPECT_TRUE(t_.RequestGift(me));
  // 1001 is 0x3E9, low byte first e9 03 00 00. A single record shows that the refused request
  // queued nothing.
  EXPECT_EQ(Out(t_), std::vector<std::string>{"11:e9030000"});
}

}  // namespace
}  // namespace tabletest
