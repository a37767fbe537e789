#pragma once
// Explicit little-endian readers and writers for wire records. Both keep a sticky ok flag:
// read or write a whole record, then check ok() once. A read past the end yields zeros, a
// write past the end writes nothing; every later call does nothing more.
//
//   CWireReader r(payload, size);
//   const uint32_t user_id = r.U32();            // offset 0
//   std::string nick = r.Text(32);               // offset 4, a 32-byte GB2312 field
//   if (!r.ok()) { log and ignore the record }

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

// Length of the longest prefix of at most max_bytes bytes that does not end inside a
// GB2312 double-byte character (lead and trail bytes are 0x80 and above).
size_t Gb2312Prefix(std::string_view text, size_t max_bytes);

class CWireReader {
 public:
  CWireReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}
  explicit CWireReader(std::span<const uint8_t> bytes) : CWireReader(bytes.data(), bytes.size()) {}

  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return ok_ ? size_ - pos_ : 0; }

  uint8_t U8() { return static_cast<uint8_t>(Read(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Read(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Read(4)); }
  uint64_t U64() { return Read(8); }
  int8_t I8() { return static_cast<int8_t>(U8()); }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int64_t I64() { return static_cast<int64_t>(U64()); }

  // Copies n raw bytes (zeros when they are not there).
  void Bytes(void* out, size_t n) {
    if (Take(n)) {
      std::memcpy(out, data_ + pos_ - n, n);
    } else if (n != 0) {
      std::memset(out, 0, n);
    }
  }
  void Skip(size_t n) { Take(n); }
  // A fixed-size text field: its bytes up to the first NUL, never past the field (the
  // client converts it from GB2312 with ReadTextUtf8 of Classes/net/TextField.h).
  std::string Text(size_t field_size);

 private:
  bool Take(size_t n) {
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return false;
    }
    pos_ += n;
    return true;
  }
  uint64_t Read(size_t n) {
    if (!Take(n)) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(data_[pos_ - n + i]) << (8 * i);
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class CWireWriter {
 public:
  CWireWriter(void* data, size_t size)
      : data_(static_cast<uint8_t*>(data)), size_(data ? size : 0) {}
  explicit CWireWriter(std::span<uint8_t> bytes) : CWireWriter(bytes.data(), bytes.size()) {}

  bool ok() const { return ok_; }
  size_t position() const { return pos_; }

  void U8(uint8_t v) { Write(v, 1); }
  void U16(uint16_t v) { Write(v, 2); }
  void U32(uint32_t v) { Write(v, 4); }
  void U64(uint64_t v) { Write(v, 8); }
  void I8(int8_t v) { U8(static_cast<uint8_t>(v)); }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
  void Bytes(const void* in, size_t n) {
    if (Take(n) && n != 0) std::memcpy(data_ + pos_ - n, in, n);
  }
  void Zeros(size_t n) {
    if (Take(n) && n != 0) std::memset(data_ + pos_ - n, 0, n);
  }
  // A fixed-size text field: the text, cut to leave room for a NUL (never inside a GB2312
  // double-byte character), NUL-padded to field_size.
  void Text(std::string_view gb2312, size_t field_size);

 private:
  bool Take(size_t n) {
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return false;
    }
    pos_ += n;
    return true;
  }
  void Write(uint64_t v, size_t n) {
    if (!Take(n)) return;
    for (size_t i = 0; i < n; ++i) data_[pos_ - n + i] = static_cast<uint8_t>(v >> (8 * i));
  }

  uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};
