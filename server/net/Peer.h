#pragma once
// One client connection as the servers see it, and what a server implements.
//
// A Peer stays valid from PacketHandler::OnOpen until OnClose returns; a server
// may keep a pointer to it in between. All calls happen on the event loop thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mjserver {

// One packet for many connections.
struct Announcement {
  uint16_t main_cmd = 0;
  uint16_t sub_cmd = 0;
  std::vector<uint8_t> payload;
};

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
  // When the bytes of the packet being handled reached this host (CLOCK_REALTIME
  // ns, the kernel's stamp; 0 when unknown).
  virtual int64_t ArrivalNs() const { return 0; }
  // Send, and once the packet's last byte is handed to the kernel, count the time
  // since from_ns among the server's reply times.
  virtual bool SendTimed(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload,
                         int64_t from_ns) {
    return Send(main_cmd, sub_cmd, payload);
  }
  // Queues a packet sent to many at once (a room's announcements): it goes out with
  // the connection's next write or within 50 ms, so announcements that
  // follow each other cost every connection one write, not one each. The packet
  // is shared, and enciphered for each connection only when it goes out, so
  // announcing to a full room costs the announcer next to nothing.
  virtual bool Announce(std::shared_ptr<const Announcement> packet) {
    return packet && Send(packet->main_cmd, packet->sub_cmd, packet->payload);
  }
  bool SendSoon(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload) {
    return Announce(std::make_shared<const Announcement>(
        Announcement{main_cmd, sub_cmd, std::vector<uint8_t>(payload.begin(), payload.end())}));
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
