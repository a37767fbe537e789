#pragma once
// Typed extension blocks behind a fixed record: size (uint16), type (uint16), size bytes.
// Blocks follow each other with no gaps; both helpers live on the stack of the function that
// builds or reads one message and never own their buffer.
//
//   CSendPacketHelper blocks(buffer + sizeof(record), SEND_BLOCK_ROOM - sizeof(record));
//   blocks.AddPacket(nick, nick_len, DTP_NICKNAME);
//   socket->SendData(main, sub, buffer, sizeof(record) + blocks.GetDataSize());
//
//   CRecvPacketHelper blocks(payload + RECORD_SIZE, size - RECORD_SIZE);
//   tagDataDescribe d;
//   for (const void* p = blocks.GetData(d); d.type != 0; p = blocks.GetData(d)) { ... }

#include <cstdint>

// Block type codes in use.
constexpr uint16_t DTP_NULL = 0;  // no further block could be read
constexpr uint16_t DTP_NICKNAME = 3;
constexpr uint16_t DTP_SERVER_PASSWORD = 4;
constexpr uint16_t DTP_USER_TEXT_9 = 9;
constexpr uint16_t DTP_USER_TEXT_301 = 301;
constexpr uint16_t DTP_USER_BYTE_304 = 304;
constexpr uint16_t DTP_LOGON_305 = 305;
constexpr uint16_t DTP_SHOW_MODIFY_TIP = 307;
constexpr uint16_t DTP_CLIENT_SERIAL = 1003;

constexpr uint16_t DATA_DESCRIBE_SIZE = 4;

// Room for a fixed record and its blocks in one payload, as the senders size it: a sender
// gives CSendPacketHelper SEND_BLOCK_ROOM - sizeof(record) (8036 behind a 140-byte record).
constexpr uint16_t SEND_BLOCK_ROOM = 8176;

struct tagDataDescribe {
  uint16_t size = 0;  // data bytes behind the descriptor
  uint16_t type = 0;
};

class CSendPacketHelper {
 public:
  // buffer: the byte behind the fixed record; buffer_size: room left for blocks there.
  CSendPacketHelper(void* buffer, uint16_t buffer_size);
  virtual ~CSendPacketHelper() = default;

  // Appends one block; false (nothing written) when it would not fit.
  bool AddPacket(const void* data, uint16_t size, uint16_t type);
  uint16_t GetDataSize() const { return data_size_; }
  const uint8_t* GetDataBuffer() const { return buffer_; }

 private:
  uint16_t data_size_ = 0;
  uint16_t buffer_size_;
  uint8_t* buffer_;
};

class CRecvPacketHelper {
 public:
  // buffer: the byte behind the fixed record; data_size: bytes of blocks present there.
  CRecvPacketHelper(const void* buffer, uint16_t data_size);
  virtual ~CRecvPacketHelper() = default;

  // The next block: fills describe and returns its data (null when it has none). When no
  // complete block remains, describe is {0, 0} and the result null; nothing outside the
  // given bytes is ever read.
  const void* GetData(tagDataDescribe& describe);

 private:
  uint16_t data_pos_ = 0;
  uint16_t data_size_;
  const uint8_t* buffer_;
};
