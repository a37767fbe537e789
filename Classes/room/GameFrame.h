#pragma once
// CGameFrame: the table view's only link to its room. The view derives from a layer
// and from CGameFrame; it sends game messages and reads its table's users through the
// operations below, and receives the server's messages and the table's user events
// through the virtual operations. Every operation gives a neutral value (false, 0,
// none, 0xFFFF) until the view has reported that it started (StartGameViewSuccess).
#include <cstdint>

#include "Classes/room/UserData.h"

class CRoomSession;

class CGameFrame {
 public:
  static constexpr std::uint16_t kUserSlots = 100;

  CGameFrame() = default;
  CGameFrame(const CGameFrame&) = delete;
  CGameFrame& operator=(const CGameFrame&) = delete;

  // Server -> view. Return true when the message was consumed.
  virtual bool OnGameMessage(std::uint16_t sub, const void* data, std::uint16_t size) = 0;
  // The game scene (frame sub 101) with the last game status; `lookon` is always false.
  virtual bool OnGameSceneMessage(std::uint8_t game_status, bool lookon, const void* data,
                                  std::uint16_t size) = 0;
  // Table user events. `user` is the room's frame-side copy, valid during the call.
  virtual void OnEventUserEnter(tagUserData* user, std::uint16_t chair_id, bool lookon) {}
  virtual void OnEventUserLeave(tagUserData* user, std::uint16_t chair_id, bool lookon) {}
  virtual void OnEventUserScore(tagUserData* user, std::uint16_t chair_id, bool lookon) {}
  virtual void OnEventUserStatus(tagUserData* user, std::uint16_t chair_id, bool lookon) {}
  // A frame message (main 101), offered to the view first; false lets the room handle it.
  virtual bool OnFrameMessage(std::uint16_t sub, const void* data, std::uint16_t size) = 0;

  // View -> server: a game message (main 100). Payloads above 8176 bytes are refused.
  bool SendData(std::uint16_t sub);
  bool SendData(std::uint16_t sub, const void* data, std::uint16_t size);
  // Main 101 sub 2 (ready; the arguments are not sent) and sub 102 (the given bytes).
  void SendUserReady(const void* data, std::uint16_t size);
  void SendSetTableScore(const void* data, std::uint16_t size);

  std::uint16_t GetMeChairID() const;
  // View position of a chair: (chair - own chair + 6) & 3; the player is always 2.
  std::uint16_t SwitchViewChairID(std::uint16_t chair_id) const;
  // The room's frame-side copy of the user in that chair (0..3), none otherwise.
  tagUserData* GetUserData(std::uint16_t chair_id) const;
  std::uint8_t GetGameStatus() const;
  void SetGameStatus(std::uint8_t status);

  // The view's own table of users by view position; not owned. Indexes of 100 or
  // more are logged and refused.
  bool SetUserInfo(std::uint16_t index, tagUserData* user);
  tagUserData* GetUserInfo(std::uint16_t index) const;
  // Clears the slot of that user among the slots 0..4 before the first empty one.
  void SetUserLeave(std::uint32_t user_id);
  // Clears every user slot, here and in the room's frame side.
  void ResetClientKernel();

  // Sends the leave packet; the view pops the room scene itself afterwards.
  bool RequestQuitGame();
  // Called by the view when its loading has finished; the view must be a direct
  // child of the room scene.
  void StartGameViewSuccess(CRoomSession* room, CGameFrame* frame);
  // The same with the room that created this view (AttachRoom); false when there is none.
  bool StartGameViewSuccess();
  // Set by the room when it creates the view; the operations above stay neutral until
  // the view reports that it started.
  void AttachRoom(CRoomSession* creator) { creator_ = creator; }
  // The room's genre (0 without a room) and its change of table (false without a room).
  bool HasRoom() const { return room != nullptr; }
  std::uint16_t GetRoomGenre() const;
  bool RequestChangeTable();
  void JoinInGameTable(std::uint16_t chair_id);

  tagUserData* SearchUserItem(std::uint32_t user_id) const;
  std::uint32_t GetCurrentUserID() const;
  std::uint16_t GetTimeChairID() const { return time_chair_id; }

  bool IsActive() const { return active; }
  CRoomSession* GetRoom() const { return room; }

 protected:
  // Views are owned by the scene graph, never deleted through this base.
  ~CGameFrame() = default;

 private:
  CRoomSession* room = nullptr;
  CRoomSession* creator_ = nullptr;
  bool active = false;
  std::uint16_t time_chair_id = INVALID_CHAIR;
  tagUserData* user_slots[kUserSlots] = {};
};
