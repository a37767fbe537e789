#pragma once
// MD5 (RFC 1321) and the password digest every logon and password request carries.

#include <cstddef>
#include <cstdint>

class CMD5 {
 public:
  CMD5() { MD5Init(); }
  void MD5Init();
  void MD5Update(const void* data, size_t size);
  // Writes the 16-byte digest; the object must be re-initialised before further use.
  void MD5Final(uint8_t digest[16]);

 private:
  void Transform(const uint8_t block[64]);

  uint32_t state_[4];
  uint64_t bit_count_;
  uint8_t buffer_[64];
};

class CMD5Encrypt {
 public:
  static constexpr size_t DIGEST_TEXT_SIZE = 33;  // 32 lowercase hex digits and a NUL
  // MD5 of strlen(text) bytes as lowercase hex; out receives exactly 33 bytes. A null text
  // digests as the empty text.
  static void EncryptData(const char* text, char* out);
};
