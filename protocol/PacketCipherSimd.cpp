// AVX-512 (VBMI), AVX2 and SSSE3 kernels of the packet cipher, over whole 64-, 32- or 16-byte
// blocks. Only
// functions marked with a target use the instructions, so this file needs no special compile
// options and nothing it shares with other files (inline functions from headers) is built for AVX2.

#include "protocol/PacketCipher.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstring>

#include "protocol/PacketCipherKernels.h"

namespace {

// A 256-entry byte table as sixteen 16-entry rows for vpshufb. A row's lookup hits (bit 7
// of its index clear) for every byte at or above the row's first entry within the same
// half, so the rows hold differences that XOR together to the wanted entry.
struct alignas(32) SplitTable {
  uint8_t lower[8][32];  // rows for bytes 0..127
  uint8_t upper[8][32];  // rows for bytes 128..255
};

constexpr SplitTable Split(const std::array<uint8_t, 256>& t) {
  SplitTable s{};
  for (size_t m = 0; m < 8; ++m) {
    for (size_t l = 0; l < 32; ++l) {
      const size_t j = l % 16;
      const uint8_t lo_prev = m == 0 ? 0 : t[16 * (m - 1) + j];
      const uint8_t hi_prev = m == 0 ? 0 : t[128 + 16 * (m - 1) + j];
      s.lower[m][l] = static_cast<uint8_t>(t[16 * m + j] ^ lo_prev);
      s.upper[m][l] = static_cast<uint8_t>(t[128 + 16 * m + j] ^ hi_prev);
    }
  }
  return s;
}

constexpr SplitTable kSendSplit = Split(SEND_BYTE_MAP);
constexpr SplitTable kRecvSplit = Split(RECV_BYTE_MAP);

// 3 * j for the 32 bytes of a block: the rolling offset of each byte relative to the first.
alignas(32) constexpr uint8_t kOffsetRamp[32] = {0,  3,  6,  9,  12, 15, 18, 21, 24, 27, 30,
                                                 33, 36, 39, 42, 45, 48, 51, 54, 57, 60, 63,
                                                 66, 69, 72, 75, 78, 81, 84, 87, 90, 93};
constexpr uint8_t kBlockOffsetStep = 96;  // 3 * 32

// Vector constants kept in memory: built in registers inside the loops, they cost more
// instructions than the loads they replace (a load folds into the instruction using it).
struct alignas(32) VectorConstants {
  uint8_t steps[8][32];  // 16 * m in every byte
  uint8_t sign[32];      // 0x80
  uint16_t mul_lo[16], mul_hi[16], add_hi[16], bias[16], carry_limit[16];
  uint32_t mask[8];
};

constexpr VectorConstants MakeConstants() {
  VectorConstants c{};
  for (size_t i = 0; i < 32; ++i) {
    for (size_t m = 0; m < 8; ++m) c.steps[m][i] = static_cast<uint8_t>(16 * m);
    c.sign[i] = 0x80;
  }
  for (size_t i = 0; i < 16; ++i) {
    c.mul_lo[i] = KEY_MULTIPLIER & 0xFFFFu;
    c.mul_hi[i] = KEY_MULTIPLIER >> 16;
    c.add_hi[i] = KEY_ADDEND >> 16;
    c.bias[i] = 0x8000;
    // The low half of the product plus the addend's low half carries iff it is above
    // 0xFFFF - that half (compared unsigned, by flipping the sign bits).
    c.carry_limit[i] = static_cast<uint16_t>((0xFFFFu - (KEY_ADDEND & 0xFFFFu)) ^ 0x8000u);
  }
  for (size_t i = 0; i < 8; ++i) c.mask[i] = KEY_MASK;
  return c;
}
constexpr VectorConstants kConstants = MakeConstants();

// The constants through a pointer the compiler cannot see into, so that they stay loads.
inline const VectorConstants& OpaqueConstants() {
  const VectorConstants* p = &kConstants;
  asm("" : "+r"(p));
  return *p;
}

template <class T>
__attribute__((target("avx2"))) inline __m256i Const(const T& array) {
  static_assert(sizeof(T) == 32);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(&array));
}

