/*
 * Runs one client's stay in a game room, from connect and logon to the pop of the room scene, and
 * relays traffic between the server and the table view. GameServerLoop polls the socket each tick;
 * packets come back through OnSocketRead, which sends them by main command to handlers that update
 * the user list, the table flags and the globals. Records for the view pass through
 * SendProcessData to the OnMain handlers, which keep their own copies of the seated users in
 * table_users. Game messages that arrive before the view is active are held together with the
 * player's place, then delivered or dropped. Leaving goes through RequestPop, which waits until no
 * socket poll is running.
 */
#include "Classes/room/RoomSession.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/DeferredDelete.h"
#include "Classes/shell/Encoding.h"
#include "Classes/shell/ListItem.h"
#include "Classes/shell/RecordLog.h"
#include "engine/services/Log.h"

namespace {

// A null pointer gives an empty span whatever size says, so the Read() functions and the message
// tap never see a length without data behind it.
ByteSpan Bytes(const void* data, std::uint16_t size) {
  return {static_cast<const std::uint8_t*>(data), data != nullptr ? size : 0u};
}

// Sub commands of the room protocol.
constexpr std::uint16_t SUB_GR_LOGON_USERID = 2;
// The same sub number means different things under different main commands: 100 is a user record
// under main 2, a table list under main 4 and a notice under main 10. A constant is only
// meaningful in the handler of its own main command.
constexpr std::uint16_t SUB_GR_LOGON_REFUSED = 101;
constexpr std::uint16_t SUB_GR_LOGON_FINISH = 102;
constexpr std::uint16_t SUB_GR_USER_SIT_REQ = 1;
constexpr std::uint16_t SUB_GR_USER_STANDUP_REQ = 3;
constexpr std::uint16_t SUB_GR_USER_LEFT_GAME_REQ = 4;
constexpr std::uint16_t SUB_GR_USER_HEARTBEAT = 5;
constexpr std::uint16_t SUB_GR_USER_COME = 100;
constexpr std::uint16_t SUB_GR_USER_STATUS = 101;
constexpr std::uint16_t SUB_GR_USER_SCORE = 102;
constexpr std::uint16_t SUB_GR_SIT_FAILED = 103;
constexpr std::uint16_t SUB_GR_USER_RIGHT = 104;
constexpr std::uint16_t SUB_GR_MEMBER_ORDER = 105;
constexpr std::uint16_t SUB_GR_LESS_SCORE = 106;
constexpr std::uint16_t SUB_GR_HEARTBEAT_REPLY = 108;
constexpr std::uint16_t SUB_GR_USER_CHAT = 200;
constexpr std::uint16_t SUB_GR_USER_WISPER = 201;
constexpr std::uint16_t SUB_GR_USER_INVITE = 300;
constexpr std::uint16_t SUB_GR_CREATE_TABLE_ROW = 308;
constexpr std::uint16_t SUB_GR_SERVER_INFO = 100;
constexpr std::uint16_t SUB_GR_TABLE_INFO = 100;
constexpr std::uint16_t SUB_GR_TABLE_STATUS = 101;
constexpr std::uint16_t SUB_GR_MESSAGE = 100;
constexpr std::uint16_t SUB_GR_HIDE_NOTICE = 502;
constexpr std::uint16_t SUB_GF_INFO = 1;
constexpr std::uint16_t SUB_GF_USER_READY = 2;
constexpr std::uint16_t SUB_GF_LOOKON_CONTROL = 3;
constexpr std::uint16_t SUB_GF_OPTION = 100;
constexpr std::uint16_t SUB_GF_SCENE = 101;
constexpr std::uint16_t SUB_GF_SET_TABLE_SCORE = 102;
constexpr std::uint16_t SUB_GF_USER_CHAT = 200;
constexpr std::uint16_t SUB_GF_MESSAGE = 300;
constexpr std::uint16_t SUB_GF_READY_ANSWERED = 404;

// Either bit is enough to close the room: the mask is 0x5000, so 0x1000 and 0x4000 both match it,
// while a plain text notice of 0x0002 does not.
constexpr std::uint16_t kNoticeCloseBits = SMT_CLOSE_ROOM | SMT_CLOSE_ROOM_ALT;
// "游戏玩家" in GB2312: the nickname every other player gets in a hiding room.
constexpr char kHiddenNickname[] = "\xD3\xCE\xCF\xB7\xCD\xE6\xBC\xD2";

// Game message held for the view: the command, then the payload.
constexpr std::size_t kHeldMessageMax = PACKET_COMMAND_SIZE + MAX_GAME_PAYLOAD;

}  // namespace

// The server entry is captured once here and used for online counts and the view's game info.
// Connecting and reconnecting read g_GlobalUnits.current_server afresh instead.
CRoomSession::CRoomSession() : current_server(g_GlobalUnits.current_server) {}

CRoomSession::~CRoomSession() {
  if (room_socket != nullptr) {
    room_socket->CloseSocket(true);
    DeleteLater(room_socket);
    room_socket = nullptr;
  }
}

ClientTcpSocketImpl* CRoomSession::CreateSocket() {
  return __createClientTcpSocket();
}

// A global id of 0 counts as not logged on; without that test a record whose user_id is still 0
// would pass for the player.
bool CRoomSession::IsPlayer(const tagUserData* user) {
  return user != nullptr && g_GlobalUnits.user_id != 0 && user->user_id == g_GlobalUnits.user_id;
}

// ---- session ---------------------------------------------------------------------------

bool CRoomSession::ConnectGameServer() {
  // True does not by itself mean connected: it is also returned when no socket could be created,
  // with the pop already requested. False means there is no server entry or the connect failed.
  CListServer* server = g_GlobalUnits.current_server;
  if (server == nullptr) return false;
  room_socket = CreateSocket();
  if (room_socket == nullptr) {
    ShowMessage("游戏房间连接失败!!");
    RequestPop();
    return true;
  }
  room_socket->InitializeSockets();
  const tagGameServer& info = server->GetItemInfo();
  room_socket->Connect(info.server_addr, info.server_port, false, 5);
  if (room_socket->isInvlidSocket()) {
    char text[32];
    std::snprintf(text, sizeof text, "网络错误号:%d", room_socket->GetError());
    ShowMessage(text);
    DropRoomSocket();
    RequestPop();
    return false;
  }
  // The delegate is set only after the connect has succeeded, so a failed first connect is handled
  // by the test above and not by the reconnect logic in OnSocketClose.
  room_socket->setDelegate(this);
  ScheduleLoop(true);
  loop_running_ = true;
  SendLogonPacket();
  return true;
}

bool CRoomSession::SendLogonPacket() {
  CMD_GR_RoomLogon logon;
  logon.client_version = g_GlobalUnits.client_version;
  logon.user_id = g_GlobalUnits.user_id;
  // The copy takes the whole array, so both fields must have the same size. The source may fill
  // its field completely, hence the forced NUL in the last byte afterwards.
  static_assert(sizeof logon.server_password == sizeof g_GlobalUnits.server_password);
  std::memcpy(logon.server_password, g_GlobalUnits.server_password, sizeof logon.server_password);
  logon.server_password[sizeof logon.server_password - 1] = '\0';
  const std::vector<std::uint8_t> bytes = logon.Write();
  SendSocket(MDM_GR_LOGON, SUB_GR_LOGON_USERID, bytes.data(),
             static_cast<std::uint16_t>(bytes.size()));
  return true;
}

