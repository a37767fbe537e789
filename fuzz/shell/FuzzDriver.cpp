// Stand-in for libFuzzer where it is not available: feeds a fixed sequence of pseudo-random
// inputs (same on every run) to the target. Usage: <target> [runs]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  const long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<std::uint8_t> buf;
  for (long i = 0; i < runs; ++i) {
    // Mostly short inputs, now and then a long one.
    const std::size_t len = (next() % 8 == 0) ? next() % 8192 : next() % 512;
    buf.resize(len);
    for (auto& b : buf) b = static_cast<std::uint8_t>(next());
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  std::printf("%ld inputs run\n", runs);
  return 0;
}
