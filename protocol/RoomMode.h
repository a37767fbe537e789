#pragma once
// Our mark on a room of the server list. The platform's room record (116 bytes, main 2
// sub 103) leaves the two bytes after the port (offset 10) unused; our server puts a room
// mode there and our client reads it. Any other value, as another server may send, is an
// ordinary room.
#include <cstddef>
#include <cstdint>

namespace mjproto {

inline constexpr std::size_t kRoomModeOffset = 10;  // uint16, little-endian
// The teaching room: long clocks, hints on, no trusteeship for a missed claim clock, no
// gold at stake. The bytes "TR".
inline constexpr std::uint16_t kRoomModeTeaching = 0x5254;

}  // namespace mjproto