// Does one of two things per tick: polls a live socket, or counts down to the next reconnect of a
// dead one. Once a pop is requested it does neither, which is what stops a closed socket from
// being reconnected while the scene is leaving.
void CRoomSession::GameServerLoop(float dt) {
  if (room_socket == nullptr || pop_requested_) return;
  if (link_down_) link_down_seconds_ += dt;
  if (!room_socket->isInvlidSocket()) {
    // Also completes a reconnect in progress (OnSocketConnect).
    ++poll_depth_;
    // Handlers run inside this call and may drop the socket or ask for a pop. poll_depth_ holds
    // the pop back until the call has returned, and room_socket must not be used after it because
    // it may be null by then.
    room_socket->didReciveData();
    --poll_depth_;
    if (poll_depth_ == 0) FinishPoll();
    return;
  }
  // The connection is gone: try again, never blocking the frame.
  if (g_GlobalUnits.current_server == nullptr) return;
  // Counts down in frame time. With 0.05 s to wait and frames of 0.016 s the rest is 0.034, 0.018
  // and 0.002, and the fourth frame goes below zero and starts the attempt.
  reconnect_wait_ -= dt;
  if (reconnect_wait_ > 0) return;
  reconnect_wait_ = 0;
  StartReconnect();
}

// Needs a socket and a current server; GameServerLoop has checked both. The same socket object is
// initialised again and reused, so pointers to it stay valid across a reconnect.
void CRoomSession::StartReconnect() {
  const tagGameServer& info = g_GlobalUnits.current_server->GetItemInfo();
  room_socket->InitializeSockets();
  room_socket->setDelegate(this);
  logon_finished_ = false;
  ++reconnect_attempts_;
  // True means only that the attempt is under way; its outcome arrives in OnSocketConnect during a
  // later poll. A refusal to start counts as a failed attempt at once and lengthens the pause.
  reconnecting_ = room_socket->ConnectAsync(info.server_addr, info.server_port, 5);
  if (!reconnecting_) ReconnectFailed();
}

// Ignores results from another socket and results that arrive after the attempt was given up,
// since closing or dropping the socket clears reconnecting_. A successful connect has to log on
// again, because the server sees a new connection.
void CRoomSession::OnSocketConnect(ClientTcpSocketImpl* socket, long code) {
  if (socket != room_socket || !reconnecting_) return;
  reconnecting_ = false;
  if (code == 0) {
    SendLogonPacket();
  } else {
    ENG_LOGW("room: reconnect failed (%ld)", code);
    ReconnectFailed();
  }
}

// Only marks the link as down and sets the wait; the attempt itself is started by a later
// GameServerLoop tick.
void CRoomSession::OnSocketClose(ClientTcpSocketImpl* socket, int error) {
  if (socket != room_socket) return;
  ENG_LOGI("room: connection lost (%d)", error);
  // Only the first loss starts the clock and notes the attempt count. Further losses before a
  // finished logon belong to the same outage, so link_down_seconds_ keeps adding up until
  // SUB_GR_LOGON_FINISH clears link_down_.
  if (!link_down_) {
    link_down_ = true;
    link_down_seconds_ = 0;
    attempts_at_loss_ = reconnect_attempts_;
  }
  // A server that drops us before the logon is finished is not hammered every frame.
  if (!logon_finished_) {
    ReconnectFailed();
  } else {
    // With no wait left, the next tick takes dt off zero and starts the reconnect immediately.
    reconnect_wait_ = 0;
  }
  // Cleared last because the choice above still needs to know whether the lost connection had been
  // logged on.
  logon_finished_ = false;
}

// Each failure in a row doubles the pause: with a first pause p the waits are p, 2p, 4p and so on,
// cut at kReconnectMaxPause. Only a finished logon resets it, so a server that accepts the
// connection and then drops it still sees growing gaps.
void CRoomSession::ReconnectFailed() {
  reconnect_pause_ = reconnect_pause_ <= 0 ? kReconnectFirstPause
                                           : std::min(reconnect_pause_ * 2, kReconnectMaxPause);
  reconnect_wait_ = reconnect_pause_;
}

// popped_ makes sure PopRoomScene runs once, however many handlers asked for the pop during a
// poll.
void CRoomSession::FinishPoll() {
  if (pop_requested_ && !popped_) {
    popped_ = true;
    PopRoomScene();
  }
}

// Inside a poll the pop waits until the poll has unwound; outside one, PopRoomScene is called
// before this returns. Either way pop_requested_ stops the loop and the heartbeat from touching
// the socket from now on.
void CRoomSession::RequestPop() {
  pop_requested_ = true;
  if (poll_depth_ == 0) FinishPoll();
}

// The flags ensure that only timers that were really scheduled are unscheduled, so this can be
// called repeatedly.
void CRoomSession::StopTimers() {
  if (loop_running_) ScheduleLoop(false);
  loop_running_ = false;
  if (heartbeat_running_) UnscheduleHeartbeat();
  heartbeat_running_ = false;
}

// Closes the connection but keeps the socket object. To GameServerLoop the result looks like a
// lost link and would be reconnected, so callers also request the pop.
void CRoomSession::CloseRoomSocket() {
  if (room_socket != nullptr && !room_socket->isInvlidSocket()) room_socket->CloseSocket(true);
  reconnecting_ = false;
}

// Closes the connection and gives up the object too; afterwards SendSocket returns false and
// GameServerLoop does nothing.
void CRoomSession::DropRoomSocket() {
  if (room_socket == nullptr) return;
  room_socket->CloseSocket(true);
  reconnecting_ = false;
  // Deletion is deferred because this can be reached from a handler that the socket itself is
  // calling, as with a refused logon. Deleting it here would destroy the object whose read is
  // still on the stack.
  DeleteLater(room_socket);
  room_socket = nullptr;
}

// Sends one packet, or returns false if there is no socket. The tap is told about game and frame
// messages before the send, so it also sees those whose send then fails.
bool CRoomSession::SendSocket(std::uint16_t main, std::uint16_t sub, const void* data,
                              std::uint16_t size) {
  if (room_socket == nullptr) return false;
  if (message_tap_ != nullptr && (main == MDM_GF_GAME || main == MDM_GF_FRAME))
    message_tap_->OnTableMessage(*this, true, main, sub, Bytes(data, size));
  // Without a payload the command goes out alone, through the overload that takes no data.
  if (data == nullptr || size == 0) return room_socket->SendData(main, sub);
  // The socket only reads the payload.
  return room_socket->SendData(main, sub, const_cast<void*>(data), size);
}

// Routes a packet by its main command. An unknown command counts as taken, and the results of the
// match and hide handlers are ignored, so neither reaches the debug log below.
bool CRoomSession::OnSocketRead(CMD_Command command, void* data, std::uint16_t size) {
  ++packets_read_;
  bool ok = true;
  switch (command.main_cmd) {
    case MDM_GR_LOGON:
      ok = OnSocketMainLogon(command.sub_cmd, data, size);
      break;
    case MDM_GR_USER:
      ok = OnSocketMainUser(command.sub_cmd, data, size);
      break;
    case MDM_GR_INFO:
      ok = OnSocketMainInfo(command.sub_cmd, data, size);
      break;
    case MDM_GR_STATUS:
      ok = OnSocketMainStatus(command.sub_cmd, data, size);
      break;
    case MDM_GR_MATCH:
      OnSocketMainMatch(command.sub_cmd, data, size);
      break;
    case MDM_GR_HIDE:
      OnSocketHideGame(command.sub_cmd, data, size);
      break;
    case MDM_GR_SYSTEM:
      ok = OnSocketMainSystem(command.sub_cmd, data, size);
      break;
    case MDM_GR_SERVER_INFO:
      ok = OnSocketMainServerInfo(command.sub_cmd, data, size);
      break;
    case MDM_GF_GAME:
    case MDM_GF_FRAME:
    case MDM_GF_PRESENT:
      ok = OnSocketMainGameFrame(command, data, size);
      break;
    default:
      break;
  }
  if (!ok) {
    ENG_LOGD("room: main %" PRIu16 " sub %" PRIu16 " (%" PRIu16 " bytes) not taken",
             command.main_cmd, command.sub_cmd, size);
  }
  return ok;
}