template <class T>
__attribute__((target("ssse3"))) inline __m128i Const16(const T& array) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(&array));
}

__attribute__((target("avx2"))) inline __m256i Row(const uint8_t (&row)[32]) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(row));
}

// t[x] for every byte x. A signed saturating subtraction of 16 * m keeps the low nibble on
// a hit and parks a miss at -128, where vpshufb yields 0. Every index comes straight from x
// and the rows are summed as a tree: short dependency chains let blocks overlap.
__attribute__((target("avx2"))) inline __m256i Lookup(__m256i x, const SplitTable& t,
                                                      const VectorConstants& kConst) {
  const __m256i z = _mm256_xor_si256(x, Const(kConst.sign));
  __m256i rows[8];
  rows[0] = _mm256_xor_si256(_mm256_shuffle_epi8(Row(t.lower[0]), x),   // x < 128
                             _mm256_shuffle_epi8(Row(t.upper[0]), z));  // x >= 128
  for (int m = 1; m < 8; ++m) {
    const __m256i step = Const(kConst.steps[m]);
    rows[m] = _mm256_xor_si256(_mm256_shuffle_epi8(Row(t.lower[m]), _mm256_subs_epi8(x, step)),
                               _mm256_shuffle_epi8(Row(t.upper[m]), _mm256_subs_epi8(z, step)));
  }
  const __m256i a =
      _mm256_xor_si256(_mm256_xor_si256(rows[0], rows[1]), _mm256_xor_si256(rows[2], rows[3]));
  const __m256i b =
      _mm256_xor_si256(_mm256_xor_si256(rows[4], rows[5]), _mm256_xor_si256(rows[6], rows[7]));
  return _mm256_xor_si256(a, b);
}

// NextKey of eight cipher words at once. Each 16-bit half h maps to bits 16..31 of
// h * KEY_MULTIPLIER + KEY_ADDEND, which 16-bit multiplies give lane by lane.
__attribute__((target("avx2"))) inline __m256i NextKeys(__m256i c, const VectorConstants& kConst) {
  const __m256i mul_lo = Const(kConst.mul_lo);
  const __m256i prod_hi = _mm256_mulhi_epu16(c, mul_lo);
  const __m256i prod_lo = _mm256_mullo_epi16(c, mul_lo);
  const __m256i cross = _mm256_mullo_epi16(c, Const(kConst.mul_hi));
  const __m256i carry =
      _mm256_cmpgt_epi16(_mm256_xor_si256(prod_lo, Const(kConst.bias)), Const(kConst.carry_limit));
  __m256i g = _mm256_add_epi16(_mm256_add_epi16(prod_hi, cross), Const(kConst.add_hi));
  g = _mm256_sub_epi16(g, carry);  // carry is -1 where set
  return _mm256_xor_si256(g, Const(kConst.mask));
}

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline void Store16(uint8_t* p, uint32_t v) {
  const uint16_t h = static_cast<uint16_t>(v);
  std::memcpy(p, &h, 2);
}

// ---- SSSE3: the same steps on 16-byte vectors ----

__attribute__((target("ssse3"))) inline __m128i Row16(const uint8_t (&row)[32]) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(row));
}

__attribute__((target("ssse3"))) inline __m128i Lookup16(__m128i x, const SplitTable& t,
                                                         const VectorConstants& kConst) {
  const __m128i z = _mm_xor_si128(x, Const16(kConst.sign));
  __m128i rows[8];
  rows[0] =
      _mm_xor_si128(_mm_shuffle_epi8(Row16(t.lower[0]), x), _mm_shuffle_epi8(Row16(t.upper[0]), z));
  for (int m = 1; m < 8; ++m) {
    const __m128i step = Const16(kConst.steps[m]);
    rows[m] = _mm_xor_si128(_mm_shuffle_epi8(Row16(t.lower[m]), _mm_subs_epi8(x, step)),
                            _mm_shuffle_epi8(Row16(t.upper[m]), _mm_subs_epi8(z, step)));
  }
  const __m128i a = _mm_xor_si128(_mm_xor_si128(rows[0], rows[1]), _mm_xor_si128(rows[2], rows[3]));
  const __m128i b = _mm_xor_si128(_mm_xor_si128(rows[4], rows[5]), _mm_xor_si128(rows[6], rows[7]));
  return _mm_xor_si128(a, b);
}

