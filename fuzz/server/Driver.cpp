// Stands in for libFuzzer where it is not linked: replays the files given on
// the command line, or runs a fixed number of deterministic pseudo-random inputs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc > 1 && argv[1][0] != '-') {
    for (int i = 1; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
  }
  const long runs = argc > 1 ? std::strtol(argv[1] + 1, nullptr, 10) : 2000;
  uint64_t x = 0x9E3779B97F4A7C15ull;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  std::vector<uint8_t> buf;
  for (long r = 0; r < runs; ++r) {
    buf.resize(next() % 4096);
    for (auto& b : buf) b = static_cast<uint8_t>(next());
    // Short records and small lengths reach deeper into the handlers.
    if (r % 3 == 0)
      for (size_t i = 3; i < buf.size(); i += 5) buf[i] = static_cast<uint8_t>(buf[i] % 80);
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  std::printf("%ld inputs\n", runs);
  return 0;
}
