/*
 * Builds and vets the list of rooms. The list comes either from a table written out in code or
 * from JSON text, which may be read from a file. Loading a file hands its text to the parser,
 * which fills room records in a local list and puts that list through the rule check before the
 * caller's vector is replaced. Failures come back as false with a reason, never as an escaping
 * JSON exception, and the error pointer may be null.
 */
#include "server/base/ServerConfig.h"

#include <arpa/inet.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "server/wire/Gb2312.h"

namespace mjserver {

std::vector<RoomConfig> DefaultRooms() {
  std::vector<RoomConfig> rooms;
  // Returns a reference into the vector so that the caller can adjust the room just added. The
  // next add may reallocate the storage, so each reference must be finished with before another
  // room is added.
  auto add = [&](uint16_t id, const char* name, uint16_t port, uint16_t sort, int64_t min_score,
                 int64_t base) -> RoomConfig& {
    RoomConfig r;
    r.server_id = id;
    r.name = name;
    r.port = port;
    r.sort_id = sort;
    r.min_score = min_score;
    r.base_score = base;
    rooms.push_back(r);
    return rooms.back();
  };
  // Ordinary rooms first: quick start takes the first one.
  add(1, "新手场", 4130, 1, 0, 1).computer_strength = kComputerBeginner;
  // The first player at a table picks its base score here. At the highest
  // choice a round costs a loser at most 40 x 5 fan x 4 (two birds) = 800, which
  // the room's minimum still covers.
  add(2, "初级场", 4131, 2, 1000, 10).score_choices = {10, 20, 40};
  // Rooms 3 to 5 keep the minimum at 100 times the base score. By the reckoning above, a base of
  // 50 costs a loser at most 50 x 5 x 4 = 1000, a fifth of the 5000 needed to sit down.
  add(3, "中级场", 4132, 3, 5000, 50);
  RoomConfig& high = add(4, "高级场", 4133, 4, 20000, 200);
  high.hide_users = true;
  high.computer_strength = kComputerExpert;
  add(5, "大师场", 4137, 5, 100000, 1000).computer_strength = kComputerExpert;
  RoomConfig& priv = add(6, "私人场", kPrivateRoomPort, 6, 0, 10);
  priv.private_tables = true;
  RoomConfig& match = add(7, "比赛场", 4135, 7, 0, 10);
  match.server_type = 4;
  // Genre and the match flag have to be set together, since CheckRooms refuses a room where only
  // one of them says match.
  match.genre = kGenreMatch;
  match.match = true;
  match.table_count = 25;
  // Another game's room: listed in the tree, never in this client's room list.
  RoomConfig& other = add(8, "二人麻将", 4136, 8, 0, 1);
  other.kind_id = 18;
  // Last, so that quick start never lands a player there.
  RoomConfig& teaching = add(9, "教学场", 4138, 9, 0, 1);
  teaching.teaching = true;
  teaching.computer_strength = kComputerBeginner;
  return rooms;
}

// Stops at the first broken rule and names the room by its server_id. Ids and ports must be unique
// over the whole list, even for rooms whose address puts them on another host.
bool CheckRooms(const std::vector<RoomConfig>& rooms, std::string* error) {
  std::set<uint16_t> ids, ports;
  auto fail = [&](const RoomConfig& r, const char* why) {
    if (error) *error = "room " + std::to_string(r.server_id) + ": " + why;
    return false;
  };
  if (rooms.empty()) {
    if (error) *error = "no rooms";
    return false;
  }
  for (const RoomConfig& r : rooms) {
    if (r.server_id == 0 || !ids.insert(r.server_id).second) return fail(r, "server_id 0 or twice");
    if (r.port == 0 || r.port == kLoginPort || r.port == kToolPort || !ports.insert(r.port).second)
      return fail(r, "port 0, taken by the login or tool server, or twice");
    // The limit counts GB2312 bytes, not characters: at two bytes per Chinese character, 15 fit
    // and 16 do not.
    auto gb = Utf8ToGb2312(r.name);
    if (!gb || gb->empty() || gb->size() > 31) return fail(r, "name empty, too long or not GB2312");
    if (r.table_count == 0 || r.table_count > 100) return fail(r, "tables must be 1 to 100");
    if (r.genre != kGenreOrdinary && r.genre != kGenreMatch) return fail(r, "genre must be 2 or 256");
    // As ports cannot repeat, this also limits a list to one private room.
    if (r.private_tables && (r.genre != kGenreOrdinary || r.port != kPrivateRoomPort))
      return fail(r, "private tables need genre 2 and port 4134");
    if (r.match != (r.genre == kGenreMatch)) return fail(r, "a match room has genre 256");
    if (r.match_players < 1 || r.match_players > 4) return fail(r, "match_players must be 1 to 4");
    if (r.min_score < 0 || r.base_score < 0) return fail(r, "negative score");
    if (r.max_users == 0) return fail(r, "max_users 0");
    if (r.computer_strength > kComputerExpert) return fail(r, "computer strength unknown");
    if (r.teaching && (r.private_tables || r.match))
      return fail(r, "a teaching room has no private tables or matches");
    in_addr host{};
    if (!r.address.empty() && inet_pton(AF_INET, r.address.c_str(), &host) != 1)
      return fail(r, "address must be an IPv4 address");
    const auto& ch = r.score_choices;
    // Three zeros mean that no choice is offered. A partly filled set such as 10, 0, 40 is refused
    // because of its zero.
    const bool no_choice = ch[0] == 0 && ch[1] == 0 && ch[2] == 0;
    for (int32_t c : ch)
      if (!no_choice && (c < 1 || c > 1000000))
        return fail(r, "score_choices must be three scores of 1 to 1000000");
  }
  return true;
}

bool ParseRoomConfig(std::string_view text, std::vector<RoomConfig>* rooms, std::string* error) {
  // With exceptions turned off here, malformed text gives a discarded value, which the next test
  // catches.
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("rooms") || !j["rooms"].is_array()) {
    if (error) *error = "expected {\"rooms\": [...]}";
    return false;
  }
  std::vector<RoomConfig> out;
  // A missing required key or a value of the wrong type throws, and the handler below turns that
  // into the error text.
  try {
    for (const auto& e : j["rooms"]) {
      RoomConfig r;
      r.server_id = e.at("server_id").get<uint16_t>();
      r.name = e.at("name").get<std::string>();
      r.port = e.at("port").get<uint16_t>();
      // Optional keys fall back to the value the fresh RoomConfig already holds, so the defaults
      // live only in the struct.
      r.sort_id = e.value("sort_id", r.sort_id);
      r.kind_id = e.value("kind_id", r.kind_id);
      r.station_id = e.value("station_id", r.station_id);
      r.server_type = e.value("server_type", r.server_type);
      r.genre = e.value("genre", r.genre);
      r.table_count = e.value("tables", r.table_count);
      r.hide_users = e.value("hide_users", r.hide_users);
      r.heartbeat_ms = e.value("heartbeat_ms", r.heartbeat_ms);
      r.min_score = e.value("min_score", r.min_score);
      r.base_score = e.value("base_score", r.base_score);
      r.private_tables = e.value("private", r.private_tables);
      r.match = e.value("match", r.match);
      r.computer_fill = e.value("computer_fill", r.computer_fill);
      r.match_players = e.value("match_players", r.match_players);
      r.max_users = e.value("max_users", r.max_users);
      r.teaching = e.value("teaching", r.teaching);
      if (e.contains("computer")) {
        const std::string level = e.at("computer").get<std::string>();
        if (level == "初级")
          r.computer_strength = kComputerBeginner;
        else if (level == "中级")
          r.computer_strength = kComputerIntermediate;
        else if (level == "高级")
          r.computer_strength = kComputerExpert;
        else {
          if (error)
            *error =
                "room " + std::to_string(r.server_id) + ": computer must be 初级, 中级 or 高级";
          return false;
        }
      }
      r.address = e.value("address", r.address);
      if (e.contains("score_choices")) {
        const auto& ch = e.at("score_choices");
        if (!ch.is_array() || ch.size() != 3) {
          if (error)
            *error = "room " + std::to_string(r.server_id) + ": score_choices needs three scores";
          return false;
        }
        for (size_t i = 0; i < 3; ++i) r.score_choices[i] = ch.at(i).get<int32_t>();
      }
      out.push_back(r);
    }
  } catch (const nlohmann::json::exception& ex) {
    if (error) *error = ex.what();
    return false;
  }
  // The caller's list is replaced only after every room has passed; on failure it keeps its old
  // contents. An empty "rooms" array is refused here too.
  if (!CheckRooms(out, error)) return false;
  *rooms = std::move(out);
  return true;
}

bool LoadRoomConfig(const std::string& path, std::vector<RoomConfig>* rooms, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  // An empty file gives an empty string, which the parser then refuses as not being a room list.
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseRoomConfig(ss.str(), rooms, error);
}

}  // namespace mjserver
