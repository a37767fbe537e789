#pragma once
// GB2312 is the wire encoding of every server text; our own texts are written
// in UTF-8 in the sources and converted when sent.
#include <optional>
#include <string>
#include <string_view>

namespace mjserver {

// Nothing when the text cannot be represented (or is not valid UTF-8).
std::optional<std::string> Utf8ToGb2312(std::string_view utf8);
// Nothing when the bytes are not valid GB2312.
std::optional<std::string> Gb2312ToUtf8(std::string_view gb);
bool IsGb2312(std::string_view gb);
// A text of our own in GB2312; a text that cannot be converted becomes "?".
std::string Gb(std::string_view utf8);

}  // namespace mjserver
