/*
 * Plays queued clips one by one through the shared audio service, with wait_ as the gap that must
 * run out before the next clip starts.
 */
#include "Classes/table/Announcer.h"

#include <cstdio>

#include "engine/services/Audio.h"

const char* Announcer::SeatWord(int view) {
  switch (view) {
    case 0:
      return "announcer/duijia.mp3";
    case 1:
      return "announcer/shangjia.mp3";
    case 3:
      return "announcer/xiajia.mp3";
    default:
      return nullptr;
  }
}

std::string Announcer::Voice(std::uint8_t gender, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%s/%d.mp3", gender == 1 ? "boy" : "girl", number);
  return name;
}

void Announcer::Say(const std::vector<std::string>& files) {
  for (const std::string& f : files)
    if (!f.empty()) queue_.push_back(f);
  if (wait_ <= 0) PlayNext();
}

void Announcer::Tick(float dt) {
  if (wait_ > 0) wait_ -= dt;
  if (wait_ <= 0) PlayNext();
}

// Drops what is queued and ends the gap, so the next Say plays at once; a clip already started is
// not cut off here.
void Announcer::Stop() {
  queue_.clear();
  wait_ = 0;
}

void Announcer::PlayNext() {
  if (queue_.empty()) return;
  eng::Audio::Shared().PlayEffect(queue_.front());
  queue_.pop_front();
  wait_ = kGap;
}