bool CRoomSession::OnSocketMainLogon(std::uint16_t sub, const void* data, std::uint16_t size) {
  switch (sub) {
    case SUB_GR_LOGON_REFUSED: {
      CMD_GR_RoomLogonRefused refused;
      if (!refused.Read(Bytes(data, size))) {
        MJ_RECORD_ERROR();
        return false;
      }
      // The loop stops before the socket is dropped. The refusal text was copied into its own
      // string by Read(), so it can still be shown once the socket is gone.
      if (loop_running_) ScheduleLoop(false);
      loop_running_ = false;
      DropRoomSocket();
      if (!refused.text.empty()) ShowMessage(a2u(refused.text.c_str()));
      RequestPop();
      return true;
    }
    case SUB_GR_LOGON_FINISH:
      // A working logon: the next loss reconnects at once again.
      reconnect_pause_ = 0;
      logon_finished_ = true;
      link_down_ = false;
      // A player whose record already names a table goes straight back to the view. Otherwise a
      // normal room asks for a seat or opens the private tables, depending on the server's port.
      // This relies on the user and config records having come before this message; room_genre is
      // set by OnSocketMainInfo.
      if (own_user != nullptr && own_user->table_id != INVALID_TABLE) {
        StartGameClient();
      } else if (room_genre == ROOM_GENRE_NORMAL) {
        if (current_server != nullptr &&
            current_server->GetItemInfo().server_port == PRIVATE_TABLE_ROOM_PORT) {
          OpenPrivateTables();
        } else {
          SendSitDownPacket(INVALID_TABLE, INVALID_CHAIR, "");
        }
      }
      return true;
    case 103:
      // Sub 103 has to carry at least 256 bytes and sub 104 at least 128. Only the length is
      // checked; the content is not used.
      if (size <= 255) {
        MJ_RECORD_ERROR();
        return false;
      }
      return true;
    case 104:
      if (size <= 127) {
        MJ_RECORD_ERROR();
        return false;
      }
      return true;
    default:
      return true;
  }
}

bool CRoomSession::OnSocketMainInfo(std::uint16_t sub, const void* data, std::uint16_t size) {
  if (sub != SUB_GR_SERVER_INFO) return true;
  CMD_GR_RoomConfig config;
  if (!config.Read(Bytes(data, size))) {
    MJ_RECORD_ERROR();
    return false;
  }
  // These values steer later handlers: table_count bounds single table updates, hide_users masks
  // the other players, and an interval of 0 leaves the heartbeat off.
  table_count = config.table_count;
  room_genre = config.room_genre;
  hide_users = config.hide_users;
  heartbeat_interval_ms = config.heartbeat_interval_ms;
  return true;
}

bool CRoomSession::OnSocketMainServerInfo(std::uint16_t sub, const void* data, std::uint16_t size) {
  if (sub != SUB_GR_SERVER_INFO) return true;
  CMD_GR_KindOnline online;
  if (!online.Read(Bytes(data, size))) {
    MJ_RECORD_ERROR();
    return false;
  }
  // The server sends counts per kind and the overall figure is their sum: entries of 120 and 80
  // give 200. An empty payload leaves the total at 0.
  std::uint32_t total = 0;
  for (const CMD_GR_KindOnline::Entry& e : online.entries) {
    g_GlobalUnits.server_list.UpdateGameKindOnLine(e.kind_id, e.online_count);
    total += e.online_count;
  }
  g_GlobalUnits.server_list.UpdateGameOnLineCount(total);
  return true;
}

bool CRoomSession::OnSocketMainSystem(std::uint16_t sub, const void* data, std::uint16_t size) {
  switch (sub) {
    case SUB_GR_MESSAGE: {
      CMD_GR_SystemNotice notice;
      if (!notice.Read(Bytes(data, size))) {
        MJ_RECORD_ERROR();
        return false;
      }
      // The bits combine: 0x1002 shows the text and closes, 0x0002 only shows it, and 0x4000
      // closes without a message.
      const bool close = (notice.notice_type & kNoticeCloseBits) != 0;
      if (close) StopTimers();
      if ((notice.notice_type & SMT_SHOW_TEXT) != 0 && notice.text_length != 0 &&
          !notice.text.empty()) {
        ShowMessage(a2u(notice.text.c_str()));
      }
      if (close) {
        // The leave packet needs the socket, which SendLeftGamePacket drops right after sending,
        // so it comes before the pop.
        SendLeftGamePacket();
        RequestPop();
      }
      return true;
    }
    case 105:
      if (size <= 255) {
        MJ_RECORD_ERROR();
        return false;
      }
      return true;
    case 106:
      if (size <= 127) {
        MJ_RECORD_ERROR();
        return false;
      }
      return true;
    default:
      return true;
  }
}

bool CRoomSession::OnSocketHideGame(std::uint16_t sub, const void* data, std::uint16_t size) {
  // The notice matters only while this client is in hiding mode; once hide_users has been cleared
  // for the player, it is accepted without effect.
  if (sub != SUB_GR_HIDE_NOTICE || hide_users == 0) return true;
  CMD_GR_HiddenRoomNotice notice;
  if (!notice.Read(Bytes(data, size))) return false;
  if (notice.value != 1) return true;
  StopTimers();
  CloseRoomSocket();
  // Set before the pop is requested, since outside a poll the scene is popped within RequestPop
  // and would otherwise leave without the flag.
  g_GlobalUnits.reenter_room = true;
  RequestPop();
  return true;
}

bool CRoomSession::OnSocketMainMatch(std::uint16_t sub, const void* data, std::uint16_t size) {
  return OnRoomRecord(CMD_Command{MDM_GR_MATCH, sub}, data, size);
}

// Each beat adds one to heartbeat_pending and each reply takes one off, so a responsive server
// keeps it near 0. From 0, the first unanswered beat beyond kHeartbeatLimit makes the count exceed
// it and ends the session.
void CRoomSession::HeartBeatTime(float) {
  if (room_socket == nullptr || pop_requested_) return;
  ++heartbeat_pending;
  SendSocket(MDM_GR_USER, SUB_GR_USER_HEARTBEAT);
  if (heartbeat_pending > kHeartbeatLimit) {
    ShowMessage("与服务器断开连接!");
    StopTimers();
    CloseRoomSocket();
    RequestPop();
  }
}

// The config gives milliseconds and the timer takes seconds: 15000 becomes 15.0. The count
// restarts at 0 so that beats left unanswered earlier do not count against the new run.
void CRoomSession::StartHeartbeat() {
  if (heartbeat_interval_ms == 0) return;
  heartbeat_pending = 0;
  ScheduleHeartbeat(static_cast<float>(heartbeat_interval_ms) / 1000.0f);
  heartbeat_running_ = true;
}

