#pragma once
// The platform's fixed ports, spoken by the client and served by the local server. Tests
// keep these and give each run its own loopback address instead.
#include <cstdint>

namespace mjproto {

inline constexpr std::uint16_t kLoginPort = 9005;
inline constexpr std::uint16_t kToolPort = 9002;
// The room whose logon opens the private-table window.
inline constexpr std::uint16_t kPrivateTableRoomPort = 4134;

}  // namespace mjproto
