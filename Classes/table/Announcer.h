#pragma once
// Announcer: the table read aloud for a player who cannot watch it. Beside the voices of
// every discard and claim, it says who claimed (the seat words 上家, 下家, 对家), speaks the
// player's own draws and, when asked, the whole hand. Phrases go out one after another, a
// short gap apart, from a queue the view's frame timer drains.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class Announcer {
 public:
  // Seconds between the starts of two phrases.
  static constexpr float kGap = 0.8f;
  static constexpr const char* kDrew = "announcer/mopai.mp3";    // "摸到"
  static constexpr const char* kHand = "announcer/shoupai.mp3";  // "手牌"

  // The seat word of a view position (the player is 2): 1 上家, 3 下家, 0 对家; null for the
  // player and any other value.
  static const char* SeatWord(int view);
  // "boy/NN.mp3" or "girl/NN.mp3" for a tile or claim voice number; the gender of the
  // speaker picks the folder (1 a man).
  static std::string Voice(std::uint8_t gender, int number);

  // Queues the phrases; the first one plays at once when nothing is playing.
  void Say(const std::vector<std::string>& files);
  // Frame time passed: the next phrase plays when the gap is over.
  void Tick(float dt);
  void Stop();
  bool Idle() const { return queue_.empty(); }
  const std::deque<std::string>& Pending() const { return queue_; }

 private:
  void PlayNext();
  std::deque<std::string> queue_;
  float wait_ = 0;
};
