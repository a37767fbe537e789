#pragma once
// The server side of one connection's byte stream, without a socket: bytes in,
// deciphered client packets out; server packets in, enciphered bytes out.
// Nothing can be sent before the client's first packet has given the key.
#include <cstdint>
#include <span>
#include <vector>

#include "Classes/net/PacketCipher.h"

namespace mjserver {

class PacketStream {
 public:
  enum class Result { kPacket, kNeedMore, kError };

  PacketStream();

  // Receive: write into Writable(), then Commit what was written.
  std::span<uint8_t> Writable() { return reassembler_.WritableSpace(); }
  void Commit(size_t n) { reassembler_.Commit(n); }
  size_t Feed(std::span<const uint8_t> bytes) { return reassembler_.Feed(bytes); }
  // Bytes of an incomplete packet are held.
  bool Partial() const { return reassembler_.Size() > 0; }

  // The next whole packet. kError (bad marker, size, or check byte) is final:
  // the stream cannot be trusted any more. The payload view lives until the next call.
  Result Next(CMD_Command* command, std::span<const uint8_t>* payload, const char** why);

  bool HasKey() const { return cipher_.HasKey(); }
  // Appends the enciphered packet to out; false (nothing appended) before the
  // key is known or for a payload over MAX_PAYLOAD_SIZE.
  bool Encode(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload,
              std::vector<uint8_t>* out);

 private:
  CPacketReassembler reassembler_;
  CServerCipher cipher_;
  std::vector<uint8_t> packet_;
  bool failed_ = false;
};

}  // namespace mjserver
