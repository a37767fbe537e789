#pragma once
// Little-endian bytes at fixed offsets, for tests that build or read records by hand (apart
// from either side's codecs, so a wrong offset there shows). Writers grow the buffer when
// the field lies past its end; readers throw std::out_of_range past the end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mjtest {

using Bytes = std::vector<std::uint8_t>;

inline void PutLe(Bytes& b, std::size_t at, std::uint64_t v, std::size_t n) {
  if (b.size() < at + n) b.resize(at + n);
  for (std::size_t i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  PutLe(b, at, v, 2);
}
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  PutLe(b, at, v, 4);
}
inline void Put64(Bytes& b, std::size_t at, std::uint64_t v) {
  PutLe(b, at, v, 8);
}

inline std::uint64_t GetLe(const Bytes& b, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b.at(at + i)) << (8 * i);
  return v;
}
inline std::uint16_t Get16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(GetLe(b, at, 2));
}
inline std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(GetLe(b, at, 4));
}

// The text's bytes at `at`, as they are (no NUL added).
inline void PutText(Bytes& b, std::size_t at, std::string_view s) {
  if (b.size() < at + s.size()) b.resize(at + s.size());
  if (!s.empty()) std::memcpy(b.data() + at, s.data(), s.size());
}
// A fixed field of `width` bytes: the text's first width bytes, NUL-padded (a text as long
// as the field has no NUL).
inline void PutText(Bytes& b, std::size_t at, std::string_view s, std::size_t width) {
  if (b.size() < at + width) b.resize(at + width);
  for (std::size_t i = 0; i < width; ++i)
    b[at + i] = i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0;
}

// One extension block behind a record: size, type (uint16 each), then the data.
inline void AppendBlock(Bytes& b, std::uint16_t type, std::string_view data) {
  const std::size_t at = b.size();
  Put16(b, at, static_cast<std::uint16_t>(data.size()));
  Put16(b, at + 2, type);
  b.insert(b.end(), data.begin(), data.end());
}
inline void AppendBlock(Bytes& b, std::uint16_t type, const Bytes& data) {
  const std::size_t at = b.size();
  Put16(b, at, static_cast<std::uint16_t>(data.size()));
  Put16(b, at + 2, type);
  b.insert(b.end(), data.begin(), data.end());
}

}  // namespace mjtest
