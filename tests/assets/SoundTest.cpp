// Every sound is a small mono MP3 of a plausible length.
#include <gtest/gtest.h>

#include "AssetFiles.h"
#include "Manifest.h"

namespace mj::assets_test {
namespace {

TEST(AssetsSounds, VoicesAreShortMonoPhrases) {
  for (const auto& name : SoundNames()) {
    if (name == "background.mp3") continue;
    const auto bytes = ReadFile(AssetDir() / name);
    const auto info = ReadMp3(bytes);
    ASSERT_TRUE(info) << name;
    EXPECT_EQ(info->channels, 1) << name;
    // One or two syllables, trimmed: long enough to be heard, short enough for a busy table.
    EXPECT_GE(info->seconds, 0.3) << name;
    EXPECT_LE(info->seconds, 2.0) << name;
    EXPECT_LE(bytes.size(), 16u * 1024) << name;
  }
}

TEST(AssetsSounds, BackgroundMusicIsALoopOfSomeLength) {
  const auto bytes = ReadFile(AssetDir() / "background.mp3");
  const auto info = ReadMp3(bytes);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->channels, 1);
  EXPECT_GE(info->seconds, 10.0);
  EXPECT_LE(info->seconds, 60.0);
  EXPECT_LE(bytes.size(), 256u * 1024);
}

TEST(AssetsSounds, MaleAndFemaleVoicesDiffer) {
  for (int n = 10; n <= 47; ++n) {
    const auto boy = ReadFile(AssetDir() / ("boy/" + std::to_string(n) + ".mp3"));
    const auto girl = ReadFile(AssetDir() / ("girl/" + std::to_string(n) + ".mp3"));
    EXPECT_NE(boy, girl) << n;
  }
}

}  // namespace
}  // namespace mj::assets_test
