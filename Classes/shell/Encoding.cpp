/*
 * Converts text between GB2312, UTF-8 and UTF-32. The GB2312 directions share convert_text, which
 * sizes a buffer and passes it to code_convert, the wrapper around iconv. The UTF-32 direction
 * encodes the bits by hand. A failed GB2312 conversion comes back as an empty string, so callers
 * cannot tell it from an empty text.
 */
#include "Classes/shell/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

int code_convert(const char* from, const char* to, const char* in, std::size_t in_len, char* out,
                 std::size_t out_len) {
  // Zeroing comes before the argument checks, so out is cleared even when a null encoding name is
  // refused; the zeros also end any result shorter than out.
  if (out != nullptr && out_len > 0) std::memset(out, 0, out_len);
  if (from == nullptr || to == nullptr || out == nullptr || (in == nullptr && in_len > 0)) return -1;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
  // iconv takes a non-const input pointer on glibc but never writes through it.
  char* src = const_cast<char*>(in);
  std::size_t src_left = in_len;
  char* dst = out;
  std::size_t dst_left = out_len;
  int rc = 0;
  // iconv advances all four cursors, so the flush below continues where the text ended. On
  // failure, out may keep the part already converted.
  if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) rc = -1;
  // Flush any shift state; stateless here, but cheap and correct for other encodings.
  else if (iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1)) rc = -1;
  iconv_close(cd);
  return rc;
}

namespace {

std::string convert_text(const char* from, const char* to, const char* text) {
  if (text == nullptr) return {};
  const std::size_t len = std::strlen(text);
  // GB2312 <-> UTF-8 never more than doubles a text; +1 keeps the result NUL-terminated.
  std::vector<char> buf(2 * (len + 1));
  if (code_convert(from, to, text, len, buf.data(), buf.size()) != 0) return {};
  return std::string(buf.data(), strnlen(buf.data(), buf.size()));
}

}  // namespace

std::string a2u(const char* text) { return convert_text("gb2312", "utf-8", text); }

std::string u2a(const char* text) { return convert_text("utf-8", "gb2312", text); }

void WStrToUTF8(std::string& out, std::wstring_view wide) {
  out.clear();
  out.reserve(wide.size());
  for (wchar_t wc : wide) {
    // The unsigned cast turns a negative wchar_t into a huge value, which falls through to the '?'
    // branch.
    const auto c = static_cast<std::uint32_t>(wc);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // For example 0x4E2D gives 0xE4, 0xB8, 0xAD: the top 4 bits, then two groups of 6.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back('?');
    }
  }
}

std::string WStrToUTF8(std::wstring_view wide) {
  std::string out;
  WStrToUTF8(out, wide);
  return out;
}