__attribute__((target("ssse3"))) inline __m128i NextKeys4(__m128i c,
                                                          const VectorConstants& kConst) {
  const __m128i mul_lo = Const16(kConst.mul_lo);
  const __m128i prod_hi = _mm_mulhi_epu16(c, mul_lo);
  const __m128i prod_lo = _mm_mullo_epi16(c, mul_lo);
  const __m128i cross = _mm_mullo_epi16(c, Const16(kConst.mul_hi));
  const __m128i carry =
      _mm_cmpgt_epi16(_mm_xor_si128(prod_lo, Const16(kConst.bias)), Const16(kConst.carry_limit));
  __m128i g = _mm_add_epi16(_mm_add_epi16(prod_hi, cross), Const16(kConst.add_hi));
  g = _mm_sub_epi16(g, carry);
  return _mm_xor_si128(g, Const16(kConst.mask));
}

__attribute__((target("ssse3"))) inline void SubstituteBlock16(uint8_t* q, __m128i offsets,
                                                               __m128i* sums,
                                                               const VectorConstants& kConst) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  *sums = _mm_add_epi64(*sums, _mm_sad_epu8(x, _mm_setzero_si128()));
  __m128i s = Lookup16(_mm_add_epi8(x, offsets), kSendSplit, kConst);
  s = _mm_xor_si128(s, Const16(kConst.mask));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), s);
}

// Substitutes one block in place and returns its byte sum in two 64-bit lanes per half.
__attribute__((target("avx2"))) inline void SubstituteBlock(uint8_t* q, __m256i offsets,
                                                            __m256i* sums,
                                                            const VectorConstants& kConst) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  *sums = _mm256_add_epi64(*sums, _mm256_sad_epu8(x, _mm256_setzero_si256()));
  __m256i s = Lookup(_mm256_add_epi8(x, offsets), kSendSplit, kConst);
  s = _mm256_xor_si256(s, Const(kConst.mask));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), s);
}

}  // namespace

namespace mjnet_detail {

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// The key chain runs as two independent 16-bit chains (the halves never mix), kept
// unmasked: the mask was folded into the substituted bytes. The substitution of the next
// block is issued before the chain of this one, so it fills the chain's latency.
__attribute__((target("avx2"))) void EncipherBlocksAvx2(uint8_t* q, size_t blocks, uint8_t* off,
                                                        uint32_t* sum, uint32_t* kl, uint32_t* kh) {
  if (blocks == 0) return;
  const VectorConstants& kConst = OpaqueConstants();
  const __m256i step = _mm256_set1_epi8(static_cast<char>(kBlockOffsetStep));
  __m256i offsets =
      _mm256_add_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(kOffsetRamp)),
                      _mm256_set1_epi8(static_cast<char>(*off)));
  __m256i sums = _mm256_setzero_si256();
  uint32_t lo = *kl, hi = *kh;
  SubstituteBlock(q, offsets, &sums, kConst);
  for (size_t b = 0; b < blocks; ++b, q += 32) {
    if (b + 1 < blocks) {
      offsets = _mm256_add_epi8(offsets, step);
      SubstituteBlock(q + 32, offsets, &sums, kConst);
    }
    for (size_t j = 0; j < 32; j += 4) {
      const uint32_t wl = Load16(q + j) ^ lo;
      const uint32_t wh = Load16(q + j + 2) ^ hi;
      Store16(q + j, wl);
      Store16(q + j + 2, wh);
      lo = (wl * KEY_MULTIPLIER + KEY_ADDEND) >> 16;
      hi = (wh * KEY_MULTIPLIER + KEY_ADDEND) >> 16;
    }
  }
  const __m128i s2 = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  *sum += static_cast<uint32_t>(_mm_cvtsi128_si64(s2) + _mm_extract_epi64(s2, 1));
  *off = static_cast<uint8_t>(*off + kBlockOffsetStep * blocks);
  *kl = lo;
  *kh = hi;
}

