/*
 * Connects the private-table window, the shared record list and the room's socket. Opening the
 * window asks for the list; the request empties the old records, the answers refill them one row
 * at a time, and the end marker makes the window show them. Create and seat requests go out on
 * their own and do not touch the list.
 */
#include "Classes/room/PrivateTables.h"

#include <cstdlib>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/room/PrivateRoomLayer.h"
#include "Classes/room/PrivateTableList.h"
#include "engine/services/Log.h"

void OpenPrivateTableWindow(CGameRoomScene& room) {
  // The tag marks the window as open, so a second call neither stacks another window nor sends
  // another request.
  if (room.GetChildByTag(ROOM_TAG_PRIVATE_TABLES) != nullptr) return;
  PrivateRoomLayer* window = PrivateRoomLayer::create(&room);
  if (window == nullptr) {
    ENG_LOGE("room: the private-table window could not be made");
    return;
  }
  // Cancels the room's screen offset, which would otherwise shift the window as a child of the
  // room.
  window->SetPosition(-room.GetScreenOffsetX(), -room.GetScreenOffsetY());
  room.AddChild(window, 1, ROOM_TAG_PRIVATE_TABLES);
  SendRequestCreateTableList(room);
}

void SendRequestCreateTableList(CGameRoomScene& room) {
  // The live list reads the records it shows: it goes before they are freed.
  if (auto* window = dynamic_cast<PrivateRoomLayer*>(room.GetChildByTag(ROOM_TAG_PRIVATE_TABLES)))
    window->RemoveListLayer();
  // Happens even without a socket: the list is then empty and no request goes out.
  privtab::ClearList();
  ClientTcpSocketImpl* socket = room.GetRoomSocket();
  if (socket == nullptr) return;
  std::vector<std::uint8_t> bytes = privtab::ListRequestBytes();
  socket->SendData(MDM_GR_USER, SUB_GR_CREATE_TABLE_REQUEST, bytes.data(),
                   static_cast<std::uint16_t>(bytes.size()));
}

bool SendCreateTableRequest(CGameRoomScene& room, const std::string& name_utf8,
                            const std::string& password_utf8) {
  // False when the room has no socket; otherwise the result is that of the send.
  ClientTcpSocketImpl* socket = room.GetRoomSocket();
  if (socket == nullptr) return false;
  std::vector<std::uint8_t> bytes = privtab::CreateRequestBytes(name_utf8, password_utf8);
  return socket->SendData(MDM_GR_USER, SUB_GR_CREATE_TABLE_REQUEST, bytes.data(),
                          static_cast<std::uint16_t>(bytes.size()));
}

bool SendSitDownWithPassword(CGameRoomScene& room, std::uint16_t table_id,
                             const std::string& password_utf8) {
  // Cutting here respects UTF-8 characters; CMD_GR_SeatRequest::Write cuts by bytes alone.
  const std::string cut =
      password_utf8.substr(0, Utf8Prefix(password_utf8, CMD_GR_SeatRequest::kMaxPassword));
  // No particular chair is asked for.
  return room.SendSitDownPacket(table_id, INVALID_CHAIR, cut.c_str());
}

bool OnSocketSubLoadCreateRoom(CGameRoomScene& room, const void* data, std::uint16_t size) {
  switch (privtab::TakeRow(data, size)) {
    case privtab::RowOutcome::kIgnored:
      return false;
    case privtab::RowOutcome::kAppended:
      return true;
    case privtab::RowOutcome::kListEnd:
      // Rows are shown together once the list is complete. If the window was closed meanwhile, the
      // records stay in the list and the message still counts as handled.
      if (auto* window =
              dynamic_cast<PrivateRoomLayer*>(room.GetChildByTag(ROOM_TAG_PRIVATE_TABLES)))
        window->LoadGameTableList();
      return true;
  }
  return true;
}
