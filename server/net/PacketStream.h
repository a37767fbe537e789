#pragma once
// The server side of one connection's byte stream, without a socket: bytes in,
// deciphered client packets out; server packets in, enciphered bytes out.
// Nothing can be sent before the client's first packet has given the key.
//
// A stream holds no buffer while it is between packets: whole packets are
// deciphered in one buffer per thread, and only the bytes of an incomplete
// packet are copied and kept, until it is complete.
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/PacketCipher.h"

namespace mjserver {

class PacketStream {
 public:
  enum class Result { kPacket, kNeedMore, kError };

  // Hands in received bytes, split anyhow. They are read in place: keep them
  // unchanged and call Next until it says kNeedMore (or kError) before the next
  // Feed. Returns bytes.size() (everything is taken).
  size_t Feed(std::span<const uint8_t> bytes);
  // Bytes of an incomplete packet are held.
  bool Partial() const { return !held_.empty(); }
  size_t PartialBytes() const { return held_.size(); }

  // The next whole packet. kError (bad marker, size, or check byte) is final:
  // the stream cannot be trusted any more. The payload view lives until the next
  // call of Next on any stream of this thread.
  Result Next(CMD_Command* command, std::span<const uint8_t>* payload, const char** why);

  bool HasKey() const { return cipher_.HasKey(); }
  // Appends the enciphered packet to out; false (nothing appended) before the
  // key is known or for a payload over MAX_PAYLOAD_SIZE.
  bool Encode(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload,
              std::vector<uint8_t>* out);

 private:
  Result Fail(const char* reason, const char** why);
  bool SizeOk(size_t size) const;

  CServerCipher cipher_;
  std::span<const uint8_t> input_;  // fed, not yet taken
  std::vector<uint8_t> held_;       // the incomplete packet so far
  bool taken_any_ = false;
  bool failed_ = false;
};

}  // namespace mjserver
