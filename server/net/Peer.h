#pragma once
// One client connection as the servers see it, and what a server implements.
//
// A Peer stays valid from PacketHandler::OnOpen until OnClose returns; a server
// may keep a pointer to it in between. All calls happen on the event loop thread.
#include <cstdint>
#include <span>
#include <string>

namespace mjserver {

class Peer {
 public:
  virtual ~Peer() = default;
  virtual uint64_t Id() const = 0;
  // The remote IPv4 address as text ("127.0.0.1").
  virtual const std::string& Address() const = 0;
  // The local IPv4 address the client reached us on.
  virtual const std::string& LocalAddress() const = 0;
  // Queues one packet; false when the connection is closing or its send queue
  // is over its bound (the connection is then closed).
  virtual bool Send(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload) = 0;
  bool Send(uint16_t main_cmd, uint16_t sub_cmd) { return Send(main_cmd, sub_cmd, {}); }
  // Queues a packet sent to many at once (a room's announcements): it goes out with
  // the connection's next write or within 50 ms, so announcements that
  // follow each other cost every connection one write, not one each.
  virtual bool SendSoon(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload) {
    return Send(main_cmd, sub_cmd, payload);
  }
  // Closes after the queued packets went out; nothing more is read. Safe to call
  // from inside OnPacket of this peer.
  virtual void Close() = 0;
  virtual bool Closing() const = 0;
  // The client has logged on: the limits for strangers (the idle time before
  // logon) stop applying, so a logged-on user may stay silent.
  virtual void MarkLoggedOn() {}
  // While set, the connection's time limits are held: the client is waiting
  // for the server (a password check), not the server for the client.
  virtual void SetAwaitingServer(bool waiting) {}
};

class PacketHandler {
 public:
  virtual ~PacketHandler() = default;
  virtual void OnOpen(Peer& peer) {}
  // One deciphered packet from the client.
  virtual void OnPacket(Peer& peer, uint16_t main_cmd, uint16_t sub_cmd,
                        std::span<const uint8_t> payload) = 0;
  // The connection is gone (closed by either side, or a framing error).
  virtual void OnClose(Peer& peer) {}
};

}  // namespace mjserver
