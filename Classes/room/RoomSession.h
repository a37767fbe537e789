#pragma once
// CRoomSession: the session with one room's game server, without any screen.
//
//   session    connect, logon, configuration, dispatch, heartbeat, notices, leaving
//   users      the room's users (CClientUserManager) and their messages (main 2)
//   tables     seats, stand-up, change table, user status, table states (main 4)
//   frame side the copies of the player's table, the held game messages and the
//              internal channel to the table view (CGameFrame)
//
// CGameRoomScene derives from it and supplies the few things that need the engine
// (message boxes, popping the scene, timers, creating the table view) through the
// protected hooks at the end. Everything runs on the main thread.
//
// Lifetime: nothing here deletes the socket or pops the scene while a poll of the
// socket is delivering packets. A handler that ends the room closes the socket at
// once (which stops delivery) and leaves deleting it and popping to the end of the
// poll. The same holds for removing the table view.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/net/ClientTcpSocket.h"
#include "Classes/net/DataQueue.h"
#include "Classes/room/GameFrame.h"
#include "Classes/room/GameMessageTap.h"
#include "Classes/room/RoomRecords.h"
#include "Classes/room/TableStates.h"
#include "Classes/room/UserData.h"
#include "Classes/room/UserManager.h"
#include "protocol/Ports.h"

class CListServer;

// Kinds of the internal channel (SendProcessData).
inline constexpr std::uint16_t IPC_MAIN_SOCKET = 1;
inline constexpr std::uint16_t IPC_MAIN_CONFIG = 2;
inline constexpr std::uint16_t IPC_MAIN_USER = 3;
inline constexpr std::uint16_t IPC_MAIN_CONCTROL = 4;
inline constexpr std::uint16_t IPC_SUB_SOCKET_SEND = 1;  // view -> server
inline constexpr std::uint16_t IPC_SUB_SOCKET_RECV = 2;  // server -> view
inline constexpr std::uint16_t IPC_SUB_USER_COME = 1;
inline constexpr std::uint16_t IPC_SUB_USER_STATUS = 2;
inline constexpr std::uint16_t IPC_SUB_USER_SCORE = 3;
inline constexpr std::uint16_t IPC_SUB_GAME_START = 4;
inline constexpr std::uint16_t IPC_SUB_GAME_FINISH = 5;
inline constexpr std::uint16_t IPC_SUB_START_FINISH = 1;
inline constexpr std::uint16_t IPC_SUB_CLOSE_FRAME = 2;
inline constexpr std::uint16_t IPC_SUB_JOIN_IN_GAME = 3;

// Tags of the room's children.
inline constexpr int ROOM_TAG_GAME_VIEW = 10;
inline constexpr int ROOM_TAG_PRIVATE_TABLES = 108;
// Port of the private-table room.
inline constexpr std::uint16_t PRIVATE_TABLE_ROOM_PORT = mjproto::kPrivateTableRoomPort;
// Room genres.
inline constexpr std::uint16_t ROOM_GENRE_NORMAL = 2;
inline constexpr std::uint16_t ROOM_GENRE_MATCH = 256;

class CRoomSession : public ClientTcpSocketDelegate {
 public:
  // Pause before the first automatic reconnect that follows a failed attempt, and its cap.
  static constexpr float kReconnectFirstPause = 0.5f;
  static constexpr float kReconnectMaxPause = 2.0f;
  static constexpr int kHeartbeatLimit = 4;

  CRoomSession();
  // Frees the frame-side copies, the held messages and the users, and closes and
  // frees the socket if it is still there.
  ~CRoomSession() override;
  CRoomSession(const CRoomSession&) = delete;
  CRoomSession& operator=(const CRoomSession&) = delete;

