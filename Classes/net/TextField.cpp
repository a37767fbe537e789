#include "Classes/net/TextField.h"

#include <cstring>
#include <vector>

#include "Classes/net/WireCodec.h"
#include "Classes/shell/Encoding.h"

size_t CopyTextField(char* dst, size_t dst_size, const void* field, size_t field_size) {
  if (dst == nullptr || dst_size == 0) return 0;
  size_t n = 0;
  if (field != nullptr) {
    const void* nul = std::memchr(field, 0, field_size);
    n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - static_cast<const char*>(field))
            : field_size;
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

size_t Gb2312Prefix(std::string_view text, size_t max_bytes) {
  size_t i = 0;
  const size_t limit = text.size() < max_bytes ? text.size() : max_bytes;
  while (i < limit) {
    const size_t step = static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

std::string CWireReader::Text(size_t field_size) {
  if (!Take(field_size)) return {};
  return TextFieldRaw(data_ + pos_ - field_size, field_size);
}

std::string CWireReader::TextUtf8(size_t field_size) {
  if (!Take(field_size)) return {};
  return TextFieldUtf8(data_ + pos_ - field_size, field_size);
}

void CWireWriter::Text(std::string_view gb2312, size_t field_size) {
  if (!Take(field_size) || field_size == 0) return;
  uint8_t* dst = data_ + pos_ - field_size;
  std::memset(dst, 0, field_size);
  // Stop at an embedded NUL, as a C text would.
  const std::string_view text = gb2312.substr(0, gb2312.find('\0'));
  const size_t n = Gb2312Prefix(text, field_size - 1);
  std::memcpy(dst, text.data(), n);
}
