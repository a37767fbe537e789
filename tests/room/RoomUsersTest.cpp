// Room users: hidden rooms, enter/leave/reuse, score, right and member-order messages.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/room/RoomSessionFixture.h"

namespace roomtest {
namespace {

using RoomUsers = RoomSessionTest;

// Gives the other user details that differ from the UserFields defaults, so hidden and visible
// values can be told apart. The game id is the user id plus 8000, so 2002 gets 10002.
UserFields Other(std::uint32_t id, std::uint16_t table = 0xFFFF, std::uint16_t chair = 0xFFFF,
               std::uint8_t status = 1) {
  UserFields u;
  u.user_id = id;
  u.game_id = id + 8000;
  u.table = table;
  u.chair = chair;
  u.status = status;
  u.charm = 12;
  u.score = 3000;
  u.gender = 2;
  u.nickname = "other";
  return u;
}

// Hiding replaces the nickname, clears the game id, charm, bank deposit and texts, and keeps what
// the table needs: place, status, gender and score. The player's own record is stored in full.
TEST_F(RoomUsers, HiddenRoomHidesOtherPlayersDetailsButNotTheirPlace) {
  Enter(2, /*hide=*/1);
  Deliver(2, 100, UserEnter(Other(2002, 7, 3, 2)));
  const tagUserData* me = room().GetUserList().SearchUserByUserID(kMe);
  const tagUserData* other = room().GetUserList().SearchUserByUserID(2002);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(a2u(other->nickname), "游戏玩家");
  EXPECT_EQ(other->game_id, 0u);
  EXPECT_EQ(other->charm, 0u);
  EXPECT_EQ(other->bank_deposit, 0u);
  EXPECT_STREQ(other->text_301, "");
  EXPECT_EQ(other->table_id, 7);
  EXPECT_EQ(other->chair_id, 3);
  EXPECT_EQ(other->user_status, 2);
  EXPECT_EQ(other->gender, 2);
  EXPECT_EQ(other->score, 3000u);
  ASSERT_NE(me, nullptr);
  EXPECT_STREQ(me->nickname, "nick");
  EXPECT_EQ(me->game_id, 9001u);
  // 56 is the last of the five filler words that UserEnter writes from offset 52.
  EXPECT_EQ(me->score_values[4], 56u);
  EXPECT_STREQ(me->text_9, "t9");
}

// Hiding is applied when a user enters. User 2001 comes before the player's record and stays
// hidden afterwards; the player's master order of 2 then turns hiding off, so 2002 is stored with
// all details.
TEST_F(RoomUsers, MasterOrderOfThePlayerLiftsHidingForLaterUsers) {
  ASSERT_TRUE(Connect());
  Deliver(3, 100, RoomConfig(60, 2, 1, 0));
  Deliver(2, 100, UserEnter(Other(2001)));  // before the player: hidden
  UserFields me;
  me.user_id = kMe;
  me.master_order = 2;
  Deliver(2, 100, UserEnter(me));
  Deliver(2, 100, UserEnter(Other(2002)));
  EXPECT_EQ(room().GetUserList().SearchUserByUserID(2001)->game_id, 0u);
  EXPECT_EQ(room().GetUserList().SearchUserByUserID(2002)->game_id, 10002u);
  EXPECT_STREQ(room().GetUserList().SearchUserByUserID(2002)->nickname, "other");
  EXPECT_EQ(room().GetHideUsers(), 0);
  EXPECT_EQ(room().GetOwnUser()->user_id, kMe);
}

// The own user is found by the logged-on id, not by arrival. After 2001 alone it is still null,
// and callers have to expect that.
TEST_F(RoomUsers, TheOwnUserIsTheLoggedOnUserWhateverComesFirst) {
  ASSERT_TRUE(Connect());
  Deliver(2, 100, UserEnter(Other(2001)));
  EXPECT_EQ(room().GetOwnUser(), nullptr);
  UserFields me;
  me.user_id = kMe;
  Deliver(2, 100, UserEnter(me));
  ASSERT_NE(room().GetOwnUser(), nullptr);
  EXPECT_EQ(room().GetOwnUser()->user_id, kMe);
}

// A second enter for a known id is dropped as a whole: neither the new table 9 nor the score of 1
// replaces the stored 4 and 3000.
TEST_F(RoomUsers, EnterTwiceKeepsTheFirstRecord) {
  Enter();
  Deliver(2, 100, UserEnter(Other(2002, 4, 0)));
  UserFields again = Other(2002, 9, 1);
  again.score = 1;
  Deliver(2, 100, UserEnter(again));
  EXPECT_EQ(room().GetUserList().GetActiveUserCount(), 2u);
  EXPECT_EQ(room().GetUserList().SearchUserByUserID(2002)->table_id, 4);
  EXPECT_EQ(room().GetUserList().SearchUserByUserID(2002)->score, 3000u);
}

TEST_F(RoomUsers, LeavingTheRoomFreesTheRecordForTheNextUser) {
  Enter();
  Deliver(2, 100, UserEnter(Other(2002)));
  Deliver(2, 100, UserEnter(Other(2003)));
  // Kept to compare addresses later: the record freed by 2002 must be the one that 2004 receives.
  tagUserData* second = room().GetUserList().SearchUserByUserID(2002);
  // Status 0 without a table means the user has left the room. User 2003 moves up to index 1
  // behind the player, and the server's online count falls from 3 to 2.
  Deliver(2, 101, UserStatus(2002, 0xFFFF, 0xFFFF, 0));
  EXPECT_EQ(room().GetUserList().SearchUserByUserID(2002), nullptr);
  EXPECT_EQ(room().GetUserList().EnumUserItem(1)->user_id, 2003u);
  EXPECT_EQ(room().GetCurrentServer()->GetItemInfo().online_count, 2u);
  Deliver(2, 100, UserEnter(Other(2004)));
  EXPECT_EQ(room().GetUserList().SearchUserByUserID(2004), second);
  EXPECT_EQ(room().GetCurrentServer()->GetItemInfo().online_count, 3u);
  // A status for someone unknown changes nothing.
  Deliver(2, 101, UserStatus(7777, 1, 1, 2));
  EXPECT_EQ(room().GetUserList().GetActiveUserCount(), 3u);
}

// The player's score message updates both the global state and the user's record, with no table or
// view needed. UpdateUserItemScore leaves the bank deposit alone, so the room has to store that
// value separately.
TEST_F(RoomUsers, PlayerScoreReachesTheGlobalStateEvenWhenNotSeated) {
  Enter();
  Deliver(2, 102, UserScore(kMe, 9, 5000, 700, 33, 99));
  EXPECT_EQ(g_GlobalUnits.gold, 5000);
  EXPECT_EQ(g_GlobalUnits.bank_deposit, 700);
  EXPECT_EQ(g_GlobalUnits.charm, 9);
  EXPECT_EQ(g_GlobalUnits.lottery_tickets, 33);
  EXPECT_EQ(g_GlobalUnits.aux_score, 99u);
  const tagUserData* me = room().GetOwnUser();
  EXPECT_EQ(me->score, 5000u);
  EXPECT_EQ(me->charm, 9u);
  EXPECT_EQ(me->bank_deposit, 700u);
  EXPECT_EQ(me->score_values[4], 99u);
  // 72 is the filler that UserEnter wrote; the 33 tickets of this message reach only the global
  // state.
  EXPECT_EQ(me->lottery_tickets, 72u);  // not changed by this message
}

// User 2002 shares table 5 with the player and 2003 sits at table 8, so just one of the two scores
// becomes a view event. The table's users are looked up by chair, hence index 0 for 2002.
TEST_F(RoomUsers, ScoresReachTheTableViewOnlyForTheSameTable) {
  Enter();
  Deliver(2, 100, UserEnter(Other(2002, 5, 0, 2)));
  Deliver(2, 100, UserEnter(Other(2003, 8, 0, 2)));
  SeatAndStartView(5, 1);
  RecordingView& view = *room().view();
  view.events.clear();
  Deliver(2, 102, UserScore(2003, 1, 111, 0, 0, 0));
  Deliver(2, 102, UserScore(2002, 1, 222, 0, 0, 0));
  EXPECT_EQ(view.events, std::vector<std::string>{"score 2002 222"});
  EXPECT_EQ(room().table_user(0)->score, 222u);
  EXPECT_EQ(g_GlobalUnits.gold, 0);  // someone else's score
}

TEST_F(RoomUsers, HidingRoomStillUpdatesThePlayerAfterTheFrameTookOver) {
  Enter(2, 1);
  SeatAndStartView(5, 1);
  // own_user is now the frame side's copy; the player's own message must still count.
  ASSERT_EQ(room().GetOwnUser(), room().table_user(1));
  // The own user pointer no longer points into the user list, so the player must be recognised by
  // id. Both the global gold and the list's record have to show 4321.
  Deliver(2, 102, UserScore(kMe, 3, 4321, 0, 0, 0));
  EXPECT_EQ(g_GlobalUnits.gold, 4321);
  EXPECT_EQ(room().GetUserList().SearchUserByUserID(kMe)->score, 4321u);
  // Other players' scores are not applied in a hiding room.
  Deliver(2, 100, UserEnter(Other(2002, 5, 0, 2)));
  Deliver(2, 102, UserScore(2002, 3, 1, 0, 0, 0));
  // 3000 is the score from the enter record, which hiding leaves visible but later score messages
  // do not change.
  EXPECT_EQ(room().GetUserList().SearchUserByUserID(2002)->score, 3000u);
}

// Both records start with the user id; the right is a 32-bit word at offset 4 and the member order
// a single byte there. The ninth byte added at the end makes the record invalid, so the order
// stays 4 and does not become 2.
TEST_F(RoomUsers, RightAndMemberOrderNeedExactlyEightBytes) {
  Enter();
  Bytes right(8, 0);
  Put32(right, 0, kMe);
  Put32(right, 4, 0x10000000);
  Deliver(2, 104, right);
  EXPECT_EQ(room().GetOwnUser()->user_right, 0x10000000u);
  Bytes order(8, 0);
  Put32(order, 0, kMe);
  order[4] = 4;
  Deliver(2, 105, order);
  EXPECT_EQ(room().GetOwnUser()->member_order, 4);
  EXPECT_EQ(g_GlobalUnits.member_order, 4);
  order[4] = 2;
  order.push_back(0);
  Deliver(2, 105, order);
  EXPECT_EQ(room().GetOwnUser()->member_order, 4);
}

}  // namespace
}  // namespace roomtest