// The send has to come first: after DropRoomSocket there is nothing left to send through.
bool CRoomSession::SendLeftGamePacket() {
  SendSocket(MDM_GR_USER, SUB_GR_USER_LEFT_GAME_REQ);
  if (loop_running_) ScheduleLoop(false);
  loop_running_ = false;
  DropRoomSocket();
  return true;
}

// Leaves without telling the server. A heartbeat still scheduled does no harm to the closed
// socket, because HeartBeatTime returns as soon as a pop is requested.
void CRoomSession::CloseGameClient() {
  if (loop_running_) ScheduleLoop(false);
  loop_running_ = false;
  CloseRoomSocket();
  RequestPop();
}

// ---- users -----------------------------------------------------------------------------

bool CRoomSession::OnSocketMainUser(std::uint16_t sub, const void* data, std::uint16_t size) {
  switch (sub) {
    case SUB_GR_USER_COME:
      return OnSocketSubUserCome(data, size);
    case SUB_GR_USER_STATUS:
      return OnSocketSubStatus(data, size);
    case SUB_GR_USER_SCORE:
      return OnSocketSubScore(data, size);
    case SUB_GR_SIT_FAILED:
      return OnSocketSubSitFailed(data, size);
    case SUB_GR_USER_RIGHT:
      return OnSocketSubRight(data, size);
    case SUB_GR_MEMBER_ORDER:
      return OnSocketSubMemberOrder(data, size);
    case SUB_GR_LESS_SCORE:
      return OnSocketSubLessScoreMessage(data, size);
    case SUB_GR_HEARTBEAT_REPLY:
      // Balances the increment made in HeartBeatTime when the beat was sent.
      --heartbeat_pending;
      return true;
    case SUB_GR_USER_CHAT:
      return OnSocketSubChat(data, size);
    case SUB_GR_USER_WISPER:
      return OnSocketSubWisper(data, size);
    case SUB_GR_USER_INVITE:
      return OnSocketSubUserInvite(data, size);
    case SUB_GR_CREATE_TABLE_ROW:
      return OnSocketSubLoadCreateRoom(data, size);
    default:
      return true;
  }
}

bool CRoomSession::OnSocketSubLoadCreateRoom(const void* data, std::uint16_t size) {
  return OnRoomRecord(CMD_Command{MDM_GR_USER, SUB_GR_CREATE_TABLE_ROW}, data, size);
}

// Turns a user record into a list entry. In a hiding room, the entries of other players get only
// the fields needed to seat them, plus their rights, gender and score, and a common nickname.
bool CRoomSession::OnSocketSubUserCome(const void* data, std::uint16_t size) {
  CMD_GR_UserEnter in;
  if (!in.Read(Bytes(data, size))) {
    MJ_RECORD_ERROR();
    return false;
  }
  const bool is_player = g_GlobalUnits.user_id != 0 && in.user_id == g_GlobalUnits.user_id;
  // A master_order above 1 on the player's own record lifts hiding for the room from here on.
  // Entries built earlier stay masked, because they are not rebuilt.
  if (is_player && in.master_order > 1) hide_users = 0;
  const bool complete = hide_users == 0 || is_player;

  tagUserData user;
  user.user_id = in.user_id;
  user.table_id = in.table_id;
  user.chair_id = in.chair_id;
  user.user_status = in.user_status;
  user.user_right = in.user_right;
  user.user_value_c = in.user_value_c;
  user.gender = in.gender;
  user.score = in.score;
  // Fields not copied keep the defaults of a fresh tagUserData, so a masked entry carries no
  // leftovers from the payload.
  if (complete) {
    user.info_word = in.info_word;
    user.user_value_a = in.user_value_a;
    user.member_order = in.member_order;
    user.master_order = in.master_order;
    user.score_extra = in.score_extra;
    user.bank_deposit = in.bank_deposit;
    user.game_id = in.game_id;
    user.user_value_b = in.user_value_b;
    user.charm = in.charm;
    std::memcpy(user.score_values, in.score_values, sizeof user.score_values);
    user.lottery_tickets = in.lottery_tickets;
  }
  // The block type selects the field and unknown types are skipped. CopyUserText leaves the field
  // untouched for a block of more than 32 bytes, so an oversized text gives the default and not a
  // cut one.
  for (const UserRecordBlock& block : in.blocks) {
    switch (block.type) {
      case DTP_NICKNAME:
        if (complete) {
          CopyUserText(user.nickname, block.data);
        } else {
          std::snprintf(user.nickname, sizeof user.nickname, "%s", kHiddenNickname);
        }
        break;
      case DTP_USER_TEXT_301:
        if (complete) CopyUserText(user.text_301, block.data);
        break;
      case DTP_USER_TEXT_9:
        if (complete) CopyUserText(user.text_9, block.data);
        break;
      default:
        break;
    }
  }

  // A user already in the list keeps the existing entry, so a repeated record adds no duplicate
  // and pointers to the entry stay valid.
  tagUserData* item = user_list.SearchUserByUserID(user.user_id);
  if (item == nullptr) item = user_list.ActiveUserItem(user);
  // The player is the record with the logged-on user id, whatever order users arrive in.
  if (own_user == nullptr && is_player) own_user = item;
  g_GlobalUnits.server_list.UpdateGameServerOnLine(
      current_server, static_cast<std::uint32_t>(user_list.GetActiveUserCount()));

  // In match rooms the player's own right bits decide the state of the sign-up buttons;
  // OnSocketSubRight repeats this when the rights change.
  if (room_genre == ROOM_GENRE_MATCH) {
    if (own_user != nullptr && item->user_id == own_user->user_id)
      UpdateMatchButtons((item->user_right & USER_RIGHT_MATCH_SIGNED_UP) != 0);
    ShowMatchReturnButton();
  }
  return true;
}

bool CRoomSession::OnSocketSubScore(const void* data, std::uint16_t size) {
  CMD_GR_UserScoreUpdate in;
  if (!in.Read(Bytes(data, size))) {
    MJ_RECORD_ERROR();
    return false;
  }
  tagUserData* user = user_list.SearchUserByUserID(in.user_id);
  if (user == nullptr) return true;
  const bool is_player = IsPlayer(user);
  // Scores of masked players are not applied, in line with the fields withheld when they entered.
  if (hide_users != 0 && !is_player) return true;

  // Charm is not part of tagUserScore, so it is written to the entry separately.
  user->charm = in.charm;
  user->score_extra = in.score.score_extra;
  user->bank_deposit = in.score.bank_deposit;
  user_list.UpdateUserItemScore(user, &in.score);

  // The globals mirror the player's own figures. The unsigned wire values are reinterpreted as
  // signed: 0xFFFFFFFF becomes -1.
  if (is_player) {
    g_GlobalUnits.gold = static_cast<std::int32_t>(in.score.score);
    g_GlobalUnits.bank_deposit = static_cast<std::int32_t>(in.score.bank_deposit);
    g_GlobalUnits.charm = static_cast<std::int32_t>(in.charm);
    g_GlobalUnits.lottery_tickets = static_cast<std::int32_t>(in.score.lottery_tickets);
    g_GlobalUnits.aux_score = in.score.score_values[4];
  }
  // The view only hears about its own table. The INVALID_TABLE test matters because two users
  // without a table would otherwise compare as sitting together.
  if (own_user != nullptr && own_user->table_id != INVALID_TABLE &&
      user->table_id == own_user->table_id) {
    BridgeUserScore out;
    out.charm = in.charm;
    out.user_id = in.user_id;
    out.score = in.score;
    const std::vector<std::uint8_t> bytes = out.Write();
    SendProcessData(IPC_MAIN_USER, IPC_SUB_USER_SCORE, bytes.data(),
                    static_cast<std::uint16_t>(bytes.size()));
  }
  return true;
}

