/*
 * Handles the match messages of a room by decoding each record and showing it in labels that the
 * room scene owns, or in a message box for the final result. The dispatcher picks a handler by sub
 * command, and the ranking and status handlers fetch the labels anew for each message, so no
 * widget pointer is kept between calls. A false result means that a record could not be read;
 * missing labels still count as handled.
 */
#include "Classes/room/MatchWidgets.h"

#include "Classes/room/CGameRoomScene.h"
#include "Classes/room/PrivateTableRecords.h"
#include "Classes/shell/Encoding.h"
#include "Classes/shell/RecordLog.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/services/Log.h"
#include "engine/ui/SystemMessageBox.h"

namespace {

ByteSpan Bytes(const void* data, std::uint16_t size) {
  // A null pointer becomes an empty span whatever size was given, so the record's Read never
  // follows it.
  return {static_cast<const std::uint8_t*>(data), data != nullptr ? size : 0u};
}

bool OnRanking(CGameRoomScene& room, const void* data, std::uint16_t size) {
  CMD_GR_MatchRanking ranking;
  if (!ranking.Read(Bytes(data, size))) {
    MJ_RECORD_ERROR();
    return false;
  }
  const MatchLabels labels = MatchLabelsOf(room);
  // The row loop uses the labels without testing them one by one, so an incomplete set has to stop
  // here.
  if (!labels.found()) return true;
  for (int row = 0; row < 4; ++row) {
    // An empty text leaves the row's label as it was.
    if (!ranking.rank_text[row].empty()) {
      labels.rank[row]->SetString(a2u(ranking.rank_text[row].c_str()));
      labels.rank[row]->SetVisible(true);
    }
    if (!ranking.name_text[row].empty()) {
      labels.name[row]->SetString(a2u(ranking.name_text[row].c_str()));
      labels.name[row]->SetVisible(true);
    }
  }
  return true;
}

bool OnStatus(CGameRoomScene& room, const void* data, std::uint16_t size) {
  CMD_GR_MatchStatus status;
  if (!status.Read(Bytes(data, size))) {
    MJ_RECORD_ERROR();
    return false;
  }
  // Testing the genre before the lookup keeps MatchLabelsOf from logging missing labels in rooms
  // that are not match rooms.
  if (room.GetRoomGenre() != ROOM_GENRE_MATCH) return true;
  const MatchLabels labels = MatchLabelsOf(room);
  if (!labels.found()) return true;
  // A status without a text hides the label, so the text of an earlier status does not stay on
  // screen.
  if (const char* text = MatchStatusText(status.match_status)) {
    labels.status->SetString(text);
    labels.status->SetVisible(true);
  } else {
    labels.status->SetVisible(false);
  }
  return true;
}

bool OnResult(const void* data, std::uint16_t size) {
  CMD_GR_MatchResult result;
  if (!result.Read(Bytes(data, size))) {
    MJ_RECORD_ERROR();
    return false;
  }
  eng::ShowMessageBox(FormatMatchResult(a2u(result.match_name.c_str()), result.match_rank), "提示");
  return true;
}

}  // namespace

// All or nothing: one null among the four rank, four name and one status labels makes the set
// unusable, which lets callers test once and then use each label freely.
bool MatchLabels::found() const {
  if (status == nullptr) return false;
  for (int row = 0; row < 4; ++row)
    if (rank[row] == nullptr || name[row] == nullptr) return false;
  return true;
}

MatchLabels MatchLabelsOf(const CGameRoomScene& room) {
  MatchLabels labels;
  for (int row = 0; row < 4; ++row) {
    labels.rank[row] = room.GetMatchRankLabel(row);
    labels.name[row] = room.GetMatchNameLabel(row);
  }
  labels.status = room.GetMatchStatusLabel();
  if (!labels.found()) ENG_LOGE("room: the match labels are missing");
  return labels;
}

bool OnSocketMainMatch(CGameRoomScene& room, std::uint16_t sub, const void* data,
                       std::uint16_t size) {
  switch (sub) {
    case SUB_GR_MATCH_RANKING:
      return OnRanking(room, data, size);
    case SUB_GR_MATCH_STATUS:
      return OnStatus(room, data, size);
    case SUB_GR_MATCH_RESULT:
      return OnResult(data, size);
    default:
      // An unknown sub is reported as handled, so it is not mistaken for a malformed record.
      return true;
  }
}
