/*
 * Keeps the moves made for the player and words them for display. NoteSent reads the client's own
 * outgoing records and NoteSummary the server's report; both fill an Entry and hand it to Add,
 * which limits each side separately. Line and TileName then turn an entry into text without
 * touching the log.
 */
#include "Classes/table/AwayLog.h"

#include <algorithm>

#include "Classes/table/TableRecords.h"
#include "Classes/table/TileModel.h"
#include "protocol/ByteIo.h"

std::string TileName(std::uint8_t tile) {
  static const char* const kNumerals[9] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
  static const char* const kSuits[3] = {"万", "筒", "条"};
  static const char* const kHonours[7] = {"东风", "南风", "西风", "北风", "红中", "发财", "白板"};
  // Must come before the lookups: suits and ranks count from 1 and index the tables directly, so
  // suit 1 with rank 3 gives 三万.
  if (!IsTileKind(tile)) return "";
  const int suit = TileSuit(tile), rank = TileRank(tile);
  if (suit == 4) return kHonours[rank - 1];
  return std::string(kNumerals[rank - 1]) + kSuits[suit - 1];
}

void AwayLog::Add(const Entry& e) {
  const auto same_side = [&](const Entry& x) { return x.from_server == e.from_server; };
  // Only entries of the same side are counted, and the earliest of them makes room, so a long
  // server summary cannot push out the client's own entries, or the reverse.
  if (static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), same_side)) >=
      kMaxEntries)
    entries_.erase(std::find_if(entries_.begin(), entries_.end(), same_side));
  entries_.push_back(e);
}

void AwayLog::NoteSent(std::uint16_t sub, std::span<const std::uint8_t> bytes,
                       std::uint8_t offered_tile) {
  Entry e;
  if (sub == SUB_C_PLAY_MAH && bytes.size() == CMD_C_PlayMah::kSize) {
    e.kind = Kind::kDiscard;
    e.tile = bytes[0];
  } else if (sub == SUB_C_ACTION && bytes.size() == CMD_C_Action::kSize) {
    ByteReader r(bytes);
    e.action = r.U32(0);
    e.tile = r.U8(4);
    e.kind = e.action == ACTION_PASS ? Kind::kPass : Kind::kClaim;
    // A pass is named by the tile it let go; a claim keeps its own tile and falls back to the
    // offered one only when its byte is no tile kind.
    if (e.kind == Kind::kPass || !IsTileKind(e.tile)) e.tile = offered_tile;
  } else {
    return;
  }
  Add(e);
}

bool AwayLog::NoteSummary(std::span<const std::uint8_t> bytes) {
  mjext::AwaySummary summary;
  if (!summary.Read(bytes)) return false;
  for (const auto& s : summary.entries) {
    Entry e;
    // A kind that is neither discard nor claim is kept as a pass.
    e.kind = s.kind == mjext::AwaySummary::kDiscard ? Kind::kDiscard
             : s.kind == mjext::AwaySummary::kClaim ? Kind::kClaim
                                                    : Kind::kPass;
    e.tile = s.tile;
    e.action = s.action;
    e.from_server = true;
    Add(e);
  }
  return true;
}

std::string AwayLog::Line(const Entry& e) {
  const char* verb = "过";
  switch (e.kind) {
    case Kind::kDiscard:
      verb = "打出";
      break;
    case Kind::kPass:
      verb = "过";
      break;
    case Kind::kClaim:
      // The first matching test wins, so a replacement kong has to be tested before the other
      // kongs to get its own word. An action with none of these bits reads 操作.
      verb = (e.action & (ACTION_CHI_LOW | ACTION_CHI_MIDDLE | ACTION_CHI_HIGH)) ? "吃"
             : (e.action & ACTION_PENG)                                          ? "碰"
             : (e.action & ACTION_KONG_REPLACEMENT)                              ? "补牌"
             : (e.action & (ACTION_KONG_DISCARD | ACTION_KONG_CONCEALED | ACTION_KONG_ADDED)) ? "杠"
             : (e.action & ACTION_HU) ? "胡"
                                      : "操作";
      break;
  }
  const std::string name = TileName(e.tile);
  return name.empty() ? std::string(verb) : std::string(verb) + " " + name;
}
