#include "server/wire/Gb2312.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace mjserver {
namespace {

std::optional<std::string> Convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::vector<char> out(in.size() * 2 + 8);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  bool ok = true;
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) {
      ok = false;
      break;
    }
  }
  if (ok && iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) ok = false;
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return std::string(out.data(), out.size() - dst_left);
}

}  // namespace

std::optional<std::string> Utf8ToGb2312(std::string_view utf8) {
  return Convert("GB2312", "UTF-8", utf8);
}

std::optional<std::string> Gb2312ToUtf8(std::string_view gb) {
  return Convert("UTF-8", "GB2312", gb);
}

bool IsGb2312(std::string_view gb) {
  if (gb.find('\0') != std::string_view::npos) return false;
  return Gb2312ToUtf8(gb).has_value();
}

std::string Gb(std::string_view utf8) {
  auto gb = Utf8ToGb2312(utf8);
  return gb ? *gb : std::string("?");
}

}  // namespace mjserver
