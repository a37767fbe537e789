#pragma once
// Matches: the room's handler of main 7 (ranking 408, status 409, result 410) over the
// match widgets the room scene builds hidden on its background.
#include <cstdint>

class CGameRoomScene;
namespace eng {
class Label;
}

// The room's rank, name and status labels; all null when the room has not made them.
struct MatchLabels {
  eng::Label* rank[4] = {};
  eng::Label* name[4] = {};
  eng::Label* status = nullptr;
  bool found() const;
};
MatchLabels MatchLabelsOf(const CGameRoomScene& room);

// Main 7 by sub; other subs are ignored. False for a record of the wrong size.
bool OnSocketMainMatch(CGameRoomScene& room, std::uint16_t sub, const void* data,
                       std::uint16_t size);
