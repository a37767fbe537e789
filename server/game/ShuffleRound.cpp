/*
 * Runs one commit, collect and reveal exchange around the server's seed. Begin draws the seed and
 * publishes its commitment before values come in, OnValue stores them, Complete says when waiting
 * may stop, and Finish fills the gaps and builds the wall. Reveal then hands out the same seed and
 * values, so it belongs after Finish and before the next Begin overwrites the seed.
 */
#include "server/game/ShuffleRound.h"

namespace mjserver::game {

ShuffleRound::ShuffleRound() : entropy_(mjrules::FairRandom) {}

mjext::ShuffleCommit ShuffleRound::Begin(const std::array<bool, 4>& person, int64_t deadline_ms) {
  seed_ = entropy_();
  for (int c = 0; c < 4; ++c) {
    // A silent chair is not waited for, yet OnValue still takes its value if it comes while
    // collecting.
    awaited_[c] = person[c] && !silent_[c];
    answered_[c] = false;
  }
  deadline_ms_ = deadline_ms;
  collecting_ = true;
  finished_ = false;
  mjext::ShuffleCommit rec;
  rec.commitment = mjrules::ShuffleCommitment(seed_);
  return rec;
}

bool ShuffleRound::OnValue(int chair, std::span<const uint8_t> payload) {
  if (chair < 0 || chair > 3) return false;
  mjext::ShuffleValue v;
  if (!v.Read(payload)) return false;
  // A late answer: this client does answer, so the next round waits for it again.
  silent_[chair] = false;
  // The first value stands: a second one in the same round is refused.
  if (!collecting_ || answered_[chair]) return false;
  values_[chair] = v.value;
  answered_[chair] = true;
  return true;
}

// With nobody awaited this is true at once, whatever the deadline. It changes no state, so the
// caller still has to call Finish.
bool ShuffleRound::Complete(int64_t now_ms) const {
  if (!collecting_) return false;
  if (now_ms >= deadline_ms_) return true;
  for (int c = 0; c < 4; ++c)
    if (awaited_[c] && !answered_[c]) return false;
  return true;
}

mjrules::FairWall ShuffleRound::Finish() {
  for (int c = 0; c < 4; ++c) {
    // An early value is kept even from a chair not awaited. Only an awaited chair that missed its
    // chance turns silent.
    if (answered_[c]) continue;
    if (awaited_[c]) silent_[c] = true;
    values_[c] = entropy_();
  }
  collecting_ = false;
  finished_ = true;
  return mjrules::BuildFairWall(seed_, values_);
}

mjext::ShuffleReveal ShuffleRound::Reveal() const {
  mjext::ShuffleReveal r;
  r.server_seed = seed_;
  r.values = values_;
  return r;
}

void ShuffleRound::NewPerson(int chair) {
  if (chair >= 0 && chair < 4) silent_[chair] = false;
}

}  // namespace mjserver::game
