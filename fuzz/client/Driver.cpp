// Runs a fuzz target without libFuzzer. With file or directory arguments it replays each
// file (the committed corpora, in the suite); otherwise a fixed number of deterministic
// pseudo-random inputs, most of them mutations of a corpus file or of the previous input.
// Usage: <target> [runs] [seed] | <target> PATH...
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Calls LLVMFuzzerInitialize once, then feeds every input to LLVMFuzzerTestOneInput in the same
// process, so state the target keeps carries over between inputs. The first argument picks the
// mode: anything but plain digits means paths, which are collected, sorted and replayed. Otherwise
// one generator state drives every choice, so the same runs and seed give the same inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::uint64_t Next(std::uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty string or a sign fails, so "-5" is taken as a path.
bool IsNumber(const char* s) {
  return *s != '\0' && std::all_of(s, s + std::char_traits<char>::length(s),
                                   [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  if (argc > 1 && !IsNumber(argv[1])) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
      // With ec, a missing path yields false instead of throwing and reaches the message below.
      std::error_code ec;
      if (std::filesystem::is_directory(argv[i], ec)) {
        for (const auto& e : std::filesystem::directory_iterator(argv[i]))
          if (e.is_regular_file()) files.push_back(e.path());
      } else if (std::filesystem::is_regular_file(argv[i], ec)) {
        files.emplace_back(argv[i]);
      } else {
        std::fprintf(stderr, "%s: no such file or directory\n", argv[i]);
        return 2;
      }
    }
    // Directory iteration order is unspecified; sorting makes the replay order repeatable.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
      std::fprintf(stderr, "no corpus files\n");
      return 2;
    }
    for (const auto& f : files) {
      const std::vector<std::uint8_t> input = ReadFile(f);
      LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu files replayed\n", files.size());
    return 0;
  }
  const long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
  std::uint64_t s = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0x9E3779B97F4A7C15ull;
  // Shifts and xors of zero stay zero, so Next would return 0 forever.
  if (s == 0) s = 1;
  std::vector<std::uint8_t> input;
  for (long i = 0; i < runs; ++i) {
    // An empty input has no byte to edit, so it is refilled without a draw.
    if (input.empty() || Next(s) % 8 == 0) {
      input.resize(Next(s) % 4 == 0 ? Next(s) % 9000 : Next(s) % 400);
      for (auto& b : input) b = static_cast<std::uint8_t>(Next(s));
    } else {
      const std::size_t edits = 1 + Next(s) % 8;
      // The new byte is drawn before its index: the right side of an assignment is evaluated
      // first.
      for (std::size_t e = 0; e < edits && !input.empty(); ++e)
        input[Next(s) % input.size()] = static_cast<std::uint8_t>(Next(s));
      // 100 bytes become 0 to 163; added bytes are zero.
      if (Next(s) % 3 == 0) input.resize(Next(s) % (input.size() + 64));
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("%ld inputs run\n", runs);
  return 0;
}