// Every key is NextKey of the cipher word before it, so a block's keys come from the words
// one word back (an unaligned load); the first word of the packet takes the carried key.
// The next block's words are loaded before this block is stored over them.
__attribute__((target("avx2"))) void DecipherBlocksAvx2(uint8_t* q, size_t blocks, uint8_t* off,
                                                        uint32_t* k) {
  if (blocks == 0) return;
  const VectorConstants& kConst = OpaqueConstants();
  const __m256i step = _mm256_set1_epi8(static_cast<char>(kBlockOffsetStep));
  __m256i offsets =
      _mm256_add_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(kOffsetRamp)),
                      _mm256_set1_epi8(static_cast<char>(*off)));
  __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  // q - 4 is the header: lane 0 is replaced by the carried key.
  __m256i keys = _mm256_blend_epi32(
      NextKeys(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - 4)), kConst),
      _mm256_set1_epi32(static_cast<int>(*k)), 0x01);
  for (size_t b = 0; b < blocks; ++b, q += 32) {
    const __m256i w = _mm256_xor_si256(c, keys);
    if (b + 1 < blocks) {
      keys = NextKeys(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 28)), kConst);
      c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
    } else {
      keys = NextKeys(c, kConst);  // lane 7: the key after the last word
    }
    const __m256i plain = _mm256_sub_epi8(Lookup(w, kRecvSplit, kConst), offsets);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), plain);
    offsets = _mm256_add_epi8(offsets, step);
  }
  *k = static_cast<uint32_t>(_mm256_extract_epi32(keys, 7));
  *off = static_cast<uint8_t>(*off + kBlockOffsetStep * blocks);
}

bool HasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

// As EncipherBlocksAvx2, four words a block.
__attribute__((target("ssse3"))) void EncipherBlocksSsse3(uint8_t* q, size_t blocks, uint8_t* off,
                                                          uint32_t* sum, uint32_t* kl,
                                                          uint32_t* kh) {
  if (blocks == 0) return;
  const VectorConstants& kConst = OpaqueConstants();
  const __m128i step = _mm_set1_epi8(static_cast<char>(kBlockOffsetStep / 2));
  __m128i offsets = _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(kOffsetRamp)),
                                 _mm_set1_epi8(static_cast<char>(*off)));
  __m128i sums = _mm_setzero_si128();
  uint32_t lo = *kl, hi = *kh;
  SubstituteBlock16(q, offsets, &sums, kConst);
  for (size_t b = 0; b < blocks; ++b, q += 16) {
    if (b + 1 < blocks) {
      offsets = _mm_add_epi8(offsets, step);
      SubstituteBlock16(q + 16, offsets, &sums, kConst);
    }
    for (size_t j = 0; j < 16; j += 4) {
      const uint32_t wl = Load16(q + j) ^ lo;
      const uint32_t wh = Load16(q + j + 2) ^ hi;
      Store16(q + j, wl);
      Store16(q + j + 2, wh);
      lo = (wl * KEY_MULTIPLIER + KEY_ADDEND) >> 16;
      hi = (wh * KEY_MULTIPLIER + KEY_ADDEND) >> 16;
    }
  }
  *sum += static_cast<uint32_t>(_mm_cvtsi128_si64(sums) +
                                _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  *off = static_cast<uint8_t>(*off + kBlockOffsetStep / 2 * blocks);
  *kl = lo;
  *kh = hi;
}

