// Enciphering and deciphering one 8 KiB packet, next to memcpy of the same bytes, a plain
// two-pass form of the send transform and the send transform's bare key chain (its floor).
// Prints MB/s and the ratios to memcpy and to that floor.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "protocol/PacketCipher.h"

namespace {

// Times the packet cipher on one fixed packet size and sets the results in proportion to each
// other. The cipher benchmarks work on a buffer from Packet() and keep one key state through the
// whole loop, so an iteration carries on from the last one. RatioReporter, handed to the runner in
// main, stores the times under their function names, and Summary looks those names up afterwards
// to print the ratios.
constexpr size_t kPlain = MAX_PACKET_SIZE;  // 8 + 8192 payload bytes

// The bytes start at 7 and step by 131 modulo 256: 7, 138, 13 and so on. As 131 is odd, 256
// neighbouring bytes hold each value once.
std::vector<uint8_t> Packet() {
  std::vector<uint8_t> b(ENCRYPT_BUFFER_SIZE);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 131 + 7);
  return b;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> src = Packet(), dst(ENCRYPT_BUFFER_SIZE);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kPlain);
    // Makes the compiler treat the copy as used; otherwise it could drop a memcpy whose result
    // nobody reads.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPlain);
}

void BM_Encipher(benchmark::State& state) {
  std::vector<uint8_t> buf = Packet();
  tagCipherState st;
  st.send_key = INITIAL_KEY;
  for (auto _ : state) {
    // Neither buf nor st is reset between iterations, which keeps refilling out of the measured
    // time.
    benchmark::DoNotOptimize(EncipherPacket(st, buf, kPlain, false));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPlain);
}

// The send transform as two plain passes: substitute every byte, then the key stream.
size_t TwoPassEncipher(tagCipherState& st, uint8_t* p, size_t len) {
  // Fills up to a whole 32-bit word for the key pass: len 10 gives 2, len 8200 gives 0. The buffer
  // needs room for these bytes beyond len.
  const size_t pad = (4 - len % 4) % 4;
  for (size_t i = len; i < len + pad; ++i) p[i] = 0;
  uint8_t sum = 0;
  for (size_t i = 4; i < len; ++i) {
    // Sums the plain byte, so this must come before the substitution overwrites p[i]. The map
    // offset grows by 3 a byte, wraps at 256 and stays in st for the next packet: the 8196 bytes
    // after the header of an 8200-byte packet move it on by 12.
    sum = static_cast<uint8_t>(sum + p[i]);
    p[i] = SEND_BYTE_MAP[static_cast<uint8_t>(p[i] + st.send_map_offset)];
    st.send_map_offset = static_cast<uint8_t>(st.send_map_offset + 3);
  }
  p[0] = PACKET_MARKER;
  // The negated sum makes this byte and the plain bytes add up to 0 modulo 256: a sum of 250
  // stores 6. The length follows low byte first, so 8200 (0x2008) becomes 08 20.
  p[1] = static_cast<uint8_t>(-sum);
  p[2] = static_cast<uint8_t>(len);
  p[3] = static_cast<uint8_t>(len >> 8);
  uint32_t k = st.send_key;
  for (size_t i = 4; i < len + pad; i += 4) {
    uint32_t w;
    std::memcpy(&w, p + i, 4);
    w ^= k;
    std::memcpy(p + i, &w, 4);
    // The next key comes from the enciphered word, not the plain one. The key left after the last
    // word, padding included, opens the next packet.
    k = NextKey(w);
  }
  st.send_key = k;
  st.send_count += 1;
  return len;
}

void BM_EncipherTwoPass(benchmark::State& state) {
  std::vector<uint8_t> buf = Packet();
  tagCipherState st;
  st.send_key = INITIAL_KEY;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TwoPassEncipher(st, buf.data(), kPlain));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPlain);
}

