/*
 * Extracts text from fixed-size record fields, stopping at the first NUL or the field's end,
 * whichever comes first. The UTF-8 variants collect the raw bytes first and convert them
 * afterwards.
 */
#include "Classes/net/TextField.h"

#include <cstring>
#include <vector>

#include "Classes/shell/Encoding.h"
#include "protocol/WireCodec.h"

size_t CopyTextField(char* dst, size_t dst_size, const void* field, size_t field_size) {
  if (dst == nullptr || dst_size == 0) return 0;
  size_t n = 0;
  if (field != nullptr) {
    const void* nul = std::memchr(field, 0, field_size);
    n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - static_cast<const char*>(field))
            : field_size;
    // Keeps one byte for the terminator: a 10-byte text in an 8-byte dst is cut to 7. The cut
    // counts bytes, so it can split a two-byte character.
    if (n > dst_size - 1) n = dst_size - 1;
    std::memcpy(dst, field, n);
  }
  dst[n] = '\0';
  return n;
}

std::string TextFieldRaw(const void* field, size_t field_size) {
  if (field == nullptr) return {};
  const void* nul = std::memchr(field, 0, field_size);
  const size_t n =
      nul ? static_cast<size_t>(static_cast<const char*>(nul) - static_cast<const char*>(field))
          : field_size;
  return std::string(static_cast<const char*>(field), n);
}

std::string TextFieldUtf8(const void* field, size_t field_size) {
  std::string raw = TextFieldRaw(field, field_size);
  // A NUL forced over the field's last byte may have cut the last character in half.
  raw.resize(Gb2312Prefix(raw, raw.size()));
  return a2u(raw.c_str());
}

std::string ReadTextUtf8(CWireReader& r, size_t field_size) {
  const std::string raw = r.Text(field_size);
  // A failed read gives an empty text; the caller can still see the failure in r.
  if (!r.ok()) return {};
  return a2u(raw.c_str());
}
