#include "Classes/net/DataQueue.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr uint32_t kHeadSize = sizeof(tagDataHead);
static_assert(kHeadSize == 4);
}  // namespace

CDataQueue::~CDataQueue() { delete[] buffer_; }

void CDataQueue::Normalize() {
  if (data_size_ == 0) {
    // Empty: start again at the front, so no stale stretch can be read first.
    insert_pos_ = data_end_ = head_pos_ = 0;
    return;
  }
  if (head_pos_ == data_end_) {
    // The first stretch is used up: what is held lies in the wrapped one. Without this a
    // ring whose wrapped stretch has reached head_pos looks unwrapped and the next record
    // would be written (and read) ahead of the older ones.
    head_pos_ = 0;
    data_end_ = insert_pos_;
  }
}

bool CDataQueue::InsertData(uint16_t type, const void* data, uint16_t size) {
  if (size != 0 && data == nullptr) return false;
  Normalize();
  const uint32_t need = uint32_t{size} + kHeadSize;
  bool fits = false;
  if (data_size_ + need <= buffer_size_) {
    if (insert_pos_ == data_end_) {
      if (insert_pos_ + need <= buffer_size_) {
        fits = true;
      } else if (head_pos_ >= need) {
        insert_pos_ = 0;  // wrap; data_end keeps marking where the first stretch ends
        fits = true;
      }
    } else if (insert_pos_ + need <= head_pos_) {
      fits = true;
    }
  }
  if (!fits) {
    const uint32_t grow = std::max<uint32_t>(uint32_t{size} * 10 + 40, buffer_size_ / 2);
    const uint32_t new_size = buffer_size_ + grow;
    uint8_t* fresh = new (std::nothrow) uint8_t[new_size];
    if (fresh == nullptr) return false;
    uint32_t copied = 0;
    if (data_size_ != 0) {
      const uint32_t first = data_end_ - head_pos_;
      std::memcpy(fresh, buffer_ + head_pos_, first);
      copied = first;
      if (data_size_ > first) {
        std::memcpy(fresh + first, buffer_, insert_pos_);
        copied += insert_pos_;
      }
    }
    delete[] buffer_;
    buffer_ = fresh;
    buffer_size_ = new_size;
    head_pos_ = 0;
    insert_pos_ = data_end_ = copied;
  }
  uint8_t* p = buffer_ + insert_pos_;
  p[0] = static_cast<uint8_t>(size);
  p[1] = static_cast<uint8_t>(size >> 8);
  p[2] = static_cast<uint8_t>(type);
  p[3] = static_cast<uint8_t>(type >> 8);
  if (size != 0) std::memcpy(p + kHeadSize, data, size);
  packet_count_ += 1;
  data_size_ += need;
  insert_pos_ += need;
  data_end_ = std::max(data_end_, insert_pos_);
  return true;
}

bool CDataQueue::DistillData(tagDataHead& head, void* out, uint16_t out_size) {
  if (data_size_ == 0 || packet_count_ == 0) return false;
  Normalize();
  const uint8_t* p = buffer_ + head_pos_;
  const uint16_t size = static_cast<uint16_t>(p[0] | (p[1] << 8));
  head.size = size;
  head.type = static_cast<uint16_t>(p[2] | (p[3] << 8));
  if (size != 0) {
    if (out == nullptr || out_size < size) {
      head.size = 0;
    } else {
      std::memcpy(out, p + kHeadSize, size);
    }
  }
  packet_count_ -= 1;
  data_size_ -= uint32_t{size} + kHeadSize;
  head_pos_ += uint32_t{size} + kHeadSize;
  Normalize();
  return true;
}

void CDataQueue::RemoveData() {
  insert_pos_ = data_end_ = head_pos_ = 0;
  data_size_ = 0;
  packet_count_ = 0;
}
