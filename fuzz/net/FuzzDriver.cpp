// Runs a fuzz target without libFuzzer: a fixed number of deterministic pseudo-random
// inputs, some of them mutations of the previous one so that deeper paths are reached.
// Usage: <target> [runs] [seed]

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
uint64_t Next(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}
}  // namespace

int main(int argc, char** argv) {
  const long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 3000;
  uint64_t s = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0x9E3779B97F4A7C15ull;
  if (s == 0) s = 1;
  std::vector<uint8_t> input;
  for (long i = 0; i < runs; ++i) {
    if (input.empty() || Next(s) % 4 == 0) {
      const size_t len = Next(s) % 4 == 0 ? Next(s) % 20000 : Next(s) % 300;
      input.resize(len);
      for (auto& b : input) b = static_cast<uint8_t>(Next(s));
    } else {
      const size_t edits = 1 + Next(s) % 8;
      for (size_t e = 0; e < edits && !input.empty(); ++e) {
        input[Next(s) % input.size()] = static_cast<uint8_t>(Next(s));
      }
      if (Next(s) % 3 == 0) input.resize(Next(s) % (input.size() + 64));
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("%ld inputs run\n", runs);
  return 0;
}
