#pragma once
// A growable ring of (type, size, data) records. Records always come out in the order they
// went in, also across wrapping and growth. Not thread-safe (main thread only).

#include <cstdint>

struct tagDataHead {
  uint16_t size = 0;  // data bytes behind the head
  uint16_t type = 0;
};

class CDataQueue {
 public:
  CDataQueue() = default;
  ~CDataQueue();
  CDataQueue(const CDataQueue&) = delete;
  CDataQueue& operator=(const CDataQueue&) = delete;

  // Appends one record (data may be null when size is 0); grows the ring when needed.
  // False, with the queue unchanged, when memory cannot be obtained.
  bool InsertData(uint16_t type, const void* data, uint16_t size);
  // Takes out the oldest record: head gets its size and type, out its data. A record larger
  // than out_size is dropped (head.size set to 0, out untouched) and still removed. False,
  // with head and out untouched, when the queue is empty.
  bool DistillData(tagDataHead& head, void* out, uint16_t out_size);
  // Drops every record; keeps the buffer.
  void RemoveData();

  uint32_t GetPacketCount() const { return packet_count_; }
  uint32_t GetDataSize() const { return data_size_; }
  uint32_t GetBufferSize() const { return buffer_size_; }

 private:
  // Brings the positions to one meaning: insert_pos == data_end only when nothing is
  // wrapped, and head_pos < data_end whenever records are held.
  void Normalize();

  uint32_t insert_pos_ = 0;
  uint32_t data_end_ = 0;
  uint32_t head_pos_ = 0;
  uint32_t data_size_ = 0;
  uint32_t packet_count_ = 0;
  uint32_t buffer_size_ = 0;
  uint8_t* buffer_ = nullptr;
};
