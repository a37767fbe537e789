#pragma once
// The vector kernels of PacketCipherSimd.cpp, for the dispatch in PacketCipher.cpp only:
// whole blocks (64 bytes for AVX-512, 32 for AVX2, 16 for SSSE3) from q, carrying the
// running state. x86-64 builds only.
#include <cstddef>
#include <cstdint>

namespace mjnet_detail {
void EncipherBlocksAvx2(uint8_t* q, size_t blocks, uint8_t* off, uint32_t* sum, uint32_t* kl,
                        uint32_t* kh);
void DecipherBlocksAvx2(uint8_t* q, size_t blocks, uint8_t* off, uint32_t* k);
bool HasAvx2();
void EncipherBlocksSsse3(uint8_t* q, size_t blocks, uint8_t* off, uint32_t* sum, uint32_t* kl,
                         uint32_t* kh);
void DecipherBlocksSsse3(uint8_t* q, size_t blocks, uint8_t* off, uint32_t* k);
bool HasSsse3();
void EncipherBlocksAvx512Vbmi(uint8_t* q, size_t blocks, uint8_t* off, uint32_t* sum, uint32_t* kl,
                              uint32_t* kh);
void DecipherBlocksAvx512Vbmi(uint8_t* q, size_t blocks, uint8_t* off, uint32_t* k);
bool HasAvx512Vbmi();
}  // namespace mjnet_detail
