// Light readers for the asset files: picture sizes from the PNG header and the frame layout
// of an MP3 stream, so the asset tests need neither SDL nor a decoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mj::assets_test {

struct PngSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// Width and height from the IHDR chunk; nullopt unless the bytes start with the PNG signature
// followed by a well-formed IHDR of non-zero size.
std::optional<PngSize> ReadPngSize(std::string_view bytes);

struct Mp3Info {
  int sample_rate = 0;  // Hz, the same in every frame
  int channels = 0;     // 1 or 2, the same in every frame
  int frames = 0;
  double seconds = 0.0;  // frames x samples per frame / sample rate
};

// Walks the MPEG audio frames (layer III) from the first to the last byte, after an optional
// ID3v2 tag and before an optional ID3v1 tag; nullopt if any byte in between is not a frame,
// a frame is cut short, or the rate or channel count changes.
std::optional<Mp3Info> ReadMp3(std::string_view bytes);

std::string ReadFile(const std::filesystem::path& path);

// The repository root the build was configured from.
std::filesystem::path SourceDir();
inline std::filesystem::path AssetDir() {
  return SourceDir() / "assets";
}

// Every file under dir, as paths relative to dir with '/' separators, sorted.
std::vector<std::string> ListFiles(const std::filesystem::path& dir);

}  // namespace mj::assets_test