// As DecipherBlocksAvx2, four words a block; alignr moves the keys up one lane.
__attribute__((target("ssse3"))) void DecipherBlocksSsse3(uint8_t* q, size_t blocks, uint8_t* off,
                                                          uint32_t* k) {
  if (blocks == 0) return;
  const VectorConstants& kConst = OpaqueConstants();
  const __m128i step = _mm_set1_epi8(static_cast<char>(kBlockOffsetStep / 2));
  __m128i offsets = _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(kOffsetRamp)),
                                 _mm_set1_epi8(static_cast<char>(*off)));
  __m128i carried = _mm_set1_epi32(static_cast<int>(*k));
  for (size_t b = 0; b < blocks; ++b, q += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i next = NextKeys4(c, kConst);
    const __m128i keys = _mm_alignr_epi8(next, carried, 12);
    carried = next;
    const __m128i plain =
        _mm_sub_epi8(Lookup16(_mm_xor_si128(c, keys), kRecvSplit, kConst), offsets);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), plain);
    offsets = _mm_add_epi8(offsets, step);
  }
  *k = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(carried, 0xFF)));
  *off = static_cast<uint8_t>(*off + kBlockOffsetStep / 2 * blocks);
}

}  // namespace mjnet_detail

namespace {

// ---- AVX-512 VBMI: sixteen words a block ----

#define MJ_TARGET_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// 3 * j for the 64 bytes of a block.
constexpr std::array<uint8_t, 64> MakeRamp64() {
  std::array<uint8_t, 64> r{};
  for (size_t j = 0; j < 64; ++j) r[j] = static_cast<uint8_t>(3 * j);
  return r;
}
alignas(64) constexpr std::array<uint8_t, 64> kOffsetRamp64 = MakeRamp64();
constexpr uint8_t kBlockOffsetStep64 = 192;  // 3 * 64 mod 256

// As NextKeys; the unsigned compare gives the carry as a mask.
MJ_TARGET_VBMI inline __m512i NextKeys16(__m512i c) {
  const __m512i mul_lo = _mm512_set1_epi16(static_cast<short>(KEY_MULTIPLIER & 0xFFFFu));
  const __m512i prod_hi = _mm512_mulhi_epu16(c, mul_lo);
  const __m512i prod_lo = _mm512_mullo_epi16(c, mul_lo);
  const __m512i cross =
      _mm512_mullo_epi16(c, _mm512_set1_epi16(static_cast<short>(KEY_MULTIPLIER >> 16)));
  const __mmask32 carry = _mm512_cmpgt_epu16_mask(
      prod_lo, _mm512_set1_epi16(static_cast<short>(0xFFFFu - (KEY_ADDEND & 0xFFFFu))));
  __m512i g = _mm512_add_epi16(_mm512_add_epi16(prod_hi, cross),
                               _mm512_set1_epi16(static_cast<short>(KEY_ADDEND >> 16)));
  g = _mm512_mask_add_epi16(g, carry, g, _mm512_set1_epi16(1));
  return _mm512_xor_si512(g, _mm512_set1_epi32(static_cast<int>(KEY_MASK)));
}

// The whole 256-entry map sits in four registers: each two-table permute looks up 128
// entries by the low seven bits, and bit 7 picks between the two halves.
MJ_TARGET_VBMI inline __m512i Lookup64(__m512i x, const __m512i (&t)[4]) {
  const __m512i lo = _mm512_permutex2var_epi8(t[0], x, t[1]);
  const __m512i hi = _mm512_permutex2var_epi8(t[2], x, t[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lo, hi);
}

MJ_TARGET_VBMI inline void LoadMap(const std::array<uint8_t, 256>& map, __m512i (&t)[4]) {
  for (int i = 0; i < 4; ++i) t[i] = _mm512_loadu_si512(map.data() + 64 * i);
}

// As SubstituteBlock, 64 bytes.
MJ_TARGET_VBMI inline void SubstituteBlock64(uint8_t* q, __m512i offsets, __m512i* sums,
                                             const __m512i (&t)[4]) {
  const __m512i x = _mm512_loadu_si512(q);
  *sums = _mm512_add_epi64(*sums, _mm512_sad_epu8(x, _mm512_setzero_si512()));
  const __m512i s = Lookup64(_mm512_add_epi8(x, offsets), t);
  _mm512_storeu_si512(q, _mm512_xor_si512(s, _mm512_set1_epi32(static_cast<int>(KEY_MASK))));
}

}  // namespace

namespace mjnet_detail {

bool HasAvx512Vbmi() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vbmi") != 0;
  }();
  return has;
}