bool CRoomSession::OnSocketSubRight(const void* data, std::uint16_t size) {
  CMD_GR_UserRightUpdate in;
  // A payload of the wrong size is dropped quietly here: returning true keeps it out of the "not
  // taken" log.
  if (!in.Read(Bytes(data, size))) return true;
  tagUserData* user = user_list.SearchUserByUserID(in.user_id);
  if (user == nullptr) return true;
  user->user_right = in.user_right;
  if (room_genre == ROOM_GENRE_MATCH) {
    if (own_user != nullptr && user->user_id == own_user->user_id)
      UpdateMatchButtons((user->user_right & USER_RIGHT_MATCH_SIGNED_UP) != 0);
    ShowMatchReturnButton();
  }
  return true;
}

bool CRoomSession::OnSocketSubMemberOrder(const void* data, std::uint16_t size) {
  CMD_GR_MemberOrderUpdate in;
  if (!in.Read(Bytes(data, size))) return true;
  tagUserData* user = user_list.SearchUserByUserID(in.user_id);
  if (user == nullptr) return true;
  user->member_order = in.member_order;
  if (IsPlayer(user)) g_GlobalUnits.member_order = in.member_order;
  return true;
}

bool CRoomSession::OnSocketSubLessScoreMessage(const void*, std::uint16_t) {
  StopTimers();
  CloseRoomSocket();
  // During a poll the pop is deferred, so the message below is still raised while the room scene
  // is there.
  RequestPop();
  ShowMessage("分数不足!");
  return true;
}

// ---- tables ----------------------------------------------------------------------------

bool CRoomSession::SendSitDownPacket(std::uint16_t table_id, std::uint16_t chair_id,
                                     const char* password) {
  // Builds the seat request with a password bounded to 32 bytes, even if the text has no NUL
  // within them; null counts as no password. A six-character password makes a packet of 5 + 6 = 11
  // bytes.
  CMD_GR_SeatRequest request;
  request.table_id = table_id;
  request.chair_id = chair_id;
  if (password != nullptr)
    request.table_password.assign(password, strnlen(password, CMD_GR_SeatRequest::kMaxPassword));
  const std::vector<std::uint8_t> bytes = request.Write();
  SendSocket(MDM_GR_USER, SUB_GR_USER_SIT_REQ, bytes.data(),
             static_cast<std::uint16_t>(bytes.size()));
  return true;
}

bool CRoomSession::PerformSitDownAction(std::uint16_t table_id, std::uint16_t chair_id) {
  // Only logs; the request is sent all the same. With both ids invalid it is the same request as
  // the one ChangeTableAction sends to leave the seat open.
  if (table_id == INVALID_TABLE || chair_id == INVALID_CHAIR) {
    ENG_LOGE("PerformSitDownAction: table %" PRIu16 " chair %" PRIu16 " names no seat", table_id,
             chair_id);
  }
  return SendSitDownPacket(table_id, chair_id, "");
}

bool CRoomSession::SendStandUpPacket() {
  SendSocket(MDM_GR_USER, SUB_GR_USER_STANDUP_REQ);
  return true;
}

// The old view is removed before the new request goes out, so the status update that brings the
// new seat finds no view and StartGameClient creates a fresh one.
bool CRoomSession::ChangeTableAction() {
  SendStandUpPacket();
  RemoveGameView();
  SendSitDownPacket(INVALID_TABLE, INVALID_CHAIR, "");
  return true;
}

bool CRoomSession::OnSocketSubSitFailed(const void* data, std::uint16_t size) {
  // The text is copied out of the payload first; an empty reason still leaves the room, just
  // without a message.
  const std::string text = ReadPayloadText(Bytes(data, size));
  RequestPop();
  if (!text.empty()) ShowMessage(a2u(text.c_str()));
  return true;
}

bool CRoomSession::OnSocketMainStatus(std::uint16_t sub, const void* data, std::uint16_t size) {
  switch (sub) {
    case SUB_GR_TABLE_INFO: {
      CMD_GR_TableStatusList list;
      if (!list.Read(Bytes(data, size), CTableStates::kMaxTables)) {
        MJ_RECORD_ERROR();
        return false;
      }
      // The position in the list is the table number: flags[3] belongs to table 3. Read() has
      // already cut the list to kMaxTables.
      for (std::size_t i = 0; i < list.flags.size(); ++i)
        play_flags.SetPlayFlag(static_cast<std::uint16_t>(i), list.flags[i] != 0);
      return true;
    }
    case SUB_GR_TABLE_STATUS: {
      CMD_GR_TableStatusUpdate update;
      if (!update.Read(Bytes(data, size))) {
        MJ_RECORD_ERROR();
        return false;
      }
      // Two separate limits: the room's own table count, which stays at its initial value until
      // the config arrives, and the capacity of play_flags.
      if (update.table_id >= table_count || update.table_id >= CTableStates::kMaxTables)
        return true;
      const std::uint8_t old_flag = play_flags.GetPlayFlag(update.table_id) ? 1 : 0;
      play_flags.SetPlayFlag(update.table_id, update.play_flag != 0);
      // The view is told only when the player's own table changes: 0 to 1 sends a game start, 1 to
      // 0 a game finish, and a repeated 1 nothing.
      if (old_flag != update.play_flag && own_user != nullptr &&
          own_user->table_id == update.table_id) {
        SendProcessData(IPC_MAIN_USER,
                        update.play_flag == 0 ? IPC_SUB_GAME_FINISH : IPC_SUB_GAME_START, nullptr,
                        0);
      }
      return true;
    }
    default:
      return true;
  }
}

