// The game frame bridge: view positions, held messages, frame messages, user slots.
#include <gtest/gtest.h>

#include "tests/room/RoomSessionFixture.h"

namespace roomtest {
namespace {

using GameFrameBridge = RoomSessionTest;

TEST_F(GameFrameBridge, ViewPositionOfEachChair) {
  RecordingView lonely;
  EXPECT_EQ(lonely.SwitchViewChairID(1), 0xFFFF);  // no room yet
  EXPECT_EQ(lonely.GetMeChairID(), 0xFFFF);
  EXPECT_FALSE(lonely.SendData(51));
  Enter();
  SeatAndStartView(5, 1);
  RecordingView& view = *room().view();
  EXPECT_EQ(view.GetMeChairID(), 1);
  // The own chair lands on view position 2 and the others follow round the table: the results fit
  // (chair - own + 2) mod 4, so with own chair 1, chair 3 gives 4 mod 4 = 0.
  EXPECT_EQ(view.SwitchViewChairID(1), 2);
  EXPECT_EQ(view.SwitchViewChairID(2), 3);
  EXPECT_EQ(view.SwitchViewChairID(3), 0);
  EXPECT_EQ(view.SwitchViewChairID(0), 1);
}

TEST_F(GameFrameBridge, ViewPositionWithoutAnOwnUser) {
  ASSERT_TRUE(Connect());
  RecordingView view;
  // The view has a room here, but no user record has arrived for the player, so there is no own
  // chair to turn the table by.
  view.StartGameViewSuccess(&room(), &view);
  EXPECT_EQ(view.SwitchViewChairID(0), 0xFFFF);
  EXPECT_EQ(view.GetMeChairID(), 0xFFFF);
}

TEST_F(GameFrameBridge, HeldMessagesComeAfterInfoUsersAndTheReadyByteInOrder) {
  Enter();
  // This user is already at table 5 before the player sits down, so the view can learn of chair 3
  // only from the replay at its start.
  Deliver(2, 100, UserEnter([] { UserFields u; u.user_id = 2002; u.table = 5; u.chair = 3; u.status = 2; return u; }()));
  Deliver(2, 101, UserStatus(kMe, 5, 1, 2));
  // Drains what was sent so far, so that the later check counts only the packets caused by the
  // view's start.
  Sent();
  Deliver(100, 51, Text("first", false));
  Deliver(100, 52, Text("second", false));
  Deliver(100, 53);
  RecordingView& view = *room().view();
  EXPECT_TRUE(view.events.empty());
  // Another start while the view is still loading must not take them out (they would be lost).
  room().StartGameViewSuccess();
  // The queue still belongs to table 5, which shows the second start left the held messages in
  // place.
  EXPECT_EQ(room().GetQueuedTable(), 5);

  view.StartGameViewSuccess(&room(), &view);
  // Users come before game messages because a message may refer to a chair the view must already
  // know. Message 53 had no payload, hence the trailing space.
  EXPECT_EQ(view.events, (std::vector<std::string>{"enter 1001 1", "enter 2002 3", "game 51 first",
                                                   "game 52 second", "game 53 "}));
  EXPECT_EQ(room().GetFrameOwnUserId(), kMe);
  EXPECT_EQ(room().GetFrameGameInfo().server_id, 3);
  EXPECT_EQ(room().GetFrameGameInfo().kind_id, 17);
  // 0xFFFF means no table has messages waiting: the replay emptied the queue.
  EXPECT_EQ(room().GetQueuedTable(), 0xFFFF);
  const std::vector<Packet> sent = Sent();
  ASSERT_EQ(Commands(sent), std::vector<std::string>{"101/1"});
  EXPECT_EQ(sent[0].payload, Bytes{0});
  // From now on game messages pass straight through.
  Deliver(100, 54, Text("x", false));
  EXPECT_EQ(view.events.back(), "game 54 x");
}

// The view the room creates starts through its own frame, and reaches the room's genre and
// change of table through it; before that every answer is neutral.
TEST_F(GameFrameBridge, TheCreatedViewStartsThroughItsFrameWithTheRoomThatMadeIt) {
  RecordingView lonely;
  EXPECT_FALSE(lonely.StartGameViewSuccess());
  EXPECT_FALSE(lonely.HasRoom());
  EXPECT_EQ(lonely.GetRoomGenre(), 0);
  EXPECT_FALSE(lonely.RequestChangeTable());
  Enter();
  // Taking a chair is what makes the room create the view, which then holds its messages until it
  // is started.
  Deliver(2, 101, UserStatus(kMe, 5, 1, 2));
  RecordingView& view = *room().view();
  EXPECT_FALSE(view.HasRoom());  // created, still loading
  ASSERT_TRUE(view.StartGameViewSuccess());
  EXPECT_TRUE(view.IsActive());
  EXPECT_TRUE(view.HasRoom());
  EXPECT_EQ(view.GetRoomGenre(), room().GetRoomGenre());
  EXPECT_EQ(view.GetMeChairID(), 1);
}

TEST_F(GameFrameBridge, AHeldMessageIsDroppedWhenThePlayerMovesTables) {
  Enter();
  Deliver(2, 101, UserStatus(kMe, 4, 2, 2));
  Deliver(100, 51, Text("old", false));
  // The message was queued for table 4. Replaying it at table 6 would feed the new game with
  // another table's play, so the move discards it.
  Deliver(2, 101, UserStatus(kMe, 6, 2, 2));
  room().view()->StartGameViewSuccess(&room(), room().view());
  for (const std::string& e : room().view()->events) EXPECT_EQ(e.find("game"), std::string::npos);
}

TEST_F(GameFrameBridge, GameMessagesWithoutAPlaceAreDropped) {
  Enter();
  // The player has entered the room but sits at no table, so there is no table to queue the
  // message for.
  Deliver(100, 51, Text("lost", false));
  EXPECT_EQ(room().GetQueuedTable(), 0xFFFF);
  Deliver(100, 51, Bytes(8177, 0));  // over the limit: logged and dropped
  EXPECT_EQ(room().GetQueuedTable(), 0xFFFF);
}

TEST_F(GameFrameBridge, GameStatusAndScene) {
  Enter();
  SeatAndStartView();
  RecordingView& view = *room().view();
  // The status record must be exactly two bytes; with a third one the room keeps its old status of
  // 0.
  Deliver(101, 100, Bytes{100, 0, 0});  // three bytes: ignored
  EXPECT_EQ(room().GetGameStatus(), 0);
  Deliver(101, 100, Bytes{100, 0});
  EXPECT_EQ(room().GetGameStatus(), 100);
  EXPECT_EQ(view.GetGameStatus(), 100);
  Deliver(101, 101, Bytes(10, 1));
  // The scene event carries the status set just before and the payload length, so the status has
  // to arrive ahead of the scene.
  EXPECT_EQ(view.events.back(), "scene 100 10");
}

TEST_F(GameFrameBridge, ReadyRequestIsAnsweredOnlyWhileSitting) {
  Enter();
  SeatAndStartView();  // STATUS_SIT
  Sent();
  Deliver(101, 2);
  EXPECT_EQ(Commands(Sent()), std::vector<std::string>{"101/2"});
  // Besides sending 101/2, the room tells its own view through frame message 404 with an empty
  // payload.
  EXPECT_EQ(room().view()->events.back(), "frame 404 0");
  Deliver(2, 101, UserStatus(kMe, 5, 1, 3));  // READY
  Deliver(101, 2);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(GameFrameBridge, TheViewSeesFrameMessagesFirst) {
  Enter();
  SeatAndStartView();
  // A view that claims a frame message ends its handling: the room never applies the status, which
  // stays 0, though the view did record sub 100 with its two bytes.
  room().view()->consume_frame = true;
  Deliver(101, 100, Bytes{100, 0});
  EXPECT_EQ(room().GetGameStatus(), 0);
  EXPECT_EQ(room().view()->events.back(), "frame 100 2");
}

TEST_F(GameFrameBridge, FrameNoticeWithTheCloseBitEndsTheRoomAfterThePoll) {
  Enter();
  SeatAndStartView();
  Deliver(101, 300, SystemNotice(0x0002, "hello"));
  EXPECT_EQ(room().messages, std::vector<std::string>{"hello"});
  EXPECT_EQ(room().pops, 0);
  // 0x1002 differs from the earlier 0x0002 only in the bit 0x1000, and that bit is what closes the
  // room.
  Bytes lying = SystemNotice(0x1002, "bye!");
  lying.pop_back();         // no terminator
  // The stated length must be held to the bytes that really arrived. With the terminator gone, the
  // last one, "!", is overwritten by the NUL, so "bye!" is shown as "bye".
  Put16(lying, 2, 0x7FFF);  // and a length past the payload
  Deliver(101, 300, lying);
  EXPECT_EQ(room().messages.back(), "bye");  // the payload's last byte becomes the NUL
  EXPECT_EQ(room().pops, 1);
  // The scene must not be torn down inside the socket's read, since the code still running there
  // would return into freed objects; the pop waits until the poll is over.
  EXPECT_FALSE(room().teardown_in_read);
  EXPECT_TRUE(peer_.ClientClosed());
}

TEST_F(GameFrameBridge, ViewSendsGameMessagesAndFrameRequests) {
  Enter();
  SeatAndStartView();
  Sent();
  RecordingView& view = *room().view();
  const std::uint8_t tile = 0x11;
  EXPECT_TRUE(view.SendData(51, &tile, 1));
  EXPECT_TRUE(view.SendData(2));
  std::vector<std::uint8_t> big(8177, 0);
  // The oversized message is refused before it reaches the socket, so it is missing from the four
  // commands below.
  EXPECT_FALSE(view.SendData(51, big.data(), static_cast<std::uint16_t>(big.size())));
  view.SendUserReady(&tile, 1);
  view.SendSetTableScore(&tile, 1);
  // Sends nothing: the list of commands ends with the table score.
  view.JoinInGameTable(2);
  const std::vector<Packet> sent = Sent();
  ASSERT_EQ(Commands(sent), (std::vector<std::string>{"100/51", "100/2", "101/2", "101/102"}));
  EXPECT_EQ(sent[0].payload, Bytes{0x11});
  // The ready request goes out empty even though the caller passed one byte; the table score below
  // does carry its byte.
  EXPECT_TRUE(sent[2].payload.empty());
  EXPECT_EQ(sent[3].payload, Bytes{0x11});
}

TEST_F(GameFrameBridge, QuitSendsTheLeavePacketAndFreesTheSocketOutsideThePoll) {
  Enter();
  SeatAndStartView();
  // Called from outside the poll, so the socket can be freed at once. The leave packet has to be
  // written before that, and the peer does receive it ahead of the close.
  EXPECT_TRUE(room().view()->RequestQuitGame());
  EXPECT_EQ(room().GetRoomSocket(), nullptr);
  EXPECT_FALSE(room().loop);
  EXPECT_TRUE(peer_.ReceiveCommand(2, 4));
  EXPECT_TRUE(peer_.ClientClosed());
}

TEST_F(GameFrameBridge, UserSlots) {
  RecordingView view;
  tagUserData a, b;
  a.user_id = 1;
  b.user_id = 2;
  EXPECT_TRUE(view.SetUserInfo(0, &a));
  EXPECT_TRUE(view.SetUserInfo(3, &b));
  view.SetUserLeave(2);  // slot 1 is empty: the search stops there
  EXPECT_EQ(view.GetUserInfo(3), &b);
  // Filling slots 1 and 2 closes the gap, so the search for user 2 now gets as far as slot 3. The
  // same record may stand in several slots.
  EXPECT_TRUE(view.SetUserInfo(1, &a));
  EXPECT_TRUE(view.SetUserInfo(2, &a));
  view.SetUserLeave(2);
  EXPECT_EQ(view.GetUserInfo(3), nullptr);
  // Slots run from 0 to 99: index 100 reads as null and refuses a write, while 99 is accepted.
  EXPECT_EQ(view.GetUserInfo(100), nullptr);
  EXPECT_FALSE(view.SetUserInfo(100, &a));
  EXPECT_TRUE(view.SetUserInfo(99, &a));
  view.ResetClientKernel();
  EXPECT_EQ(view.GetUserInfo(99), nullptr);
}

TEST_F(GameFrameBridge, ALookingOnUserIsNeverPlaced) {
  Enter();
  SeatAndStartView(5, 1);
  RecordingView& view = *room().view();
  // Forgets the events of the seating, so the check below covers only the watcher's arrival and
  // the restart.
  view.events.clear();
  UserFields watcher;
  watcher.user_id = 2005;
  watcher.table = 5;
  watcher.chair = 2;
  watcher.status = 4;  // LOOKON
  Deliver(2, 100, UserEnter(watcher));
  room().StartGameViewSuccess();  // re-sends the table users
  for (const std::string& e : view.events) EXPECT_EQ(e.find("2005"), std::string::npos) << e;
  // Chair 2 stays empty in the room's own table as well, although the watcher's record names that
  // chair.
  EXPECT_EQ(room().table_user(2), nullptr);
}

}  // namespace
}  // namespace roomtest
