#pragma once
// The rooms a server serves and lists, read from a JSON file or built in.
//
// File format: {"rooms": [ {"server_id": 1, "name": "新手场", "port": 4130, "sort_id": 1,
//   "kind_id": 17, "server_type": 2, "genre": 2, "tables": 20, "hide_users": false,
//   "heartbeat_ms": 5000, "min_score": 0, "base_score": 1, "private": false,
//   "match": false, "computer_fill": true, "match_players": 4, "max_users": 500,
//   "score_choices": [10, 20, 40], "computer": "中级", "teaching": false}, ...]}
// "address": "10.0.0.2" names the host of a room served by another process.
// Only server_id, name and port are required. Names are UTF-8 in the file.
// score_choices: the first player at a fresh table chooses its base score among
// these three (1 to 1000000 each); absent: the room's base_score, no choice.
// computer: how its computer players play, "初级", "中级" (absent) or "高级".
// teaching: long clocks (discard 60 s, claim 30 s), no gold at stake (scores are shown,
// balances stay), and the server list marks the room (protocol/RoomMode.h).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Ports.h"

namespace mjserver {

constexpr uint16_t kLoginPort = mjproto::kLoginPort;
constexpr uint16_t kToolPort = mjproto::kToolPort;
constexpr uint16_t kGameKind = 17;
constexpr uint16_t kPrivateRoomPort = mjproto::kPrivateTableRoomPort;
constexpr uint16_t kGenreOrdinary = 2;
constexpr uint16_t kGenreMatch = 256;

// Strengths of a room's computer players (TableGameOptions::computer_strength).
constexpr uint8_t kComputerBeginner = 0, kComputerIntermediate = 1, kComputerExpert = 2;
// The teaching room's clocks.
constexpr int kTeachingDiscardClockS = 60, kTeachingClaimClockS = 30;

struct RoomConfig {
  uint16_t server_id = 0;
  std::string name;  // UTF-8
  uint16_t port = 0;
  uint16_t sort_id = 1;  // the lobby's room picture
  uint16_t kind_id = kGameKind;
  uint16_t station_id = 0;
  uint16_t server_type = 2;  // 2 ordinary; 4 and 256 match rooms
  uint16_t genre = kGenreOrdinary;
  uint16_t table_count = 20;  // at most 100
  bool hide_users = false;
  uint32_t heartbeat_ms = 5000;
  int64_t min_score = 0;  // gold needed to sit down
  int64_t base_score = 1;
  bool private_tables = false;
  bool match = false;
  bool computer_fill = true;  // computer players fill empty chairs after the wait
  int match_players = 4;      // persons signed up that start a match at once
  uint32_t max_users = 500;
  std::array<int32_t, 3> score_choices{};  // all 0: no choice offered
  uint8_t computer_strength = kComputerIntermediate;
  bool teaching = false;
  // The room's host in the server list when it runs elsewhere (IPv4); empty: the
  // address the client reached the login server on.
  std::string address;
};

std::vector<RoomConfig> DefaultRooms();
// Reads and checks a room list; false with a reason.
bool ParseRoomConfig(std::string_view json, std::vector<RoomConfig>* rooms, std::string* error);
bool LoadRoomConfig(const std::string& path, std::vector<RoomConfig>* rooms, std::string* error);
bool CheckRooms(const std::vector<RoomConfig>& rooms, std::string* error);

}  // namespace mjserver
