#pragma once
// Private tables: the room's side of the protocol (list requests, rows, create and
// password seat requests) and the private-table window. A logon finished in the private-table
// room opens the window (tag 108) and asks for the list (again, when a reconnect finds it
// open); rows reach OnSocketSubLoadCreateRoom.
#include <cstdint>
#include <string>

class CGameRoomScene;

// Opens the window over the room (z-order 1, tag 108, at the negated screen offsets) unless
// one is open, and asks for the list.
void OpenPrivateTableWindow(CGameRoomScene& room);
// Empties the private-table list (freeing its records), then sends the list request
// (main 2, sub 7, 66 zero bytes).
void SendRequestCreateTableList(CGameRoomScene& room);
// Main 2, sub 7 with request_kind 1, the name and (when not empty) the password.
bool SendCreateTableRequest(CGameRoomScene& room, const std::string& name_utf8,
                            const std::string& password_utf8);
// The seat request for a locked table (chair 0xFFFF), the password cut at a character
// boundary to what the seat request carries.
bool SendSitDownWithPassword(CGameRoomScene& room, std::uint16_t table_id,
                             const std::string& password_utf8);
// Main 2, sub 308: a row joins the list; the end of the list loads the window's list
// layer when the window is open. False for a record that is too short.
bool OnSocketSubLoadCreateRoom(CGameRoomScene& room, const void* data, std::uint16_t size);
