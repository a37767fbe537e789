/*
 * Reads just enough of PNG and MP3 data to check asset files, and finds those files on disk.
 * ReadMp3 steps from frame to frame using the length that ParseFrameHeader computes from each
 * header, so one bad header fails the whole stream. The parsers work on bytes already in memory
 * and answer nullopt for malformed data.
 */
#include "AssetFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mj::assets_test {
namespace {

// The caller makes sure that at + 4 bytes exist. Each byte goes through uint8_t first, as a
// negative char would spread its sign over the higher bits.
uint32_t BigEndian32(std::string_view b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

struct FrameHeader {
  int length = 0;
  int samples = 0;
  int sample_rate = 0;
  int channels = 0;
};

std::optional<FrameHeader> ParseFrameHeader(std::string_view b, size_t at) {
  if (at + 4 > b.size()) return std::nullopt;
  const auto h0 = uint8_t(b[at]), h1 = uint8_t(b[at + 1]), h2 = uint8_t(b[at + 2]),
             h3 = uint8_t(b[at + 3]);
  if (h0 != 0xFF || (h1 & 0xE0) != 0xE0) return std::nullopt;
  const int version = (h1 >> 3) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
  const int layer = (h1 >> 1) & 3;    // 1: layer III
  if (version == 1 || layer != 1) return std::nullopt;
  const int bitrate_index = h2 >> 4, rate_index = (h2 >> 2) & 3, padding = (h2 >> 1) & 1;
  // Index 0 (free format) and 15 (invalid) give no bitrate to compute a length from, and rate
  // index 3 is reserved.
  if (bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return std::nullopt;
  static constexpr int kMpeg1Kbps[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                         112, 128, 160, 192, 224, 256, 320};
  static constexpr int kMpeg2Kbps[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                         64, 80, 96, 112, 128, 144, 160};
  static constexpr int kRates[3][3] = {
      {11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  const bool mpeg1 = version == 3;
  FrameHeader f;
  f.sample_rate = kRates[version == 0 ? 0 : (mpeg1 ? 2 : 1)][rate_index];
  const int kbps = mpeg1 ? kMpeg1Kbps[bitrate_index] : kMpeg2Kbps[bitrate_index];
  f.samples = mpeg1 ? 1152 : 576;
  // Samples / 8 * bitrate / rate, rounded down, plus the padding byte: MPEG 1 at 128 kbps and
  // 44100 Hz gives 417 bytes, or 418 when padded. The smallest result the tables allow is 24, so a
  // walk over frames always advances.
  f.length = (mpeg1 ? 144 : 72) * kbps * 1000 / f.sample_rate + padding;
  f.channels = (h3 >> 6) == 3 ? 1 : 2;
  return f;
}

}  // namespace

std::optional<PngSize> ReadPngSize(std::string_view b) {
  // The minimum size covers the signature (8), the chunk's length and type (8) and its 13 data
  // bytes; the checksum after them is not read.
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  // Signature, then the first chunk: length 13, type IHDR, width, height.
  if (b.size() < 8 + 8 + 13 || b.substr(0, 8) != kSignature) return std::nullopt;
  if (BigEndian32(b, 8) != 13 || b.substr(12, 4) != "IHDR") return std::nullopt;
  PngSize size{BigEndian32(b, 16), BigEndian32(b, 20)};
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

std::optional<Mp3Info> ReadMp3(std::string_view b) {
  size_t at = 0;
  if (b.size() >= 10 && b.substr(0, 3) == "ID3") {
    // The tag size is four 7-bit bytes, after the 10-byte header.
    const size_t size = (size_t(uint8_t(b[6]) & 0x7F) << 21) |
                        (size_t(uint8_t(b[7]) & 0x7F) << 14) | (size_t(uint8_t(b[8]) & 0x7F) << 7) |
                        size_t(uint8_t(b[9]) & 0x7F);
    // Size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so frames start at 267. A tag reaching past
    // the end leaves no frames and gives nullopt.
    at = 10 + size;
  }
  size_t end = b.size();
  if (end >= 128 && b.substr(end - 128, 3) == "TAG") end -= 128;
  Mp3Info info;
  while (at < end) {
    auto f = ParseFrameHeader(b, at);
    // The header is parsed against the whole buffer, so this test against end is what keeps a
    // frame from running into the trailing tag.
    if (!f || at + size_t(f->length) > end) return std::nullopt;
    if (info.frames == 0) {
      info.sample_rate = f->sample_rate;
      info.channels = f->channels;
    } else if (f->sample_rate != info.sample_rate || f->channels != info.channels) {
      return std::nullopt;
    }
    ++info.frames;
    info.seconds += double(f->samples) / f->sample_rate;
    at += size_t(f->length);
  }
  if (info.frames == 0) return std::nullopt;
  return info;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path SourceDir() {
  // A non-empty environment variable takes precedence over the path compiled in.
  if (const char* env = std::getenv("MJ_SOURCE_DIR"); env && *env) return env;
  return MJ_SOURCE_DIR;
}

std::vector<std::string> ListFiles(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return out;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) out.push_back(it->path().lexically_relative(dir).generic_string());
  }
  // Directory iteration has no defined order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace mj::assets_test
