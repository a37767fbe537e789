/*
 * Places a hidden node between a room and its socket so that private-table and match packets reach
 * their handlers before the room sees them. A repeating timer finds running rooms without a tap
 * and attaches one; the tap then claims the socket on entering and on each tick, and gives it back
 * on leaving. Packets, closes and connects are all passed on to the room.
 */
#include "Classes/room/RoomExtensionTap.h"

#include "Classes/room/CGameRoomScene.h"
#include "Classes/room/MatchWidgets.h"
#include "Classes/room/PrivateRoomLayer.h"
#include "Classes/room/PrivateTableRecords.h"
#include "Classes/room/PrivateTables.h"
#include "engine/core/Director.h"

namespace {

constexpr const char* kReassertKey = "RoomExtensionTap";
constexpr const char* kWatchKey = "RoomExtensionWatch";
constexpr std::uint16_t kSubLogonFinish = 102;

}  // namespace

// Can be called repeatedly: an existing tap is found by its tag and merely claims the socket
// again. The room owns the tap once it is added as a child.
RoomExtensionTap* RoomExtensionTap::Attach(CGameRoomScene& room) {
  auto* tap = dynamic_cast<RoomExtensionTap*>(room.GetChildByTag(kTag));
  if (tap == nullptr) {
    tap = eng::MakeAutoreleased<RoomExtensionTap>();
    tap->room_ = &room;
    tap->SetVisible(false);
    room.AddChild(tap, -1, kTag);
  }
  tap->Reassert();
  return tap;
}

void RoomExtensionTap::Reassert() {
  if (room_ == nullptr) return;
  // Looks the socket up each time, since the room may have replaced it. Without a socket nothing
  // happens, and a later tick tries again.
  if (ClientTcpSocketImpl* socket = room_->GetRoomSocket()) socket->setDelegate(this);
}

void RoomExtensionTap::OnEnter() {
  eng::Node::OnEnter();
  Schedule(kReassertKey, [this](float) { Reassert(); });
  // Claims the socket now, so packets arriving before the first tick are not missed.
  Reassert();
}

void RoomExtensionTap::OnExit() {
  // The timer stops first, so it cannot claim the socket again after it has been handed back.
  Unschedule(kReassertKey);
  if (room_ != nullptr) {
    if (ClientTcpSocketImpl* socket = room_->GetRoomSocket()) socket->setDelegate(room_);
  }
  eng::Node::OnExit();
}

bool RoomExtensionTap::OnSocketRead(CMD_Command command, void* data, std::uint16_t size) {
  // Handlers may remove the window or the tap; the room and the tap stay until we return.
  eng::Ref<eng::Node> keep_room(room_);
  eng::Ref<eng::Node> keep_tap(this);
  CGameRoomScene& room = *room_;
  // Noted before the room handles the packet. A window that the room opens during this logon has
  // already asked for the list, and must not ask a second time below.
  const bool window_was_open = room.GetChildByTag(ROOM_TAG_PRIVATE_TABLES) != nullptr;
  if (command.main_cmd == MDM_GR_USER && command.sub_cmd == SUB_GR_CREATE_TABLE_INFO) {
    OnSocketSubLoadCreateRoom(room, data, size);
  } else if (command.main_cmd == MDM_GR_MATCH) {
    OnSocketMainMatch(room, command.sub_cmd, data, size);
  }
  // The room gets every packet, including those handled above, and its result alone is returned.
  const bool result = room.OnSocketRead(command, data, size);
  if (command.main_cmd == MDM_GR_LOGON && command.sub_cmd == kSubLogonFinish && window_was_open &&
      !room.IsExitRequested()) {
    if (auto* window =
            dynamic_cast<PrivateRoomLayer*>(room.GetChildByTag(ROOM_TAG_PRIVATE_TABLES)))
      window->CallBackRush(nullptr);
  }
  return result;
}

void RoomExtensionTap::OnSocketClose(ClientTcpSocketImpl* socket, int error) {
  if (room_ != nullptr) room_->OnSocketClose(socket, error);
}

void RoomExtensionTap::OnSocketConnect(ClientTcpSocketImpl* socket, long code) {
  if (room_ != nullptr) room_->OnSocketConnect(socket, code);
}

void WatchRoomScenes() {
  eng::Scheduler& scheduler = eng::Director::Shared().GetScheduler();
  // A timer that is already running is kept, so repeated calls do not add another.
  if (scheduler.IsScheduled(nullptr, kWatchKey)) return;
  scheduler.Schedule(
      nullptr, kWatchKey,
      [](float) {
        eng::Scene* scene = eng::Director::Shared().RunningScene();
        if (scene == nullptr) return;
        for (eng::Node* child : scene->Children()) {
          auto* room = dynamic_cast<CGameRoomScene*>(child);
          // A room needs a socket to tap and must not be on its way out. Attaching adds a child to
          // the room, not to the scene, so the list being walked does not change.
          if (room != nullptr && room->GetChildByTag(RoomExtensionTap::kTag) == nullptr &&
              room->GetRoomSocket() != nullptr && !room->IsExitRequested())
            RoomExtensionTap::Attach(*room);
        }
      },
      0, eng::kRepeatForever, 0, false);
}
