// The header readers the other asset tests rely on, against hand-made byte strings.
#include <gtest/gtest.h>

#include <string>

#include "AssetFiles.h"

namespace mj::assets_test {
namespace {

std::string Be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string Png(uint32_t w, uint32_t h, uint32_t ihdr_length = 13, const char* type = "IHDR") {
  std::string b("\x89PNG\r\n\x1a\n", 8);
  b += Be32(ihdr_length) + type + Be32(w) + Be32(h);
  b += std::string("\x08\x06\x00\x00\x00", 5) + Be32(0);  // depth, colour type, ..., CRC
  return b;
}

TEST(AssetsPngHeader, ReadsWidthAndHeightFromIhdr) {
  auto size = ReadPngSize(Png(960, 640));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 960u);
  EXPECT_EQ(size->height, 640u);
  // Sizes above 16 bits keep all four bytes.
  size = ReadPngSize(Png(70000, 3));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 70000u);
}

TEST(AssetsPngHeader, RefusesWhatIsNotAPngHeader) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut inside IHDR", Png(10, 10).substr(0, 22)},
      {"wrong signature", "GIF89a" + Png(10, 10).substr(6)},
      {"first chunk not IHDR", Png(10, 10, 13, "IDAT")},
      {"IHDR of the wrong length", Png(10, 10, 12)},
      {"zero width", Png(0, 10)},
      {"zero height", Png(10, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ReadPngSize(c.bytes)) << c.what;
  }
}

// One MPEG-2 layer III frame at 32 kbit/s and 22050 Hz: 72 * 32000 / 22050 = 104 bytes.
std::string Frame(bool mono = true, bool padding = false) {
  std::string f(104 + (padding ? 1 : 0), '\0');
  f[0] = char(0xFF);
  f[1] = char(0xF3);                                     // sync, MPEG-2, layer III, no CRC
  f[2] = char((4 << 4) | (0 << 2) | (padding ? 2 : 0));  // 32 kbit/s, 22050 Hz
  f[3] = char(mono ? 0xC0 : 0x00);
  return f;
}

TEST(AssetsMp3Frames, CountsFramesAndDuration) {
  auto info = ReadMp3(Frame() + Frame(true, true) + Frame());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->frames, 3);
  EXPECT_EQ(info->sample_rate, 22050);
  EXPECT_EQ(info->channels, 1);
  EXPECT_NEAR(info->seconds, 3 * 576.0 / 22050, 1e-9);
}

TEST(AssetsMp3Frames, SkipsId3TagsAtEitherEnd) {
  // ID3v2 header with a 20-byte body (sync-safe size), then frames, then a 128-byte ID3v1 tag.
  std::string v2 = std::string("ID3\x03\x00\x00\x00\x00\x00\x14", 10) + std::string(20, 'x');
  std::string v1 = "TAG" + std::string(125, ' ');
  auto info = ReadMp3(v2 + Frame() + Frame() + v1);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->frames, 2);
}

TEST(AssetsMp3Frames, RefusesBrokenStreams) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not audio", std::string(300, 'a')},
      {"junk between frames", Frame() + "junk" + Frame()},
      {"last frame cut short", Frame() + Frame().substr(0, 50)},
      {"channel count changes", Frame(true) + Frame(false)},
      {"layer I header",
       [] {
         auto f = Frame();
         f[1] = char(0xF7);
         return f;
       }()},
      {"free-format bitrate",
       [] {
         auto f = Frame();
         f[2] = 0;
         return f;
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ReadMp3(c.bytes)) << c.what;
  }
}

}  // namespace
}  // namespace mj::assets_test
