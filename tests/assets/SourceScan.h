// Finds the picture and sound names a C++ source asks for, so that a test can hold every one of
// them against the files under assets/.
#pragma once

#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace mj::assets_test {

struct Literal {
  std::string text;  // the characters between the quotes, escapes resolved, adjacent ones joined
  int line = 0;      // 1-based line of the opening quote
};

// The string literals of a C or C++ source, outside comments and character literals; raw
// strings are read as they stand; "a" "b" is one literal "ab" as in the language.
std::vector<Literal> ExtractStringLiterals(std::string_view source);

// True for a literal that names an asset file: it ends in .png, .jpg, .mp3, .ogg or .wav.
bool NamesAsset(std::string_view literal);

// The literal as a pattern over asset paths: printf conversions (%d, %02d, %ld, %u, %s, ...)
// match any run of characters they can print, "%%" matches '%', everything else itself.
std::regex AssetPattern(std::string_view literal);

// Whether any of the asset paths (relative to assets/, '/' separators) matches the literal.
bool MatchesAnyAsset(std::string_view literal, const std::vector<std::string>& assets);

}  // namespace mj::assets_test