// Only the send transform's key chain over the same words: xor the word with the key, then
// multiply, add and shift each 16-bit half, as the encipher loop runs it (the key unmasked,
// its halves apart). Every word waits on the one before, so no encipher can beat this.
size_t KeyChain(uint8_t* p, size_t len, uint32_t& lo, uint32_t& hi) {
  // Starts after the 4 header bytes, as the encipher does; a tail shorter than a word is left
  // alone. For 8200 bytes that makes 2049 words.
  for (size_t i = 4; i + 4 <= len; i += 4) {
    uint16_t l, h;
    std::memcpy(&l, p + i, 2);
    std::memcpy(&h, p + i + 2, 2);
    const uint32_t wl = l ^ lo, wh = h ^ hi;
    l = static_cast<uint16_t>(wl);
    h = static_cast<uint16_t>(wh);
    std::memcpy(p + i, &l, 2);
    std::memcpy(p + i + 2, &h, 2);
    lo = (wl * KEY_MULTIPLIER + KEY_ADDEND) >> 16;
    hi = (wh * KEY_MULTIPLIER + KEY_ADDEND) >> 16;
  }
  return len;
}

void BM_KeyChain(benchmark::State& state) {
  std::vector<uint8_t> buf = Packet();
  // Splits the key into 16-bit halves: 0x12345678 would give lo 0x5678 and hi 0x1234. KeyChain
  // takes both by reference, so the chain runs on across iterations.
  uint32_t lo = INITIAL_KEY & 0xFFFFu, hi = INITIAL_KEY >> 16;
  for (auto _ : state) {
    benchmark::DoNotOptimize(KeyChain(buf.data(), kPlain, lo, hi));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPlain);
}

void BM_Decipher(benchmark::State& state) {
  std::vector<uint8_t> buf = Packet();
  tagCipherState st;
  // The receive direction has its own key, so this seeds recv_key where the encipher runs seed
  // send_key.
  st.recv_key = INITIAL_KEY;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecipherPacket(st, buf, kPlain));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPlain);
}

// One implementation by name: the scalar one and SSSE3 are what CPUs without AVX2 run.
template <mjnet_detail::CipherImpl kImpl>
void BM_EncipherWith(benchmark::State& state) {
  if (!mjnet_detail::CipherImplAvailable(kImpl)) {
    // A skipped run carries error_occurred, so ReportRuns stores no time for it and Summary reads
    // it as 0.
    state.SkipWithError("not supported by this CPU");
    return;
  }
  std::vector<uint8_t> buf = Packet();
  tagCipherState st;
  st.send_key = INITIAL_KEY;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mjnet_detail::EncipherPacketWith(kImpl, st, buf, kPlain, false));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPlain);
}

template <mjnet_detail::CipherImpl kImpl>
void BM_DecipherWith(benchmark::State& state) {
  if (!mjnet_detail::CipherImplAvailable(kImpl)) {
    state.SkipWithError("not supported by this CPU");
    return;
  }
  std::vector<uint8_t> buf = Packet();
  tagCipherState st;
  st.recv_key = INITIAL_KEY;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mjnet_detail::DecipherPacketWith(kImpl, st, buf, kPlain));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPlain);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Encipher);
BENCHMARK(BM_EncipherTwoPass);
BENCHMARK(BM_KeyChain);
BENCHMARK(BM_Decipher);
// The text inside BENCHMARK becomes the run's name, and Summary finds the SIMD kernels by that
// exact text. Change both together.
BENCHMARK(BM_EncipherWith<mjnet_detail::CipherImpl::kScalar>);
BENCHMARK(BM_DecipherWith<mjnet_detail::CipherImpl::kScalar>);
BENCHMARK(BM_EncipherWith<mjnet_detail::CipherImpl::kSsse3>);
BENCHMARK(BM_DecipherWith<mjnet_detail::CipherImpl::kSsse3>);
BENCHMARK(BM_EncipherWith<mjnet_detail::CipherImpl::kAvx2>);
BENCHMARK(BM_DecipherWith<mjnet_detail::CipherImpl::kAvx2>);
BENCHMARK(BM_EncipherWith<mjnet_detail::CipherImpl::kAvx512Vbmi>);
BENCHMARK(BM_DecipherWith<mjnet_detail::CipherImpl::kAvx512Vbmi>);

