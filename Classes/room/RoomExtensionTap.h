#pragma once
// Routes the room records of private tables (main 2, sub 308) and matches (main 7) to their
// handlers, which the room session leaves empty. A hidden child of the room that makes
// itself the delegate of the room's socket: each packet goes to its handler here first and
// then, unchanged, to the room (which counts and dispatches it as before); closes and
// connects go to the room only. The room points its socket back at itself when it
// reconnects, so the tap points it at itself again every frame; when the tap leaves the
// screen it hands the socket back to the room.
//
// After a reconnect's logon finished, the window that is still open asks for the list again
// (the room opens no second window), removing the live list first.
#include <cstdint>

#include "Classes/net/ClientTcpSocket.h"
#include "engine/core/Node.h"

class CGameRoomScene;

class RoomExtensionTap : public eng::Node, public ClientTcpSocketDelegate {
 public:
  ENG_CREATABLE;
  static constexpr int kTag = 1108;

  // The room's tap, made on first use; the room's socket is pointed at it at once.
  static RoomExtensionTap* Attach(CGameRoomScene& room);
  // Points the room's current socket at the tap.
  void Reassert();

  bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size) override;
  void OnSocketClose(ClientTcpSocketImpl* socket, int error) override;
  void OnSocketConnect(ClientTcpSocketImpl* socket, long code) override;
  void OnEnter() override;
  void OnExit() override;

 protected:
  RoomExtensionTap() = default;

 private:
  CGameRoomScene* room_ = nullptr;  // the parent
};

// Attaches a tap to every room scene that runs, so match rooms get theirs (the private-table
// window attaches its own at once). A timer of the Director's own; call after the Director
// has been reset (a harness resets it).
void WatchRoomScenes();
