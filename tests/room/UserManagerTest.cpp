// The room's user list: arrival order, reuse of freed records, and score/status updates.
#include "Classes/room/UserManager.h"

#include <gtest/gtest.h>

namespace {

tagUserData User(std::uint32_t user_id, std::uint32_t game_id = 0) {
  tagUserData u;
  u.user_id = user_id;
  u.game_id = game_id;
  return u;
}

// Order and storage are separate. Deleting b turns a, b, c into a, c, and the next user is put
// last although it takes over b's memory. A pointer kept after a delete can therefore end up
// showing a different user.
TEST(RoomUserManager, LeaveKeepsOrderAndTheNextUserReusesTheFreedRecord) {
  CClientUserManager list;
  tagUserData* a = list.ActiveUserItem(User(1));
  tagUserData* b = list.ActiveUserItem(User(2));
  tagUserData* c = list.ActiveUserItem(User(3));
  ASSERT_TRUE(list.DeleteUserItem(b));
  EXPECT_EQ(list.EnumUserItem(0), a);
  EXPECT_EQ(list.EnumUserItem(1), c);
  EXPECT_EQ(list.EnumUserItem(2), nullptr);
  EXPECT_EQ(list.SearchUserByUserID(2), nullptr);
  // The deleted record stays readable until reused.
  EXPECT_EQ(b->user_id, 2u);
  tagUserData* d = list.ActiveUserItem(User(4));
  EXPECT_EQ(d, b);
  EXPECT_EQ(d->user_id, 4u);
  EXPECT_EQ(list.EnumUserItem(2), d);
  // b and d are the same active record by now, so the expression yields null, and deleting null
  // must return false.
  EXPECT_FALSE(list.DeleteUserItem(b == d ? nullptr : b));
}

// A copy with the same id is refused because the list compares addresses. The second delete of a
// fails because it is no longer active.
TEST(RoomUserManager, DeleteOnlyWhatIsActive) {
  CClientUserManager list;
  tagUserData* a = list.ActiveUserItem(User(1));
  tagUserData stranger = User(1);
  EXPECT_FALSE(list.DeleteUserItem(&stranger));  // found by identity, not by id
  EXPECT_TRUE(list.DeleteUserItem(a));
  EXPECT_FALSE(list.DeleteUserItem(a));
  EXPECT_EQ(list.GetActiveUserCount(), 0u);
}

TEST(RoomUserManager, SearchByEitherId) {
  CClientUserManager list;
  list.ActiveUserItem(User(1, 100));
  tagUserData* b = list.ActiveUserItem(User(2, 200));
  EXPECT_EQ(list.SearchUserByUserID(2), b);
  EXPECT_EQ(list.SearchUserByGameID(200), b);
  // 2 is a user id here but nobody's game id, so a mix-up of the two searches would show.
  EXPECT_EQ(list.SearchUserByGameID(2), nullptr);
}

// Each field of the update differs from the stored one, so a field copied by mistake is noticed:
// extra, deposit and tickets must remain 5, 6 and 7. A null score is refused.
TEST(RoomUserManager, ScoreUpdateTouchesOnlyScoreAndScoreValues) {
  CClientUserManager list;
  tagUserData start = User(1);
  start.score_extra = 5;
  start.bank_deposit = 6;
  start.lottery_tickets = 7;
  tagUserData* u = list.ActiveUserItem(start);
  tagUserScore s;
  s.score = 100;
  s.score_extra = 50;
  s.bank_deposit = 60;
  s.score_values[4] = 9;
  s.lottery_tickets = 70;
  ASSERT_TRUE(list.UpdateUserItemScore(u, &s));
  EXPECT_EQ(u->score, 100u);
  EXPECT_EQ(u->score_values[4], 9u);
  EXPECT_EQ(u->score_extra, 5u);
  EXPECT_EQ(u->bank_deposit, 6u);
  EXPECT_EQ(u->lottery_tickets, 7u);
  EXPECT_FALSE(list.UpdateUserItemScore(u, nullptr));

  // The values are table, chair and status, in that order.
  tagUserStatus st{3, 2, STATUS_READY};
  ASSERT_TRUE(list.UpdateUserItemStatus(u, &st));
  EXPECT_EQ(u->table_id, 3);
  EXPECT_EQ(u->chair_id, 2);
  EXPECT_EQ(u->user_status, STATUS_READY);
}

}  // namespace
