#include "server/net/PacketStream.h"

namespace mjserver {

PacketStream::PacketStream()
    : reassembler_(2 * SERVER_DECRYPT_BUFFER_SIZE, MAX_FIRST_PACKET_SIZE, MAX_PACKET_SIZE),
      packet_(SERVER_DECRYPT_BUFFER_SIZE) {}

PacketStream::Result PacketStream::Next(CMD_Command* command, std::span<const uint8_t>* payload,
                                        const char** why) {
  if (failed_) {
    *why = "stream failed earlier";
    return Result::kError;
  }
  size_t size = 0;
  switch (reassembler_.Next(packet_, &size)) {
    case CPacketReassembler::Status::kNeedMore:
      return Result::kNeedMore;
    case CPacketReassembler::Status::kBadMarker:
      failed_ = true;
      *why = "bad marker";
      return Result::kError;
    case CPacketReassembler::Status::kBadSize:
      failed_ = true;
      *why = "bad packet size";
      return Result::kError;
    case CPacketReassembler::Status::kPacket:
      break;
  }
  size_t plain = 0;
  const auto r = cipher_.Decipher(packet_, size, /*verify_check=*/true, &plain);
  if (r != CServerCipher::Result::kOk) {
    failed_ = true;
    *why = r == CServerCipher::Result::kBadCheck ? "bad check byte" : "malformed packet";
    return Result::kError;
  }
  const tagPacketView view = ViewPacket(std::span<const uint8_t>(packet_.data(), plain));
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
