/*
 * Finds the string literals in C++ source text and matches those that name assets against file
 * paths. ExtractStringLiterals walks the text once from left to right, skipping comments and
 * character literals, so that a quote inside them does not start a string. NamesAsset picks out
 * the literals with a picture or sound ending. MatchesAnyAsset has AssetPattern turn such a
 * literal into a regular expression and tries it on each path. Nothing is kept between calls.
 */
#include "SourceScan.h"

#include <cctype>
#include <cstring>

namespace mj::assets_test {
namespace {

// Resolves one escape sequence starting after the backslash at s[i]; returns the next index.
size_t ReadEscape(std::string_view s, size_t i, std::string& out) {
  // The backslash was the last character of the source, so there is nothing to resolve.
  if (i >= s.size()) return i;
  const char c = s[i];
  switch (c) {
    case 'n':
      out += '\n';
      return i + 1;
    case 't':
      out += '\t';
      return i + 1;
    case 'r':
      out += '\r';
      return i + 1;
    case '0':
      out += '\0';
      return i + 1;
    case '\n':
      return i + 1;  // a line continuation
    default:
      out += c;
      return i + 1;  // \" \\ \' and the rest stand for themselves here
  }
}

bool IsIdentChar(char c) {
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // hold for bytes above 127.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

std::vector<Literal> ExtractStringLiterals(std::string_view s) {
  std::vector<Literal> out;
  int line = 1;
  bool joinable = false;  // only whitespace since the end of the last literal
  size_t i = 0;
  auto count_lines = [&](size_t from, size_t to) {
    // The second bound matters for an unterminated raw string, where the caller passes an end
    // beyond the text.
    for (size_t k = from; k < to && k < s.size(); ++k) line += s[k] == '\n';
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      const size_t end = s.find('\n', i);
      // Stops on the newline, not after it, so that the last branch of the loop counts the line.
      i = end == std::string_view::npos ? s.size() : end;
      joinable = false;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      const size_t stop = end == std::string_view::npos ? s.size() : end + 2;
      count_lines(i, stop);
      i = stop;
      joinable = false;
    } else if (c == '\'' &&
               !(i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1])) && i + 1 < s.size() &&
                 std::isxdigit(static_cast<unsigned char>(s[i + 1])))) {
      // A character literal (not a digit separator such as 1'000).
      ++i;
      while (i < s.size() && s[i] != '\'' && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
      ++i;
      joinable = false;
    } else if (c == '"' || (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' &&
                            (i == 0 || !IsIdentChar(s[i - 1])))) {
      // Kept apart because a literal that spans lines moves the counter on before it is stored.
      const int start_line = line;
      std::string text;
      if (c == 'R') {
        const size_t open = s.find('(', i + 2);
        if (open == std::string_view::npos) break;
        // A raw string ends only at ')' plus its own delimiter plus '"'. For R"x(a)x" the
        // delimiter is x and the closing text is )x", so quotes inside the string do not end it.
        std::string close(1, ')');
        close.append(s.substr(i + 2, open - i - 2));
        close.push_back('"');
        const size_t end = s.find(close, open + 1);
        // Without a closing mark the literal runs to the end of the source. The index then passes
        // the end, and the loop finishes.
        const size_t stop = end == std::string_view::npos ? s.size() : end;
        text = std::string(s.substr(open + 1, stop - open - 1));
        count_lines(i, stop + close.size());
        i = stop + close.size();
      } else {
        ++i;
        while (i < s.size() && s[i] != '"' && s[i] != '\n') {
          if (s[i] == '\\') {
            // ReadEscape drops a continued newline without a trace, so the line has to be counted
            // here first.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++line;
            i = ReadEscape(s, i + 1, text);
          } else {
            text += s[i++];
          }
        }
        ++i;
      }
      // Appends to the previous literal, which keeps the line of its first piece: "card_" "%d.png"
      // is stored once as card_%d.png.
      if (joinable && !out.empty()) {
        out.back().text += text;
      } else {
        out.push_back({text, start_line});
      }
      joinable = true;
    } else {
      if (c == '\n') ++line;
      if (!std::isspace(static_cast<unsigned char>(c))) joinable = false;
      ++i;
    }
  }
  return out;
}

bool NamesAsset(std::string_view literal) {
  for (std::string_view ext : {".png", ".jpg", ".mp3", ".ogg", ".wav"}) {
    // The literal must be longer than the ending, so ".png" alone names no asset.
    if (literal.size() > ext.size() && literal.substr(literal.size() - ext.size()) == ext)
      return true;
  }
  return false;
}

std::regex AssetPattern(std::string_view literal) {
  std::string re;
  for (size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    if (c == '%' && i + 1 < literal.size()) {
      if (literal[i + 1] == '%') {
        re += '%';
        ++i;
        continue;
      }
      // Flags, width, precision and length, then the conversion letter.
      size_t k = i + 1;
      while (k < literal.size() && std::strchr("-+ #0123456789.*hlLqjzt", literal[k])) ++k;
      if (k < literal.size()) {
        const char conv = literal[k];
        re += std::strchr("diu", conv)   ? "-?[0-9]+"
              : std::strchr("xXo", conv) ? "[0-9A-Fa-f]+"
                                         : ".+";
        // Lands on the conversion letter, and the loop's own increment steps past it. For "%02d"
        // the flag and width are skipped and the digits matched in any number, so 7.png fits
        // "%02d.png".
        i = k;
        continue;
      }
    }
    // Escapes characters that have a meaning in a regex: "a+b.png" becomes a\+b\.png.
    if (std::strchr("\\^$.|?*+()[]{}", c)) re += '\\';
    re += c;
  }
  return std::regex(re);
}

bool MatchesAnyAsset(std::string_view literal, const std::vector<std::string>& assets) {
  // Built once, before the loop, since compiling a regex costs far more than trying it on one
  // path.
  const std::regex pattern = AssetPattern(literal);
  for (const auto& a : assets) {
    if (std::regex_match(a, pattern)) return true;
  }
  return false;
}

}  // namespace mj::assets_test