bool CRoomSession::OnSocketSubStatus(const void* data, std::uint16_t size) {
  CMD_GR_UserStatusUpdate in;
  if (!in.Read(Bytes(data, size))) {
    MJ_RECORD_ERROR();
    return false;
  }
  tagUserData* user = user_list.SearchUserByUserID(in.user_id);
  if (user == nullptr) {
    ENG_LOGE("room: status for unknown user %" PRIu32, in.user_id);
    return true;
  }
  // The old place and status are saved now because the update below overwrites the entry in place.
  // The player's table is saved too, as own_user may be this entry or one of the copies changed
  // below.
  const std::uint16_t old_table = user->table_id;
  const std::uint16_t old_chair = user->chair_id;
  const std::uint8_t old_status = user->user_status;
  const std::uint16_t my_table = own_user != nullptr ? own_user->table_id : INVALID_TABLE;
  const bool is_player = IsPlayer(user);

  auto send_status = [this](std::uint32_t user_id, std::uint8_t status) {
    BridgeUserStatus out;
    out.user_id = user_id;
    out.user_status = status;
    const std::vector<std::uint8_t> bytes = out.Write();
    SendProcessData(IPC_MAIN_USER, IPC_SUB_USER_STATUS, bytes.data(),
                    static_cast<std::uint16_t>(bytes.size()));
  };

  if (in.user_status == STATUS_NONE) {
    // The view is told before the list entry is deleted; after DeleteUserItem the user pointer
    // must not be used.
    if (my_table != INVALID_TABLE && my_table == old_table) send_status(in.user_id, STATUS_NONE);
    user_list.DeleteUserItem(user);
    g_GlobalUnits.server_list.UpdateGameServerOnLine(
        current_server, static_cast<std::uint32_t>(user_list.GetActiveUserCount()));
    return true;
  }

  tagUserStatus status;
  status.table_id = in.table_id;
  status.chair_id = in.chair_id;
  status.user_status = in.user_status;
  user_list.UpdateUserItemStatus(user, &status);
  // Every frame-side copy, not only those in a chair: after a change of table the player's
  // own record is a copy whose chair was cleared, and it must follow the player.
  for (const std::unique_ptr<tagUserData>& copy : frame_copies_) {
    if (copy->user_id == in.user_id) {
      copy->table_id = in.table_id;
      copy->chair_id = in.chair_id;
      copy->user_status = in.user_status;
    }
  }

  // A newcomer at the player's table needs a full record first, since a status alone finds no copy
  // in table_users to update. With the player at table 3, a user moving from table 5 to table 3
  // causes a user record and then a status.
  const bool moved = in.table_id != old_table || in.chair_id != old_chair;
  if (!is_player && in.table_id != INVALID_TABLE && moved && in.table_id == my_table)
    SendTableUser(user);
  // Testing the old table as well as the new one lets the view hear about departures: the leaver's
  // FREE status makes OnMainUser remove the copy.
  if (is_player ||
      (my_table != INVALID_TABLE && (my_table == in.table_id || my_table == old_table)))
    send_status(in.user_id, in.user_status);

  if (in.user_status == STATUS_PLAYING && old_status == STATUS_FREE && own_user != nullptr &&
      own_user->user_status == STATUS_LOOKON && in.table_id == own_user->table_id &&
      in.chair_id == own_user->chair_id) {
    // Applies when the player is looking on at a seat whose user goes from free to playing. The
    // player's own FREE status makes the frame side reset its client kernel before the place is
    // sent again.
    send_status(own_user->user_id, STATUS_FREE);
    StartGameClient();
  }
  if (!is_player) return true;

  // Held messages belong to the seat they arrived for; once the player is elsewhere, they must not
  // reach the view of the new table.
  if (queued_table != INVALID_TABLE && (in.table_id != queued_table || in.chair_id != queued_chair))
    DropHeldMessages();
  if (in.table_id == INVALID_TABLE) return true;
  // A change of status alone, such as from seated to playing in the same chair, keeps the running
  // view; only a new place starts it again.
  if (moved) StartGameClient();
  return true;
}

// ---- frame side ------------------------------------------------------------------------

void CRoomSession::StartGameClient() {
  // A view still loading is kept: it gets the new place when it reports that it started.
  if ((game_frame == nullptr || !game_frame->IsActive()) && game_view == nullptr) {
    game_view = CreateGameView();
    if (game_view != nullptr) game_view->AttachRoom(this);
  }
  // With no active view the records sent by this call are discarded in SendProcessData, so running
  // it while a view is still loading has no effect on that view.
  StartGameViewSuccess();
}

// The order matters. The game info comes first because it sets the own user id and the chair count
// that ActiveUserItem relies on; the users follow, then the start notice to the server. Held
// messages come last, when the view knows who is seated.
void CRoomSession::StartGameViewSuccess() {
  RemovePrivateTableWindow();
  IPCSendGameInfo();
  IPCSendTableUsers();
  SendProcessData(IPC_MAIN_CONCTROL, IPC_SUB_START_FINISH, nullptr, 0);
  if (game_frame != nullptr && game_frame->IsActive()) {
    DeliverHeldMessages();
    StartHeartbeat();
  }
}

void CRoomSession::DeliverHeldMessages() {
  if (queued_table == INVALID_TABLE || queued_chair == INVALID_CHAIR) return;
  // Large enough for the biggest message OnSocketMainGameFrame can hold: the command plus 8176
  // bytes of payload.
  std::vector<std::uint8_t> buffer(kHeldMessageMax);
  tagDataHead head{};
  while (pending_game_messages.DistillData(head, buffer.data(),
                                           static_cast<std::uint16_t>(buffer.size()))) {
    // OnMainSocket needs a full command to decode, so shorter entries are skipped.
    if (head.size >= PACKET_COMMAND_SIZE)
      SendProcessData(IPC_MAIN_SOCKET, IPC_SUB_SOCKET_RECV, buffer.data(), head.size);
    // The view may have gone away while handling one (change table, quit): the rest
    // belonged to that place and is dropped below.
    if (game_frame == nullptr || !game_frame->IsActive()) break;
  }
  DropHeldMessages();
}

// Drains the queue without looking at the content, then forgets the place. The loop ends when
// DistillData returns false, so it depends on each call taking one entry even with no buffer.
void CRoomSession::DropHeldMessages() {
  tagDataHead head{};
  while (pending_game_messages.DistillData(head, nullptr, 0)) {
  }
  queued_table = INVALID_TABLE;
  queued_chair = INVALID_CHAIR;
}

// Resets the kernel while the frame is still reachable, then clears both pointers before the view
// is destroyed, so anything called back from DestroyGameView finds no view and sends nothing to
// it.
void CRoomSession::RemoveGameView() {
  if (game_frame != nullptr) game_frame->ResetClientKernel();
  CGameFrame* view = game_view != nullptr ? game_view : game_frame;
  game_frame = nullptr;
  game_view = nullptr;
  if (view == nullptr) return;
  DestroyGameView(view);
}

// Empties only the chairs. The copies stay owned by frame_copies_, so own_user remains valid if it
// points to one of them.
void CRoomSession::ResetData() {
  for (tagUserData*& slot : table_users) slot = nullptr;
}

