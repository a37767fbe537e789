#pragma once
// ReplayFaceUp: every player's concealed tiles through a replayed round whose seeds were
// revealed. The wall is rebuilt from the seeds (the fair shuffle procedure), dealt as the
// server deals it, and followed through the recorded wall ends (front and back draws, the
// replacement tile put back), hand counts, discards and melds.
//
// It only shows what the recorded messages agree with: the first wall message must match
// the rebuilt wall, and a hand that stops matching its recorded count (or a discard it does
// not hold) ends the face-up view from there. Where the messages do not say which of two
// replacement tiles another player kept, each choice is tried until the round is followed
// whole to the hands shown at its end; the player's own choice is read from the own hand.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Classes/table/ReplayRound.h"

class ReplayFaceUp {
 public:
  using Hands = std::array<std::vector<std::uint8_t>, 4>;  // by chair, sorted

  // False when the round has no seeds or they do not fit its wall messages.
  bool Build(const ReplayRound& round);
  bool Valid() const { return valid_; }
  // The tiles after the message at `index` is applied; false where nothing is known (before
  // the deal, or after the view stopped matching).
  bool HandsAfter(std::size_t index, Hands* out) const;

 private:
  struct Outcome {
    int unsure = 0;         // replacement choices of others the messages do not tell
    bool mismatch = false;  // a followed hand is not the hand shown at the end
    bool whole = false;     // followed to the end, agreeing with every message
  };
  // One pass, others' unsure choices taken from `mask` (bit set: kept the second); false
  // when the seeds do not fit the first wall message.
  bool Run(const ReplayRound& round, unsigned mask, Outcome* outcome);

  bool valid_ = false;
  std::vector<bool> known_;
  std::vector<Hands> hands_;
};
