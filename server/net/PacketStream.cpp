/*
 * Turns received bytes into deciphered packets and outgoing packets into enciphered bytes. Feed
 * only notes where the bytes are; Next then takes one packet per call, straight from the input
 * when it is whole, otherwise by way of held_, which carries the cut packet over to the next Feed.
 * Both ways meet at the cipher, whose state Encode shares, so replies need a client packet first.
 * Any error goes through Fail and ends the stream for good.
 */
#include "server/net/PacketStream.h"

#include <algorithm>
#include <cstring>

namespace mjserver {

namespace {
// Low byte first: 0x2C 0x01 is 0x012C, 300 bytes, header included.
size_t PacketSize(const uint8_t* header) {
  return header[2] | (static_cast<size_t>(header[3]) << 8);
}
}  // namespace

size_t PacketStream::Feed(std::span<const uint8_t> bytes) {
  input_ = bytes;
  return bytes.size();
}

PacketStream::Result PacketStream::Fail(const char* reason, const char** why) {
  failed_ = true;
  input_ = {};
  // The swap frees the memory, which clear() would keep.
  std::vector<uint8_t>().swap(held_);
  *why = reason;
  return Result::kError;
}

// Until one packet has been taken, the limit for a first packet applies.
bool PacketStream::SizeOk(size_t size) const {
  return size >= PACKET_MIN_SIZE && size <= (taken_any_ ? MAX_PACKET_SIZE : MAX_FIRST_PACKET_SIZE);
}

PacketStream::Result PacketStream::Next(CMD_Command* command, std::span<const uint8_t>* payload,
                                        const char** why) {
  if (failed_) {
    *why = "stream failed earlier";
    return Result::kError;
  }
  // One buffer per thread: the cipher works in place and rebuilds pad bytes
  // past the packet's end.
  thread_local std::vector<uint8_t> packet(SERVER_DECRYPT_BUFFER_SIZE);
  size_t size = 0;
  if (!held_.empty()) {
    // Byte by byte, as the size is unknown until the header is whole.
    while (held_.size() < PACKET_HEADER_SIZE && !input_.empty()) {
      held_.push_back(input_[0]);
      input_ = input_.subspan(1);
    }
    if (held_.size() < PACKET_HEADER_SIZE) return Result::kNeedMore;
    size = PacketSize(held_.data());
    if (!SizeOk(size)) return Fail("bad packet size", why);
    // Stops at this packet's end: with size 300, 100 held and 250 fed, it takes 200 and leaves 50
    // for the next call.
    const size_t take = std::min(size - held_.size(), input_.size());
    held_.reserve(size);
    held_.insert(held_.end(), input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(take));
    input_ = input_.subspan(take);
    if (held_.size() < size) return Result::kNeedMore;
    std::memcpy(packet.data(), held_.data(), size);
    std::vector<uint8_t>().swap(held_);  // given back between packets
  } else {
    if (input_.empty()) return Result::kNeedMore;
    if (input_[0] != PACKET_MARKER) return Fail("bad marker", why);
    if (input_.size() >= PACKET_HEADER_SIZE) {
      size = PacketSize(input_.data());
      if (!SizeOk(size)) return Fail("bad packet size", why);
    }
    // With a cut header size is still 0, hence the max.
    if (input_.size() < PACKET_HEADER_SIZE || input_.size() < size) {
      held_.reserve(std::max(size, PACKET_HEADER_SIZE));
      held_.assign(input_.begin(), input_.end());
      input_ = {};
      return Result::kNeedMore;
    }
    std::memcpy(packet.data(), input_.data(), size);
    input_ = input_.subspan(size);
  }
  taken_any_ = true;
  size_t plain = 0;
  const auto r = cipher_.Decipher(packet, size, /*verify_check=*/true, &plain);
  if (r != CServerCipher::Result::kOk)
    return Fail(r == CServerCipher::Result::kBadCheck ? "bad check byte" : "malformed packet", why);
  const tagPacketView view = ViewPacket(std::span<const uint8_t>(packet.data(), plain));
  *command = view.command;
  *payload = view.payload;
  return Result::kPacket;
}

bool PacketStream::Encode(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload,
                          std::vector<uint8_t>* out) {
  if (!cipher_.HasKey() || payload.size() > MAX_PAYLOAD_SIZE) return false;
  // Enciphered in a scratch buffer, so the output grows by the packet's size only.
  thread_local std::vector<uint8_t> scratch(ENCRYPT_BUFFER_SIZE);
  const size_t n = cipher_.EncodePacket(main_cmd, sub_cmd, payload, scratch);
  if (n == 0) return false;
  out->insert(out->end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n));
  return true;
}
}  // namespace mjserver
