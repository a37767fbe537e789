/*
 * Converts text between UTF-8 and GB2312 through iconv, giving either the whole text or nothing,
 * so that checking for GB2312 is simply a trial conversion.
 */
#include "server/wire/Gb2312.h"

#include <iconv.h>

#include <vector>

namespace mjserver {
namespace {

// Opening a converter loads tables; keep one per direction and thread.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  std::optional<std::string> Run(std::string_view in) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    // Room for the worst growth: a two-byte GB2312 character takes at most three bytes in UTF-8,
    // so 4 bytes in need 6 and get 16.
    std::vector<char> out(in.size() * 2 + 8);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    // An invalid or cut-off character makes iconv return -1 and drops the whole result; empty
    // input skips the loop and gives an empty string.
    while (src_left > 0)
      if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) return std::nullopt;
    if (iconv(cd_, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return std::nullopt;
    return std::string(out.data(), out.size() - dst_left);
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::optional<std::string> Utf8ToGb2312(std::string_view utf8) {
  thread_local Converter c("GB2312", "UTF-8");
  return c.Run(utf8);
}

std::optional<std::string> Gb2312ToUtf8(std::string_view gb) {
  thread_local Converter c("UTF-8", "GB2312");
  return c.Run(gb);
}

bool IsGb2312(std::string_view gb) {
  // A zero byte converts without error, so it has to be refused separately.
  if (gb.find('\0') != std::string_view::npos) return false;
  return Gb2312ToUtf8(gb).has_value();
}

std::string Gb(std::string_view utf8) {
  auto gb = Utf8ToGb2312(utf8);
  return gb ? *gb : std::string("?");
}

}  // namespace mjserver
