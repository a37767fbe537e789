#pragma once
// IGameMessageTap: sees every table message (main 100 and the frame's main 101) that the
// room hands its table view or sends for it, in order. Whoever keeps a record of the table
// (the hand history) implements it; the room only calls it. The payload is valid during
// the call only.
#include <cstdint>
#include <span>

class CRoomSession;

class IGameMessageTap {
 public:
  virtual void OnTableMessage(const CRoomSession& room, bool sent, std::uint16_t main,
                              std::uint16_t sub, std::span<const std::uint8_t> payload) = 0;

 protected:
  ~IGameMessageTap() = default;
};