void CRoomSession::IPCSendGameInfo() {
  if (own_user == nullptr) return;
  BridgeGameInfo info;
  info.user_id = own_user->user_id;
  info.table_id = own_user->table_id;
  info.chair_id = own_user->chair_id;
  // Without a server entry, kind_id and server_id stay 0 and the rest of the record is still sent.
  if (current_server != nullptr) {
    info.kind_id = current_server->GetItemInfo().kind_id;
    info.server_id = current_server->GetItemInfo().server_id;
  }
  info.room_genre = room_genre;
  info.chairs_per_table = CHAIRS_PER_TABLE;
  info.hide_users = hide_users;
  const std::vector<std::uint8_t> bytes = info.Write();
  // Sub 1 is the one config record that OnMainConfig reads; it ignores others.
  SendProcessData(IPC_MAIN_CONFIG, 1, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
}

void CRoomSession::IPCSendTableUsers() {
  if (own_user == nullptr || own_user->table_id == INVALID_TABLE) return;
  // The player may be a frame-side copy that the next record replaces: keep a snapshot.
  const tagUserData me = *own_user;
  // The player goes first, so the view has its own seat before the others enter. The loop then
  // takes the rest of the table, leaving out onlookers, whom ActiveUserItem would refuse anyway.
  SendTableUser(&me);
  for (std::uint16_t i = 0;; ++i) {
    tagUserData* user = user_list.EnumUserItem(i);
    if (user == nullptr) break;
    if (user->user_id == me.user_id || user->table_id != me.table_id ||
        user->user_status == STATUS_LOOKON)
      continue;
    SendTableUser(user);
  }
}

void CRoomSession::SendTableUser(const tagUserData* user) {
  if (user == nullptr) return;
  const std::vector<std::uint8_t> bytes = WriteTableUserRecord(*user);
  SendProcessData(IPC_MAIN_USER, IPC_SUB_USER_COME, bytes.data(),
                  static_cast<std::uint16_t>(bytes.size()));
}

bool CRoomSession::OnSocketMainGameFrame(CMD_Command command, const void* data,
                                         std::uint16_t size) {
  // The limit keeps the command plus payload within 16 bits and within the buffer that
  // DeliverHeldMessages uses.
  if (size > MAX_GAME_PAYLOAD) {
    MJ_RECORD_ERROR();
    return false;
  }
  std::vector<std::uint8_t> message(PACKET_COMMAND_SIZE + size);
  // The command is stored low byte first: main 101 and sub 300 (0x012C) become 65 00 2C 01 in hex.
  // OnMainSocket reverses this.
  message[0] = static_cast<std::uint8_t>(command.main_cmd);
  message[1] = static_cast<std::uint8_t>(command.main_cmd >> 8);
  message[2] = static_cast<std::uint8_t>(command.sub_cmd);
  message[3] = static_cast<std::uint8_t>(command.sub_cmd >> 8);
  if (size != 0 && data != nullptr) std::memcpy(message.data() + PACKET_COMMAND_SIZE, data, size);
  const auto total = static_cast<std::uint16_t>(message.size());

  if (game_frame != nullptr && game_frame->IsActive()) {
    SendProcessData(IPC_MAIN_SOCKET, IPC_SUB_SOCKET_RECV, message.data(), total);
    return true;
  }
  // Until the player's record is known there is no place to tie a held message to, so it is
  // refused; a player known but not seated has it dropped silently instead.
  if (own_user == nullptr) {
    MJ_RECORD_ERROR();
    return false;
  }
  if (own_user->table_id == INVALID_TABLE || own_user->chair_id == INVALID_CHAIR) return true;
  // Remembers the seat with the message, so OnSocketSubStatus can discard the queue if the player
  // moves before the view is ready.
  queued_table = own_user->table_id;
  queued_chair = own_user->chair_id;
  pending_game_messages.InsertData(0, message.data(), total);
  return true;
}

// The channel is a direct call: the handler runs before this returns, so callers can pass local
// buffers. Without an active view the record is not kept and false is returned.
bool CRoomSession::SendProcessData(std::uint16_t kind, std::uint16_t sub, const void* data,
                                   std::uint16_t size) {
  if (game_frame == nullptr || !game_frame->IsActive()) return false;
  switch (kind) {
    case IPC_MAIN_SOCKET:
      return OnMainSocket(sub, data, size);
    case IPC_MAIN_CONFIG:
      return OnMainConfig(sub, data, size);
    case IPC_MAIN_USER:
      return OnMainUser(sub, data, size);
    case IPC_MAIN_CONCTROL:
      return OnMainConctrol(sub, data, size);
    default:
      return true;
  }
}

// Gives the view the first chance at a message. False means it did not take it, and
// OnFrameSideMessage then applies the room's own handling; messages under main 102 always end up
// there.
bool CRoomSession::OnEventSocketGameFrame(const CMD_Command& command, const void* data,
                                          std::uint16_t size) {
  if (game_frame == nullptr || !game_frame->IsActive()) return false;
  if (message_tap_ != nullptr &&
      (command.main_cmd == MDM_GF_GAME || command.main_cmd == MDM_GF_FRAME))
    message_tap_->OnTableMessage(*this, false, command.main_cmd, command.sub_cmd,
                                 Bytes(data, size));
  if (command.main_cmd == MDM_GF_GAME)
    return game_frame->OnGameMessage(command.sub_cmd, data, size);
  if (command.main_cmd == MDM_GF_FRAME)
    return game_frame->OnFrameMessage(command.sub_cmd, data, size);
  return false;
}

// Carries messages both ways in the same form, command then payload: SEND goes out to the server
// and RECV goes to the view. A record too short for a command is refused.
bool CRoomSession::OnMainSocket(std::uint16_t sub, const void* data, std::uint16_t size) {
  const ByteSpan record = Bytes(data, size);
  if (record.size() < PACKET_COMMAND_SIZE) return false;
  CMD_Command command;
  command.main_cmd = static_cast<std::uint16_t>(record[0] | (record[1] << 8));
  command.sub_cmd = static_cast<std::uint16_t>(record[2] | (record[3] << 8));
  const ByteSpan payload = record.subspan(PACKET_COMMAND_SIZE);
  if (sub == IPC_SUB_SOCKET_SEND) {
    return SendSocket(command.main_cmd, command.sub_cmd, payload.empty() ? nullptr : payload.data(),
                      static_cast<std::uint16_t>(payload.size()));
  }
  if (sub != IPC_SUB_SOCKET_RECV) return false;
  return OnFrameSideMessage(command, payload);
}

// Fallback handling for frame messages the view has not taken; game messages it has not taken are
// simply reported as unhandled.
bool CRoomSession::OnFrameSideMessage(CMD_Command command, ByteSpan payload) {
  const void* data = payload.empty() ? nullptr : payload.data();
  const auto size = static_cast<std::uint16_t>(payload.size());
  if (OnEventSocketGameFrame(command, data, size)) return true;
  if (command.main_cmd != MDM_GF_FRAME) return false;
  switch (command.sub_cmd) {
    case SUB_GF_OPTION:
      // Remembered for the scene message, which is handed over with this status. An option the
      // view takes itself never gets here and leaves game_status unchanged.
      if (size == 2) game_status = payload[0];
      return true;
    case SUB_GF_SCENE:
      if (game_frame == nullptr) return false;
      return game_frame->OnGameSceneMessage(game_status, false, data, size);
    case SUB_GF_LOOKON_CONTROL:
    case SUB_GF_USER_CHAT:
      return true;
    case SUB_GF_MESSAGE: {
      CMD_GR_SystemNotice notice;
      // In the frame form 4 bytes are enough and the last byte of the declared text becomes a NUL,
      // so a declared text of 10 bytes shows at most 9.
      if (!notice.Read(payload, true, CMD_GR_SystemNotice::kTextOffset)) {
        MJ_RECORD_ERROR();
        return false;
      }
      if ((notice.notice_type & SMT_SHOW_TEXT) != 0 && !notice.text.empty())
        ShowMessage(a2u(notice.text.c_str()));
      if ((notice.notice_type & SMT_CLOSE_ROOM) != 0) {
        StopTimers();
        CloseRoomSocket();
        RequestPop();
      }
      return true;
    }
    case SUB_GF_USER_READY:
      // Answers only while the player's status is no higher than seated. The view then gets sub
      // 404, so it learns that ready was already sent.
      if (own_user != nullptr && own_user->user_status <= STATUS_SIT) {
        SendSocket(MDM_GF_FRAME, SUB_GF_USER_READY);
        if (game_frame != nullptr) game_frame->OnFrameMessage(SUB_GF_READY_ANSWERED, nullptr, 0);
      }
      return true;
    default:
      return false;
  }
}

// Besides keeping the record, this sets the own user id that lets ActiveUserItem and the status
// handler recognise the player.
bool CRoomSession::OnMainConfig(std::uint16_t sub, const void* data, std::uint16_t size) {
  if (sub != 1) return true;
  BridgeGameInfo info;
  if (!info.Read(Bytes(data, size))) return false;
  frame_game_info = info;
  frame_own_user_id = info.user_id;
  frame_own_table = info.table_id;
  frame_own_chair = info.chair_id;
  return true;
}

// Caps the count from the record at CHAIRS_PER_TABLE, so loops over it stay inside table_users; a
// smaller count narrows the chairs accepted.
std::uint16_t CRoomSession::FrameChairs() const {
  return std::min<std::uint16_t>(frame_game_info.chairs_per_table, CHAIRS_PER_TABLE);
}

bool CRoomSession::OnMainUser(std::uint16_t sub, const void* data, std::uint16_t size) {
  const ByteSpan record = Bytes(data, size);
  switch (sub) {
    case IPC_SUB_USER_COME: {
      tagUserData user;
      if (record.size() <= CMD_GR_UserEnter::kFixedSize - 1 || !ReadTableUserRecord(record, user))
        return false;
      return ActiveUserItem(&user);
    }
    case IPC_SUB_USER_STATUS: {
      BridgeUserStatus status;
      if (!status.Read(record)) return false;
      // A status above FREE updates the seated copy and reports it. FREE and below mean the user
      // has left the table. Someone without a copy, such as an onlooker, is not an error.
      if (status.user_status > STATUS_FREE) {
        tagUserData* copy = SearchUserItem(status.user_id);
        if (copy == nullptr || !UpdateUserItem(status.user_id, status.user_status, 0)) return true;
        if (game_frame != nullptr) game_frame->OnEventUserStatus(copy, copy->chair_id, false);
        return true;
      }
      // Others are taken off their chair, but the player's own departure resets the whole kernel
      // instead, and in a normal room it also leaves the room.
      if (status.user_id != frame_own_user_id) return DeleteUserItem(status.user_id);
      if (game_frame != nullptr) game_frame->ResetClientKernel();
      if (room_genre == ROOM_GENRE_NORMAL) RequestPop();
      return true;
    }
    case IPC_SUB_USER_SCORE: {
      BridgeUserScore score;
      if (!score.Read(record)) return false;
      return UpdateUserItem(score.user_id, &score.score, score.charm);
    }
    case IPC_SUB_GAME_START:
    case IPC_SUB_GAME_FINISH: {
      // One table event stands for a status change of every seated user: start sets them all to
      // playing, finish back to seated, and the view is notified chair by chair.
      const std::uint8_t status = sub == IPC_SUB_GAME_START ? STATUS_PLAYING : STATUS_SIT;
      for (std::uint16_t chair = 0; chair < FrameChairs(); ++chair) {
        tagUserData* copy = table_users[chair];
        if (copy == nullptr) continue;
        copy->user_status = status;
        if (game_frame != nullptr) game_frame->OnEventUserStatus(copy, chair, false);
      }
      return true;
    }
    default:
      return true;
  }
}

bool CRoomSession::OnMainConctrol(std::uint16_t sub, const void* data, std::uint16_t size) {
  switch (sub) {
    case IPC_SUB_START_FINISH: {
      // Sent once the game info and the table's users have been handed over, so the view is set up
      // before the server's answer can arrive.
      const std::uint8_t zero = 0;
      SendSocket(MDM_GF_FRAME, SUB_GF_INFO, &zero, 1);
      return true;
    }
    case IPC_SUB_JOIN_IN_GAME: {
      // Only the size of the record is checked here; its table and chair are not used.
      BridgeJoinTable join;
      return join.Read(Bytes(data, size));
    }
    default:
      return true;
  }
}

// The payload is ignored; ready is a bare command and is sent only once the player's record is
// known.
void CRoomSession::SendUserReady(const void*, std::uint16_t) {
  if (own_user != nullptr) SendSocket(MDM_GF_FRAME, SUB_GF_USER_READY);
}

void CRoomSession::SendSetTableScore(const void* data, std::uint16_t size) {
  if (own_user != nullptr) SendSocket(MDM_GF_FRAME, SUB_GF_SET_TABLE_SCORE, data, size);
}

// Null means an empty chair or a number out of range. The pointer belongs to frame_copies_, so
// callers must not delete it.
tagUserData* CRoomSession::GetUserInfo(std::uint16_t chair_id) const {
  return chair_id < CHAIRS_PER_TABLE ? table_users[chair_id] : nullptr;
}

// Looks only at occupied chairs, so users who have left are not found even though their copies
// still exist.
tagUserData* CRoomSession::SearchUserItem(std::uint32_t user_id) const {
  for (tagUserData* copy : table_users)
    if (copy != nullptr && copy->user_id == user_id) return copy;
  return nullptr;
}

// Seats a private copy of the user. Someone without a table, looking on or with a chair beyond
// FrameChairs() is refused. No method here erases older copies, so pointers handed out earlier
// stay valid when a chair is filled again.
bool CRoomSession::ActiveUserItem(const tagUserData* user) {
  if (user == nullptr || user->table_id == INVALID_TABLE || user->chair_id >= FrameChairs() ||
      user->user_status == STATUS_LOOKON)
    return false;
  frame_copies_.push_back(std::make_unique<tagUserData>(*user));
  tagUserData* copy = frame_copies_.back().get();
  table_users[copy->chair_id] = copy;
  if (copy->user_id == frame_own_user_id) {
    // From here own_user points to a frame-side copy and not to the list entry, which is why
    // OnSocketSubStatus updates the copies as well as the list.
    own_user = copy;
    frame_own_table = copy->table_id;
    frame_own_chair = copy->chair_id;
  }
  if (game_frame != nullptr) game_frame->OnEventUserEnter(copy, copy->chair_id, false);
  return true;
}

bool CRoomSession::DeleteUserItem(std::uint32_t user_id) {
  for (std::uint16_t chair = 0; chair < FrameChairs(); ++chair) {
    tagUserData* copy = table_users[chair];
    if (copy == nullptr || copy->user_id != user_id) continue;
    // The chair is cleared before the view is told, so a lookup during the event finds it empty,
    // while the copy itself stays alive for the event to read.
    table_users[chair] = nullptr;
    if (game_frame != nullptr) game_frame->OnEventUserLeave(copy, chair, false);
    return true;
  }
  return false;
}

// Updates the seated copy and tells the view. A user without a chair or a null score changes
// nothing and gives false.
bool CRoomSession::UpdateUserItem(std::uint32_t user_id, const tagUserScore* score,
                                  std::uint32_t charm) {
  tagUserData* copy = SearchUserItem(user_id);
  if (copy == nullptr || score == nullptr) return false;
  copy->charm = charm;
  copy->score = score->score;
  copy->score_extra = score->score_extra;
  copy->bank_deposit = score->bank_deposit;
  std::memcpy(copy->score_values, score->score_values, sizeof copy->score_values);
  copy->lottery_tickets = score->lottery_tickets;
  if (game_frame != nullptr) game_frame->OnEventUserScore(copy, copy->chair_id, false);
  return true;
}

// Changes only the status and raises no event; OnMainUser does that afterwards. The unnamed last
// argument is unused, but as an integer it keeps calls apart from the score overload.
bool CRoomSession::UpdateUserItem(std::uint32_t user_id, std::uint8_t status, std::uint16_t) {
  tagUserData* copy = SearchUserItem(user_id);
  if (copy == nullptr) return false;
  copy->user_status = status;
  return true;
}
