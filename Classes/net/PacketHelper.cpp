/*
 * Writes and reads a run of blocks, each a 4-byte little-endian size and type followed by its
 * data, in a buffer the caller owns. Both sides keep a running position that moves only after a
 * block has passed its bounds check.
 */
#include "Classes/net/PacketHelper.h"

#include <cstring>

CSendPacketHelper::CSendPacketHelper(void* buffer, uint16_t buffer_size)
    : buffer_size_(buffer_size), buffer_(static_cast<uint8_t*>(buffer)) {}

bool CSendPacketHelper::AddPacket(const void* data, uint16_t size, uint16_t type) {
  // Summed in 32 bits, since two 16-bit sizes plus the descriptor could wrap and pass the check.
  const uint32_t need = uint32_t{data_size_} + size + DATA_DESCRIBE_SIZE;
  if (need > buffer_size_ || buffer_ == nullptr) return false;
  if (size != 0 && data == nullptr) return false;
  uint8_t* p = buffer_ + data_size_;
  p[0] = static_cast<uint8_t>(size);
  p[1] = static_cast<uint8_t>(size >> 8);
  p[2] = static_cast<uint8_t>(type);
  p[3] = static_cast<uint8_t>(type >> 8);
  if (size != 0) std::memcpy(p + DATA_DESCRIBE_SIZE, data, size);
  data_size_ = static_cast<uint16_t>(need);
  return true;
}

CRecvPacketHelper::CRecvPacketHelper(const void* buffer, uint16_t data_size)
    : data_size_(buffer ? data_size : 0), buffer_(static_cast<const uint8_t*>(buffer)) {}

const void* CRecvPacketHelper::GetData(tagDataDescribe& describe) {
  describe = tagDataDescribe{};
  if (data_pos_ >= data_size_ || data_size_ - data_pos_ < DATA_DESCRIBE_SIZE) return nullptr;
  const uint8_t* p = buffer_ + data_pos_;
  const uint16_t size = static_cast<uint16_t>(p[0] | (p[1] << 8));
  const uint16_t type = static_cast<uint16_t>(p[2] | (p[3] << 8));
  if (uint32_t{data_pos_} + DATA_DESCRIBE_SIZE + size > data_size_) return nullptr;
  describe.size = size;
  describe.type = type;
  data_pos_ = static_cast<uint16_t>(data_pos_ + DATA_DESCRIBE_SIZE + size);
  // An empty block also returns null, so callers must tell the end by describe.type and not by the
  // pointer.
  return size != 0 ? p + DATA_DESCRIBE_SIZE : nullptr;
}
