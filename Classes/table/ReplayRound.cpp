/*
 * Turns a recorded history round into the message list a replay plays, and cuts that list into
 * steps at the messages that show something happening on the table.
 */
#include "Classes/table/ReplayRound.h"

#include "Classes/table/HandHistory.h"
#include "Classes/table/TableRecords.h"

namespace {

bool StartsStep(const ReplayRound::Message& m) {
  if (m.main != 100) return false;
  switch (m.sub) {
    case SUB_S_GAME_START:
    case SUB_S_WALL_MAH:
    case SUB_S_PLAYING_MAH:
    case SUB_S_ACTION_TYPE:
    case SUB_S_BACK_MAH:
    case SUB_S_MING_MAH:
    case SUB_S_GAME_END:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Index 0 is a start whatever its type, so no leading message is lost: with step messages at 2 and
// 5, the result is 0, 2, 5.
std::vector<std::size_t> ReplayRound::StepStarts() const {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < messages.size(); ++i)
    if (i == 0 || StartsStep(messages[i])) starts.push_back(i);
  return starts;
}

bool ReplayFromHistory(const HistoryRound& round, ReplayRound* out, std::string* error) {
  if (round.own_chair < 0 || round.own_chair > 3) {
    if (error != nullptr) *error = "the round does not say which chair was the player's";
    return false;
  }
  // Built in a local and moved out at the end, so a failed call leaves *out untouched.
  ReplayRound r;
  r.own_chair = round.own_chair;
  r.names = round.names;
  r.reveal = round.reveal;
  for (const HistoryEvent& e : round.events) {
    if (e.sent) continue;
    r.messages.push_back({e.t_ms, e.main, e.sub, e.bytes});
  }
  if (r.messages.empty()) {
    if (error != nullptr) *error = "the round has no message";
    return false;
  }
  *out = std::move(r);
  return true;
}