  // ---- session -------------------------------------------------------------------------
  // Makes the socket, connects to the current server (waiting up to 5 s), starts the
  // poll and logs on. False (after showing why and popping) when the connect fails.
  bool ConnectGameServer();
  bool SendLogonPacket();
  // The per-frame poll; also drives the automatic reconnect (never blocking).
  void GameServerLoop(float dt);
  void HeartBeatTime(float dt);
  bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size) override;
  // The automatic reconnect's connect has completed (code 0) or failed.
  void OnSocketConnect(ClientTcpSocketImpl* socket, long code) override;
  // The connection was lost; the socket closes itself right after.
  void OnSocketClose(ClientTcpSocketImpl* socket, int error) override;

  bool OnSocketMainLogon(std::uint16_t sub, const void* data, std::uint16_t size);
  bool OnSocketMainInfo(std::uint16_t sub, const void* data, std::uint16_t size);
  bool OnSocketMainServerInfo(std::uint16_t sub, const void* data, std::uint16_t size);
  bool OnSocketMainSystem(std::uint16_t sub, const void* data, std::uint16_t size);
  bool OnSocketHideGame(std::uint16_t sub, const void* data, std::uint16_t size);
  bool OnSocketMainMatch(std::uint16_t sub, const void* data, std::uint16_t size);

  // Sends the leave packet and closes and frees the socket; does not pop.
  bool SendLeftGamePacket();
  // Closes the socket and pops, without a leave packet.
  void CloseGameClient();
  bool SendOptionsPacket() { return true; }
  bool SendUserRulePacket() { return true; }
  bool SendChatPacket(std::uint32_t, const char*, std::uint32_t) { return true; }

  // ---- users ---------------------------------------------------------------------------
  bool OnSocketMainUser(std::uint16_t sub, const void* data, std::uint16_t size);
  bool OnSocketSubUserCome(const void* data, std::uint16_t size);
  bool OnSocketSubScore(const void* data, std::uint16_t size);
  bool OnSocketSubRight(const void* data, std::uint16_t size);
  bool OnSocketSubMemberOrder(const void* data, std::uint16_t size);
  bool OnSocketSubLessScoreMessage(const void* data, std::uint16_t size);
  bool OnSocketSubChat(const void*, std::uint16_t) { return true; }
  bool OnSocketSubWisper(const void*, std::uint16_t) { return true; }
  bool OnSocketSubUserInvite(const void*, std::uint16_t) { return true; }
  bool OnSocketSubLoadCreateRoom(const void* data, std::uint16_t size);

  // ---- tables --------------------------------------------------------------------------
  bool SendSitDownPacket(std::uint16_t table_id, std::uint16_t chair_id, const char* password);
  bool PerformSitDownAction(std::uint16_t table_id, std::uint16_t chair_id);
  bool SendStandUpPacket();
  bool ChangeTableAction();
  bool SendChangeTable() { return true; }
  bool SendLookonPacket(std::uint16_t, std::uint16_t, const char*) { return true; }
  bool PerformLookonAction(std::uint16_t, std::uint16_t) { return true; }
  bool GetPlayFlag(std::uint16_t table_id) const { return play_flags.GetPlayFlag(table_id); }
  void SetPlayFlag(std::uint16_t table_id, bool playing) {
    play_flags.SetPlayFlag(table_id, playing);
  }
  std::uint8_t GetGameStatus() const { return game_status; }
  void SetGameStatus(std::uint8_t status) { game_status = status; }
  bool OnSocketSubStatus(const void* data, std::uint16_t size);
  bool OnSocketSubSitFailed(const void* data, std::uint16_t size);
  bool OnSocketMainStatus(std::uint16_t sub, const void* data, std::uint16_t size);

  // ---- frame side ----------------------------------------------------------------------
  // Creates the table view unless one exists, then StartGameViewSuccess().
  void StartGameClient();
  // Sends the game info, the table users and the ready byte, delivers the held
  // messages once the frame is active, and (re)starts the heartbeat.
  void StartGameViewSuccess();
  void RemoveGameView();
  void ResetData();
  void IPCSendGameInfo();
  void IPCSendTableUsers();
  void SendTableUser(const tagUserData* user);
  bool OnSocketMainGameFrame(CMD_Command command, const void* data, std::uint16_t size);
  // False (nothing done) unless the view's frame is set and active.
  bool SendProcessData(std::uint16_t kind, std::uint16_t sub, const void* data,
                       std::uint16_t size);
  bool OnEventSocketGameFrame(const CMD_Command& command, const void* data, std::uint16_t size);
  void SendUserReady(const void* data, std::uint16_t size);
  void SendSetTableScore(const void* data, std::uint16_t size);
  tagUserData* GetUserInfo(std::uint16_t chair_id) const;
  tagUserData* SearchUserItem(std::uint32_t user_id) const;
  bool ActiveUserItem(const tagUserData* user);
  bool DeleteUserItem(std::uint32_t user_id);
  bool UpdateUserItem(std::uint32_t user_id, const tagUserScore* score, std::uint32_t charm);
  // Sets the status of the table-user copy; the chair argument is not used.
  bool UpdateUserItem(std::uint32_t user_id, std::uint8_t status, std::uint16_t chair_id);

  // ---- read access (tests, the match and private-table work) ---------------------------
  ClientTcpSocketImpl* GetRoomSocket() const { return room_socket; }
  tagUserData* GetOwnUser() const { return own_user; }
  CClientUserManager& GetUserList() { return user_list; }
  CListServer* GetCurrentServer() const { return current_server; }
  std::uint8_t GetHideUsers() const { return hide_users; }
  std::uint16_t GetRoomGenre() const { return room_genre; }
  std::uint16_t GetTableCount() const { return table_count; }
  std::uint32_t GetHeartbeatInterval() const { return heartbeat_interval_ms; }
  std::int32_t GetHeartbeatPending() const { return heartbeat_pending; }
  bool IsHeartbeatRunning() const { return heartbeat_running_; }
  bool IsLoopRunning() const { return loop_running_; }
  CGameFrame* GetGameFrame() const { return game_frame; }
  const BridgeGameInfo& GetFrameGameInfo() const { return frame_game_info; }
  std::uint16_t GetQueuedTable() const { return queued_table; }
  std::uint16_t GetQueuedChair() const { return queued_chair; }
  std::uint32_t GetFrameOwnUserId() const { return frame_own_user_id; }
  // Seconds until the next automatic reconnect attempt (0 when due).
  float GetReconnectPause() const { return reconnect_wait_; }
  int GetReconnectAttempts() const { return reconnect_attempts_; }
  bool IsReconnecting() const { return reconnecting_; }
  // From the loss of a logged-on connection until the server finishes a logon again: the
  // seconds since the loss (frame time) and the reconnect attempts made since.
  bool IsLinkDown() const { return link_down_; }
  float GetLinkDownSeconds() const { return link_down_seconds_; }
  int GetAttemptsSinceLoss() const { return reconnect_attempts_ - attempts_at_loss_; }
  bool IsExitRequested() const { return pop_requested_; }
  // Packets delivered by the socket so far.
  std::uint64_t GetPacketsRead() const { return packets_read_; }

  // Set by the view through CGameFrame::StartGameViewSuccess.
  void SetGameFrame(CGameFrame* frame) { game_frame = frame; }
  // Sees the table's messages both ways (not owned; null for none).
  void SetGameMessageTap(IGameMessageTap* tap) { message_tap_ = tap; }

 protected:
  // ---- what the engine supplies --------------------------------------------------------
  // A system message box titled "提示" with a UTF-8 text.
  virtual void ShowMessage(const std::string& utf8_text) = 0;
  // Pops the room scene (never called during a socket poll).
  virtual void PopRoomScene() = 0;
  virtual void ScheduleLoop(bool run) = 0;
  // Schedules HeartBeatTime every `seconds` (replacing a running schedule), or stops it.
  virtual void ScheduleHeartbeat(float seconds) = 0;
  virtual void UnscheduleHeartbeat() = 0;
  // Creates the table view (a child with z-order 10, tag 10) and returns its frame.
  virtual CGameFrame* CreateGameView() = 0;
  // Removes that view from the scene with cleanup (never called during a socket poll).
  virtual void DestroyGameView(CGameFrame* view) = 0;
  // Private tables: the window (tag 108) and the list request on logon finished in the
  // private-table room; removing the window once the player is seated.
  virtual void OpenPrivateTables() {}
  virtual void RemovePrivateTableWindow() {}
  // Private-table rows (main 2, sub 308) and match records (main 7): the session has no
  // use for them; whoever handles them checks the size. The default takes and ignores them.
  virtual bool OnRoomRecord(CMD_Command, const void*, std::uint16_t) { return true; }
  // Matches: the sign-up state of the player changed; a user record arrived.
  virtual void UpdateMatchButtons(bool signed_up) {}
  virtual void ShowMatchReturnButton() {}
  // Makes the room socket; the default is the network library's factory.
  virtual ClientTcpSocketImpl* CreateSocket();

  // Pops now, or at the end of the poll that is running.
  void RequestPop();
  // Stops the poll and the heartbeat.
  void StopTimers();
  // Closes the socket if it holds a descriptor.
  void CloseRoomSocket();
  // Closes the socket, forgets it and frees it now or at the end of the running poll.
  void DropRoomSocket();

  // Whether this record is the logged-on player (by user id, never by pointer).
  static bool IsPlayer(const tagUserData* user);

 private:
  void FinishPoll();
  void StartReconnect();
  void ReconnectFailed();
  void DropHeldMessages();
  void DeliverHeldMessages();
  void StartHeartbeat();
  bool OnMainSocket(std::uint16_t sub, const void* data, std::uint16_t size);
  bool OnMainConfig(std::uint16_t sub, const void* data, std::uint16_t size);
  bool OnMainUser(std::uint16_t sub, const void* data, std::uint16_t size);
  bool OnMainConctrol(std::uint16_t sub, const void* data, std::uint16_t size);
  bool OnFrameSideMessage(CMD_Command command, ByteSpan payload);
  bool SendSocket(std::uint16_t main, std::uint16_t sub, const void* data = nullptr,
                  std::uint16_t size = 0);
  std::uint16_t FrameChairs() const;

 protected:
  // Fields of the room (order as in the room's data model).
  float screen_offset_x = 0;
  float screen_offset_y = 0;
  ClientTcpSocketImpl* room_socket = nullptr;
  tagUserData* own_user = nullptr;
  CClientUserManager user_list;
  CListServer* current_server = nullptr;
  std::uint8_t hide_users = 0;
  std::uint16_t room_genre = 0;
  std::uint16_t table_count = 0;
  CTableStates play_flags;
  std::uint32_t heartbeat_interval_ms = 0;
  std::int32_t heartbeat_pending = 0;
  std::uint8_t game_status = 0;

  // Frame side.
  BridgeGameInfo frame_game_info;
  tagUserData* table_users[CHAIRS_PER_TABLE] = {};
  std::uint16_t frame_own_table = INVALID_TABLE;
  std::uint16_t frame_own_chair = INVALID_CHAIR;
  std::uint32_t frame_own_user_id = 0;
  CGameFrame* game_frame = nullptr;
  CGameFrame* game_view = nullptr;  // created by the room, possibly still loading
  std::uint16_t queued_table = INVALID_TABLE;
  std::uint16_t queued_chair = INVALID_CHAIR;
  CDataQueue pending_game_messages;

 private:
  IGameMessageTap* message_tap_ = nullptr;
  // Every table-user copy ever made; slots and own_user point into it.
  std::vector<std::unique_ptr<tagUserData>> frame_copies_;
  // Sockets and views waiting for the running poll to return.
  int poll_depth_ = 0;
  bool pop_requested_ = false;
  bool popped_ = false;
  bool loop_running_ = false;
  bool heartbeat_running_ = false;
  // Automatic reconnect: a connect in progress, and the pause before the next attempt.
  bool reconnecting_ = false;
  float reconnect_wait_ = 0;
  float reconnect_pause_ = 0;
  // Whether the server finished a logon on the current connection.
  bool logon_finished_ = false;
  int reconnect_attempts_ = 0;
  bool link_down_ = false;
  float link_down_seconds_ = 0;
  int attempts_at_loss_ = 0;
  std::uint64_t packets_read_ = 0;
};
