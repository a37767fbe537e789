/*
 * Fixed-size GB2312 text fields: reading stops at the first NUL, writing cuts the text at a whole
 * character and leaves at least one NUL after it.
 */
#include "protocol/WireCodec.h"

size_t Gb2312Prefix(std::string_view text, size_t max_bytes) {
  size_t i = 0;
  const size_t limit = text.size() < max_bytes ? text.size() : max_bytes;
  while (i < limit) {
    const size_t step = static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    // Also drops a lone lead byte that ends the text itself.
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

std::string CWireReader::Text(size_t field_size) {
  if (!Take(field_size)) return {};
  const char* field = reinterpret_cast<const char*>(data_ + pos_ - field_size);
  const void* nul = std::memchr(field, 0, field_size);
  const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : field_size;
  return std::string(field, n);
}

void CWireWriter::Text(std::string_view gb2312, size_t field_size) {
  // A zero size must stop here: field_size - 1 below would wrap around.
  if (!Take(field_size) || field_size == 0) return;
  uint8_t* dst = data_ + pos_ - field_size;
  std::memset(dst, 0, field_size);
  // Stop at an embedded NUL, as a C text would.
  const std::string_view text = gb2312.substr(0, gb2312.find('\0'));
  // Two double-byte characters in a 4-byte field: the limit is 3, so n is 2 and two NULs follow.
  const size_t n = Gb2312Prefix(text, field_size - 1);
  std::memcpy(dst, text.data(), n);
}
