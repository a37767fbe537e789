// assets/ holds exactly the pictures and sounds the screens ask for, and nothing else, so a
// misspelt file (one a screen cannot find) shows up on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "AssetFiles.h"
#include "Manifest.h"

namespace mj::assets_test {
namespace {

// Merges both lists into one set. A name listed twice collapses into one entry, so a missing file
// is reported once, and the set gives the quick lookup that the reverse check needs.
std::set<std::string> Manifest() {
  std::set<std::string> all;
  for (const auto& n : PictureNames()) all.insert(n);
  for (const auto& n : SoundNames()) all.insert(n);
  return all;
}

TEST(AssetsManifest, EveryNamedPictureAndSoundExists) {
  // Stops here when the folder is empty or not found by the listing; otherwise every single name
  // would be reported as missing.
  const auto files = ListFiles(AssetDir());
  ASSERT_FALSE(files.empty()) << "no files under " << AssetDir();
  const std::set<std::string> present(files.begin(), files.end());
  for (const auto& name : Manifest()) {
    EXPECT_TRUE(present.count(name)) << "missing asset: " << name;
  }
}

// The reverse direction: each file found must be in the manifest, so a leftover or misspelt file
// fails by name.
TEST(AssetsManifest, HoldsNoFileThatNoScreenNames) {
  const auto manifest = Manifest();
  for (const auto& file : ListFiles(AssetDir())) {
    EXPECT_TRUE(manifest.count(file)) << "asset no screen names: " << file;
  }
}

TEST(AssetsManifest, EveryPictureIsAPngAndEverySoundAnMp3) {
  for (const auto& name : PictureNames()) {
    // Only the header is judged: signature, a first IHDR chunk of length 13, and sizes above zero.
    // A picture in another format renamed to .png fails here.
    EXPECT_TRUE(ReadPngSize(ReadFile(AssetDir() / name))) << name << " is not a readable PNG";
  }
  // ReadMp3 walks the whole stream, so junk between frames or a last frame cut short fails, while
  // ID3 tags at either end are accepted.
  for (const auto& name : SoundNames()) {
    EXPECT_TRUE(ReadMp3(ReadFile(AssetDir() / name))) << name << " is not a clean MP3 stream";
  }
}

TEST(AssetsManifest, NoFontFileIsShipped) {
  // The font "simhei" is resolved from the system at run time.
  for (const auto& file : ListFiles(AssetDir())) {
    for (const char* ext : {".ttf", ".ttc", ".otf"}) {
      // Each extension has four characters, so the size test asks for at least one character in
      // front of it.
      EXPECT_FALSE(file.size() > 4 && file.ends_with(ext)) << file;
    }
  }
}

TEST(AssetsManifest, TheWholeSetStaysSmall) {
  uintmax_t total = 0;
  for (const auto& file : ListFiles(AssetDir()))
    total += std::filesystem::file_size(AssetDir() / file);
  // The limit is 6 MiB, 6291456 bytes, and the total must stay below it.
  EXPECT_LT(total, 6u * 1024 * 1024);
}

TEST(AssetsButtons, PressedPictureHasTheSameSizeAndLooksDifferent) {
  for (const auto& [normal, pressed] : ButtonPairs()) {
    const auto a = ReadFile(AssetDir() / normal), b = ReadFile(AssetDir() / pressed);
    const auto sa = ReadPngSize(a), sb = ReadPngSize(b);
    // An assertion, not an expectation, because the lines below dereference both sizes.
    ASSERT_TRUE(sa && sb) << normal << " / " << pressed;
    EXPECT_EQ(sa->width, sb->width) << normal << " / " << pressed;
    EXPECT_EQ(sa->height, sb->height) << normal << " / " << pressed;
    // Compares the bytes of the two files, which catches a normal picture copied under the pressed
    // name.
    EXPECT_NE(a, b) << pressed << " is the same picture as " << normal;
  }
}

}  // namespace
}  // namespace mj::assets_test