// As EncipherBlocksAvx2, sixteen words a block: the cheaper substitution leaves the key
// chain more of the core.
MJ_TARGET_VBMI void EncipherBlocksAvx512Vbmi(uint8_t* q, size_t blocks, uint8_t* off, uint32_t* sum,
                                             uint32_t* kl, uint32_t* kh) {
  if (blocks == 0) return;
  __m512i table[4];
  LoadMap(SEND_BYTE_MAP, table);
  const __m512i step = _mm512_set1_epi8(static_cast<char>(kBlockOffsetStep64));
  __m512i offsets = _mm512_add_epi8(_mm512_load_si512(kOffsetRamp64.data()),
                                    _mm512_set1_epi8(static_cast<char>(*off)));
  __m512i sums = _mm512_setzero_si512();
  uint32_t lo = *kl, hi = *kh;
  SubstituteBlock64(q, offsets, &sums, table);
  for (size_t b = 0; b < blocks; ++b, q += 64) {
    if (b + 1 < blocks) {
      offsets = _mm512_add_epi8(offsets, step);
      SubstituteBlock64(q + 64, offsets, &sums, table);
    }
    for (size_t j = 0; j < 64; j += 4) {
      const uint32_t wl = Load16(q + j) ^ lo;
      const uint32_t wh = Load16(q + j + 2) ^ hi;
      Store16(q + j, wl);
      Store16(q + j + 2, wh);
      lo = (wl * KEY_MULTIPLIER + KEY_ADDEND) >> 16;
      hi = (wh * KEY_MULTIPLIER + KEY_ADDEND) >> 16;
    }
  }
  alignas(64) uint64_t lanes[8];
  _mm512_store_si512(lanes, sums);
  uint64_t total = 0;
  for (const uint64_t v : lanes) total += v;
  *sum += static_cast<uint32_t>(total);
  *off = static_cast<uint8_t>(*off + kBlockOffsetStep64 * blocks);
  *kl = lo;
  *kh = hi;
}

// As DecipherBlocksAvx2, sixteen words a block.
MJ_TARGET_VBMI void DecipherBlocksAvx512Vbmi(uint8_t* q, size_t blocks, uint8_t* off, uint32_t* k) {
  if (blocks == 0) return;
  __m512i table[4];
  LoadMap(RECV_BYTE_MAP, table);
  const __m512i step = _mm512_set1_epi8(static_cast<char>(kBlockOffsetStep64));
  __m512i offsets = _mm512_add_epi8(_mm512_load_si512(kOffsetRamp64.data()),
                                    _mm512_set1_epi8(static_cast<char>(*off)));
  __m512i c = _mm512_loadu_si512(q);
  // q - 4 is the header: lane 0 is replaced by the carried key.
  __m512i keys = _mm512_mask_blend_epi32(0x0001, NextKeys16(_mm512_loadu_si512(q - 4)),
                                         _mm512_set1_epi32(static_cast<int>(*k)));
  for (size_t b = 0; b < blocks; ++b, q += 64) {
    const __m512i w = _mm512_xor_si512(c, keys);
    if (b + 1 < blocks) {
      keys = NextKeys16(_mm512_loadu_si512(q + 60));
      c = _mm512_loadu_si512(q + 64);
    } else {
      keys = NextKeys16(c);  // lane 15: the key after the last word
    }
    _mm512_storeu_si512(q, _mm512_sub_epi8(Lookup64(w, table), offsets));
    offsets = _mm512_add_epi8(offsets, step);
  }
  // Through memory: GCC 12 warns about the undefined upper lanes of the narrowing casts.
  alignas(64) uint32_t last[16];
  _mm512_store_si512(last, keys);
  *k = last[15];
  *off = static_cast<uint8_t>(*off + kBlockOffsetStep64 * blocks);
}

}  // namespace mjnet_detail

#endif
