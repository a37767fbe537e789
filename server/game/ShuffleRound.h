#pragma once
// One round's fair shuffle at the server: a fresh seed and its commitment before the deal,
// each chair's value collected for a short while, the wall built from them, and the reveal
// after the round. A person's chair that sends no value in time (a client that does not know
// the exchange never does) gets a value made here, so nobody waits on it; such a chair is not
// waited for again until it answers once or someone new sits there.
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "protocol/GameExtensions.h"
#include "rules/FairShuffle.h"

namespace mjserver::game {

class ShuffleRound {
 public:
  using Entropy = std::function<mjrules::FairBytes()>;

  ShuffleRound();
  void SetEntropy(Entropy e) { entropy_ = std::move(e); }

  // A new seed and the chairs to wait for (people whose clients may answer) until
  // `deadline_ms`; returns the commitment record (sub 120).
  mjext::ShuffleCommit Begin(const std::array<bool, 4>& person, int64_t deadline_ms);
  bool Collecting() const { return collecting_; }
  // A chair's value (sub 121): false for a wrong size or when none is awaited from it.
  bool OnValue(int chair, std::span<const uint8_t> payload);
  // Every awaited value is in, or the time is up.
  bool Complete(int64_t now_ms) const;
  // The wall from the seed and the values (made here where none came); collecting ends.
  mjrules::FairWall Finish();
  // Forgets the seed (the deal did not happen: someone stood up or a wall was rigged).
  void Cancel() { collecting_ = false, finished_ = false; }
  // After Finish: the reveal record (sub 122) of the last wall.
  bool HasReveal() const { return finished_; }
  mjext::ShuffleReveal Reveal() const;
  // Someone new sat in the chair: wait for its value again.
  void NewPerson(int chair);

 private:
  Entropy entropy_;
  mjrules::FairBytes seed_{};
  mjrules::FairValues values_{};
  std::array<bool, 4> awaited_{};
  std::array<bool, 4> answered_{};
  std::array<bool, 4> silent_{};  // missed a deadline: not waited for
  int64_t deadline_ms_ = 0;
  bool collecting_ = false;
  bool finished_ = false;
};

}  // namespace mjserver::game
