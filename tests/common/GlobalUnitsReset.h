#pragma once
// g_GlobalUnits back to its start, for tests that share a process: everything a logon writes
// goes, and the server list is rebuilt empty (it only ever gains items, so a second logon
// against another server would keep the first one's room addresses).
#include <cstring>
#include <memory>

#include "Classes/shell/CGlobalUnits.h"

namespace mjtest {

inline void ResetGlobalUnits() {
  CGlobalUnits& g = g_GlobalUnits;
  g.gender = g.member_order = 0;
  g.user_id = g.game_id = g.aux_score = 0;
  std::memset(g.nickname, 0, sizeof g.nickname);
  std::memset(g.account, 0, sizeof g.account);
  std::memset(g.server_password, 0, sizeof g.server_password);
  std::memset(g.password, 0, sizeof g.password);
  g.lobby_counter = g.gold = g.bank_deposit = g.lottery_tickets = g.charm = 0;
  g.current_server = nullptr;
  g.reenter_room = g.show_modify_tip = false;
  std::destroy_at(&g.server_list);
  std::construct_at(&g.server_list);
}

}  // namespace mjtest
