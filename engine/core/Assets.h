#pragma once
// Where pictures, sounds and font files are found. Names are relative to the asset
// directory: $MJ_ASSET_DIR if set, else ../share/mahjong beside the program (an
// install), else the repository's assets/ folder, else the install prefix's; a
// setter (and the app's --asset-dir flag) overrides them all.
#include <string>
#include <string_view>

namespace eng {

class Assets {
 public:
  static void SetDirectory(std::string dir);
  static const std::string& Directory();
  // The file's path, or "" when it does not exist. Absolute names are kept as they
  // are; names that climb out of the directory ("..") are refused.
  static std::string Resolve(std::string_view name);
};

}  // namespace eng
