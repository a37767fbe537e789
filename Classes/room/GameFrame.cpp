/*
 * Forwards a table view's requests to its room session and keeps a separate array of user pointers
 * for the view. The forwarding methods test the room pointer first, so a call made too early falls
 * through to a neutral result instead of failing. That pointer is set in StartGameViewSuccess,
 * which also registers the frame with the room, so the start call has to come before useful
 * traffic. Users can be reached two ways: through the room, by chair or user id, or through the
 * local slots that the view fills itself.
 */
#include "Classes/room/GameFrame.h"

#include <cinttypes>
#include <cstring>
#include <vector>

#include "Classes/room/RoomRecords.h"
#include "Classes/room/RoomSession.h"
#include "engine/services/Log.h"

bool CGameFrame::SendData(std::uint16_t sub) { return SendData(sub, nullptr, 0); }

// Puts a four-byte header, main command then sub command with the low byte first, ahead of the
// payload and hands the whole to the room as one socket-send request. A sub of 0x0105 gives byte 2
// = 0x05 and byte 3 = 0x01. The size check comes before the allocation, so the total still fits
// the 16-bit length passed on.
bool CGameFrame::SendData(std::uint16_t sub, const void* data, std::uint16_t size) {
  if (room == nullptr) return false;
  if (size > MAX_GAME_PAYLOAD) return false;
  std::vector<std::uint8_t> message(4 + size);
  message[0] = static_cast<std::uint8_t>(MDM_GF_GAME);
  message[1] = static_cast<std::uint8_t>(MDM_GF_GAME >> 8);
  message[2] = static_cast<std::uint8_t>(sub);
  message[3] = static_cast<std::uint8_t>(sub >> 8);
  // A null pointer or a zero size skips the copy. The vector starts out zeroed, so a null pointer
  // with a nonzero size sends that many zero bytes.
  if (size != 0 && data != nullptr) std::memcpy(message.data() + 4, data, size);
  return room->SendProcessData(IPC_MAIN_SOCKET, IPC_SUB_SOCKET_SEND, message.data(),
                               static_cast<std::uint16_t>(message.size()));
}

void CGameFrame::SendUserReady(const void* data, std::uint16_t size) {
  if (room != nullptr) room->SendUserReady(data, size);
}

void CGameFrame::SendSetTableScore(const void* data, std::uint16_t size) {
  if (room != nullptr) room->SendSetTableScore(data, size);
}

std::uint16_t CGameFrame::GetMeChairID() const {
  if (room == nullptr || room->GetOwnUser() == nullptr) return INVALID_CHAIR;
  return room->GetOwnUser()->chair_id;
}

std::uint16_t CGameFrame::SwitchViewChairID(std::uint16_t chair_id) const {
  if (room == nullptr || room->GetOwnUser() == nullptr) return INVALID_CHAIR;
  const std::uint16_t me = room->GetOwnUser()->chair_id;
  // Adding 6 keeps the difference positive for chairs 0 to 3 and, being 2 modulo 4, puts the own
  // chair at position 2. With own chair 3, chair 0 gives 0 - 3 + 6 = 3, chair 1 gives 4 & 3 = 0
  // and chair 3 gives 6 & 3 = 2.
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(chair_id - me + 6) & 3);
}

// Takes a chair number and asks the room. GetUserInfo below takes an index into the local slots
// instead, so the two arguments are not interchangeable.
tagUserData* CGameFrame::GetUserData(std::uint16_t chair_id) const {
  return room != nullptr ? room->GetUserInfo(chair_id) : nullptr;
}

std::uint8_t CGameFrame::GetGameStatus() const {
  return room != nullptr ? room->GetGameStatus() : 0;
}

void CGameFrame::SetGameStatus(std::uint8_t status) {
  if (room != nullptr) room->SetGameStatus(status);
}

bool CGameFrame::SetUserInfo(std::uint16_t index, tagUserData* user) {
  if (index >= kUserSlots) {
    ENG_LOGE("%s function:%s line:%d index %" PRIu16, "Classes/GameFrame", __func__, __LINE__,
             index);
    return false;
  }
  user_slots[index] = user;
  return true;
}

tagUserData* CGameFrame::GetUserInfo(std::uint16_t index) const {
  if (index >= kUserSlots) {
    ENG_LOGE("%s function:%s line:%d index %" PRIu16, "Classes/GameFrame", __func__, __LINE__,
             index);
    return nullptr;
  }
  return user_slots[index];
}

void CGameFrame::SetUserLeave(std::uint32_t user_id) {
  for (int i = 0; i < 5; ++i) {
    if (user_slots[i] == nullptr) return;
    if (user_slots[i]->user_id == user_id) {
      user_slots[i] = nullptr;
      return;
    }
  }
}

void CGameFrame::ResetClientKernel() {
  // The slots hold borrowed pointers, so they are emptied without deleting the users. This happens
  // even when there is no room to reset.
  for (tagUserData*& slot : user_slots) slot = nullptr;
  if (room != nullptr) room->ResetData();
}

bool CGameFrame::RequestQuitGame() {
  return room != nullptr && room->SendLeftGamePacket();
}

void CGameFrame::StartGameViewSuccess(CRoomSession* new_room, CGameFrame* frame) {
  active = true;
  room = new_room;
  if (room == nullptr) return;
  // The room learns its frame before it is told that the view has started, so whatever the start
  // triggers can already find the frame. A null room still leaves the frame active.
  room->SetGameFrame(frame);
  room->StartGameViewSuccess();
}

// True means that a creating room was attached and told; it carries no answer from the room.
bool CGameFrame::StartGameViewSuccess() {
  if (creator_ == nullptr) return false;
  StartGameViewSuccess(creator_, this);
  return true;
}

std::uint16_t CGameFrame::GetRoomGenre() const {
  return room != nullptr ? room->GetRoomGenre() : 0;
}

bool CGameFrame::RequestChangeTable() {
  return room != nullptr && room->ChangeTableAction();
}

void CGameFrame::JoinInGameTable(std::uint16_t chair_id) {
  if (room == nullptr || room->GetOwnUser() == nullptr) return;
  BridgeJoinTable join;
  // The table comes from the player's own record, so the caller can choose the chair but not
  // another table.
  join.table_id = room->GetOwnUser()->table_id;
  join.chair_id = chair_id;
  const std::vector<std::uint8_t> bytes = join.Write();
  room->SendProcessData(IPC_MAIN_CONCTROL, IPC_SUB_JOIN_IN_GAME, bytes.data(),
                        static_cast<std::uint16_t>(bytes.size()));
}

tagUserData* CGameFrame::SearchUserItem(std::uint32_t user_id) const {
  return room != nullptr ? room->SearchUserItem(user_id) : nullptr;
}

std::uint32_t CGameFrame::GetCurrentUserID() const {
  return room != nullptr ? room->GetFrameOwnUserId() : 0;
}