// Keeps each benchmark's time per packet to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      // With --benchmark_repetitions the median stands for the benchmark: this machine is shared.
      if (r.run_type == Run::RT_Iteration ||
          (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")) {
        // Later runs overwrite earlier ones under the same name, so the median, reported after the
        // single repetitions, is what remains. The time is in the benchmark's own unit, which is
        // nanoseconds as long as no registration here sets another.
        ns_[r.run_name.function_name] = r.GetAdjustedRealTime();
      }
    }
  }
  void Summary() const {
    // Bytes per nanosecond scaled to 10^6 bytes per second: 8200 bytes in 1000 ns is 8200 MB/s.
    auto mbps = [](double ns) { return kPlain / ns * 1e9 / 1e6; };
    const auto get = [this](const char* n) {
      auto it = ns_.find(n);
      return it == ns_.end() ? 0.0 : it->second;
    };
    const double mem = get("BM_Memcpy"), enc = get("BM_Encipher"), two = get("BM_EncipherTwoPass"),
                 dec = get("BM_Decipher");
    // Without all four base times, for example when a filter left some out, no ratio is printed at
    // all.
    if (mem <= 0 || enc <= 0 || two <= 0 || dec <= 0) return;
    std::printf("\nmemcpy    %9.0f MB/s\n", mbps(mem));
    std::printf("encipher  %9.0f MB/s  %.1fx the time of memcpy (goal: within 13x)\n", mbps(enc),
                enc / mem);
    // Here the other time is on top, so higher is better: 6000 ns for two passes against 3000 ns
    // for one prints 2.00x.
    std::printf("two-pass  %9.0f MB/s  one-pass encipher is %.2fx its speed (goal: >= 1)\n",
                mbps(two), two / enc);
    const double chain = get("BM_KeyChain");
    if (chain > 0) {
      std::printf("key chain %9.0f MB/s  encipher takes %.2fx its time (goal: <= 1.1x)\n",
                  mbps(chain), enc / chain);
      const struct {
        const char* name;
        const char* label;
      } encipher_kernels[] = {
          {"BM_EncipherWith<mjnet_detail::CipherImpl::kAvx512Vbmi>", "avx512vbmi"},
          {"BM_EncipherWith<mjnet_detail::CipherImpl::kAvx2>", "avx2"},
          {"BM_EncipherWith<mjnet_detail::CipherImpl::kSsse3>", "ssse3"},
      };
      for (const auto& k : encipher_kernels) {
        const double ns = get(k.name);
        if (ns > 0) {
          std::printf("  %-10s %9.0f MB/s  %.2fx the key chain\n", k.label, mbps(ns), ns / chain);
        }
      }
    }
    // The time ratio is printed as a divisor: 1200 ns against 100 ns for memcpy reads 1/12.0.
    std::printf("decipher  %9.0f MB/s  1/%.1f of memcpy (goal: at least 1/15)\n", mbps(dec),
                dec / mem);
    const struct {
      const char* name;
      const char* label;
    } kernels[] = {
        {"BM_DecipherWith<mjnet_detail::CipherImpl::kAvx512Vbmi>", "avx512vbmi"},
        {"BM_DecipherWith<mjnet_detail::CipherImpl::kAvx2>", "avx2"},
        {"BM_DecipherWith<mjnet_detail::CipherImpl::kSsse3>", "ssse3"},
    };
    for (const auto& k : kernels) {
      const double ns = get(k.name);
      if (ns <= 0) {
        std::printf("  %-10s  not supported by this CPU\n", k.label);
        continue;
      }
      std::printf("  %-10s %9.0f MB/s  1/%.1f of memcpy\n", k.label, mbps(ns), ns / mem);
    }
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the run, since ReportRuns fills ns_ while the benchmarks are going.
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
