#pragma once
// Key presses as the engine hands them out: printable keys by their lower-case ASCII code
// ('a'..'z', '0'..'9', ' '), the others by the codes below (outside ASCII). A backend
// translates its own key events into these; the director routes them (Director::DispatchKey).
namespace eng {

inline constexpr int kKeyTab = 0x101;
inline constexpr int kKeyReturn = 0x102;
inline constexpr int kKeyEscape = 0x103;
inline constexpr int kKeyBackspace = 0x104;
inline constexpr int kKeyLeft = 0x105;
inline constexpr int kKeyRight = 0x106;
inline constexpr int kKeyUp = 0x107;
inline constexpr int kKeyDown = 0x108;
inline constexpr int kKeySpace = ' ';

struct KeyPress {
  int code = 0;
  bool shift = false;
  bool ctrl = false;
};

}  // namespace eng
