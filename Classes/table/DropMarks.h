#pragma once
// DropMarks: a "掉线" mark on the face of each player at the table whose link is down, with
// the seconds the server keeps the seat counting down, from the server's seat-link messages
// (sub 123). The player's own chair is never marked.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "engine/core/Node.h"

class CGameFrame;

class DropMarks : public eng::Node {
 public:
  ENG_CREATABLE;
  static constexpr const char* kWord = "掉线";
  // `face_centres` are the design centres of the faces by view position; `frame` outlives
  // the marks (they are its view's descendants).
  static DropMarks* create(const CGameFrame* frame, const std::array<eng::Vec2, 4>& face_centres);

  // Sub 123; false (nothing changed) for a record that does not read.
  bool OnSeatLink(std::span<const std::uint8_t> bytes);
  // The player in the chair left the table: the mark goes with the face.
  void Clear(std::uint16_t chair);

  bool Marked(std::uint16_t chair) const { return chair < 4 && seconds_[chair] >= 0; }
  // Seconds left on the chair's mark; -1 without one.
  int SecondsLeft(std::uint16_t chair) const { return chair < 4 ? seconds_[chair] : -1; }
  // The mark's text ("掉线 25秒", "掉线" once the time is up); "" without a mark.
  std::string Text(std::uint16_t chair) const;
  eng::Node* Mark(std::uint16_t chair) const { return chair < 4 ? marks_[chair] : nullptr; }

 protected:
  DropMarks() = default;
  bool init(const CGameFrame* frame, const std::array<eng::Vec2, 4>& face_centres);
  void Tick();
  std::string Countdown(std::uint16_t chair) const;
  void Draw(std::uint16_t chair);

  const CGameFrame* frame_ = nullptr;
  std::array<eng::Vec2, 4> centres_{};
  std::array<int, 4> seconds_{-1, -1, -1, -1};
  std::array<eng::Node*, 4> marks_{};
};
