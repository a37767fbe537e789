#pragma once
// Internal to the platform backends: the bounded copy every bridge answer goes through.

#include <cstddef>
#include <cstring>

namespace mj_platform {

// Copies at most size - 1 bytes of text and a NUL into buffer (size >= 1).
inline void CopyBridgeText(const char* text, std::size_t len, char* buffer, int size) {
  const std::size_t room = static_cast<std::size_t>(size) - 1;
  const std::size_t n = len < room ? len : room;
  if (n > 0) std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

}  // namespace mj_platform
