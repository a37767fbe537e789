#pragma once
// Little-endian readers and writers at explicit offsets, for fixed-offset wire records
// (the server's records use them; CWireReader/CWireWriter in WireCodec.h read in sequence).
//
// ByteReader never reads past its span: a read beyond the end yields zeros and
// clears ok(), which stays false (check once after reading the whole record).
// ByteWriter writes at explicit offsets into a zero-filled record of fixed size,
// so every field lands where the record's table puts it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  size_t size() const { return data_.size(); }
  bool ok() const { return ok_; }

  uint8_t U8(size_t at) { return static_cast<uint8_t>(Get(at, 1)); }
  uint16_t U16(size_t at) { return static_cast<uint16_t>(Get(at, 2)); }
  uint32_t U32(size_t at) { return static_cast<uint32_t>(Get(at, 4)); }
  int32_t I32(size_t at) { return static_cast<int32_t>(U32(at)); }

  // The text of a fixed field of `width` bytes: up to the first NUL, or the
  // whole field when it holds none. Never reads outside the field.
  std::string Text(size_t at, size_t width) {
    if (!Has(at, width)) return {};
    const auto* p = reinterpret_cast<const char*>(data_.data() + at);
    return std::string(p, strnlen(p, width));
  }
  // True when the field holds a NUL (a properly terminated text).
  bool Terminated(size_t at, size_t width) {
    if (!Has(at, width)) return false;
    return std::memchr(data_.data() + at, 0, width) != nullptr;
  }
  std::span<const uint8_t> Bytes(size_t at, size_t n) {
    if (!Has(at, n)) return {};
    return data_.subspan(at, n);
  }

 private:
  bool Has(size_t at, size_t n) {
    if (at > data_.size() || n > data_.size() - at) {
      ok_ = false;
      return false;
    }
    return true;
  }
  uint64_t Get(size_t at, size_t n) {
    if (!Has(at, n)) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(data_[at + i]) << (8 * i);
    return v;
  }

  std::span<const uint8_t> data_;
  bool ok_ = true;
};

class ByteWriter {
 public:
  explicit ByteWriter(size_t size) : buf_(size, 0) {}

  ByteWriter& U8(size_t at, uint8_t v) { return Put(at, v, 1); }
  ByteWriter& U16(size_t at, uint16_t v) { return Put(at, v, 2); }
  ByteWriter& U32(size_t at, uint32_t v) { return Put(at, v, 4); }
  ByteWriter& I32(size_t at, int32_t v) { return Put(at, static_cast<uint32_t>(v), 4); }
  // Copies at most width-1 bytes and keeps the field NUL-terminated.
  ByteWriter& Text(size_t at, size_t width, std::string_view text) {
    if (width == 0 || at > buf_.size() || width > buf_.size() - at) return *this;
    const size_t n = std::min(text.size(), width - 1);
    std::memcpy(buf_.data() + at, text.data(), n);
    std::memset(buf_.data() + at + n, 0, width - n);
    return *this;
  }
  ByteWriter& Bytes(size_t at, std::span<const uint8_t> bytes) {
    if (at > buf_.size() || bytes.size() > buf_.size() - at) return *this;
    std::memcpy(buf_.data() + at, bytes.data(), bytes.size());
    return *this;
  }
  // Appends one extension block (size, type, data) behind the fixed record.
  ByteWriter& Block(uint16_t type, std::span<const uint8_t> data) {
    const size_t at = buf_.size();
    buf_.resize(at + 4 + data.size());
    Put(at, static_cast<uint16_t>(data.size()), 2);
    Put(at + 2, type, 2);
    if (!data.empty()) std::memcpy(buf_.data() + at + 4, data.data(), data.size());
    return *this;
  }
  // A text block of exactly `width` bytes, NUL-padded (the last byte is always 0).
  ByteWriter& TextBlock(uint16_t type, size_t width, std::string_view text) {
    std::vector<uint8_t> field(width, 0);
    const size_t n = std::min(text.size(), width ? width - 1 : 0);
    std::memcpy(field.data(), text.data(), n);
    return Block(type, field);
  }

  const std::vector<uint8_t>& data() const { return buf_; }
  std::vector<uint8_t> Take() { return std::move(buf_); }

 private:
  ByteWriter& Put(size_t at, uint64_t v, size_t n) {
    if (at > buf_.size() || n > buf_.size() - at) return *this;
    for (size_t i = 0; i < n; ++i) buf_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }

  std::vector<uint8_t> buf_;
};

// Walks the extension blocks behind a fixed record; stops at the first block
// that does not fit the bytes that remain.
class BlockReader {
 public:
  explicit BlockReader(std::span<const uint8_t> blocks) : data_(blocks) {}
  // False when no further block can be read.
  bool Next(uint16_t* type, std::span<const uint8_t>* data) {
    if (data_.size() - pos_ < 4) return false;
    const uint16_t size = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    const uint16_t t = static_cast<uint16_t>(data_[pos_ + 2] | (data_[pos_ + 3] << 8));
    if (size > data_.size() - pos_ - 4) return false;
    *type = t;
    *data = data_.subspan(pos_ + 4, size);
    pos_ += 4 + size;
    return true;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};
