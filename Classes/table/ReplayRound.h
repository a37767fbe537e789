#pragma once
// ReplayRound: what the replay viewer plays back, whatever it came from (a round of the hand
// history or a replay code): the messages the server sent the player's table, in order, the
// player's chair, the names and, when the server revealed them, the round's seeds.
//
// Steps: the viewer moves one step at a time. A step starts at a message that shows
// something happening (the deal, a draw, a discard, a claim, a replacement offer, the shown
// hands, the end) and takes the messages that follow it up to the next such message.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/GameExtensions.h"

struct HistoryRound;

struct ReplayRound {
  struct Message {
    std::int64_t t_ms = 0;
    std::uint16_t main = 100, sub = 0;
    std::vector<std::uint8_t> bytes;
  };
  int own_chair = 0;  // 0..3
  std::array<std::string, 4> names;
  std::vector<Message> messages;
  std::optional<mjext::ShuffleReveal> reveal;

  // The first message of every step, ascending; empty without messages. Messages before the
  // first step start belong to step 0.
  std::vector<std::size_t> StepStarts() const;
};

// The received messages of a history round; false (with why) when it has no own chair or
// no message.
bool ReplayFromHistory(const HistoryRound& round, ReplayRound* out, std::string* error);
