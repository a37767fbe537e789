/*
 * Turns the client's digest text into a libsodium argon2id string and checks later digests against
 * it. That string carries its own salt and cost limits, so VerifyPassword needs no cost argument
 * and hashes made at an earlier cost setting still verify. Hashing, checking and token making call
 * SodiumReady first, while the length and character checks need no library at all.
 */
#include "server/store/PasswordHash.h"

#include <sodium.h>

namespace mjserver {
namespace {

bool SodiumReady() {
  // sodium_init gives 0 the first time, 1 if already done and -1 on failure, so both 0 and 1 count
  // as ready. The static makes it run once, even when threads arrive together.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::optional<PasswordCost> ParsePasswordCost(std::string_view name) {
  if (name == "min") return PasswordCost::kMinimum;
  if (name == "interactive") return PasswordCost::kInteractive;
  if (name == "moderate") return PasswordCost::kModerate;
  return std::nullopt;
}

// Must name the same limits that HashPassword picks for each cost, or memory planned from this
// figure will not match what a hash takes.
size_t PasswordHashBytes(PasswordCost cost) {
  switch (cost) {
    case PasswordCost::kMinimum:
      return crypto_pwhash_MEMLIMIT_MIN;
    case PasswordCost::kModerate:
      return crypto_pwhash_MEMLIMIT_MODERATE;
    case PasswordCost::kInteractive:
      break;
  }
  return crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

bool IsDigestText(std::string_view digest) {
  if (digest.size() != 32) return false;
  for (char c : digest)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<std::string> HashPassword(std::string_view digest, PasswordCost cost) {
  if (!SodiumReady()) return std::nullopt;
  unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
  size_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  if (cost == PasswordCost::kMinimum) {
    ops = crypto_pwhash_OPSLIMIT_MIN;
    mem = crypto_pwhash_MEMLIMIT_MIN;
  } else if (cost == PasswordCost::kModerate) {
    ops = crypto_pwhash_OPSLIMIT_MODERATE;
    mem = crypto_pwhash_MEMLIMIT_MODERATE;
  }
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, digest.data(), digest.size(), ops, mem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  return std::string(out);
}

bool VerifyPassword(const std::string& hash, std::string_view digest) {
  // STRBYTES counts the closing zero, so a stored string that long cannot be a valid hash. An
  // account with an empty hash matches no password.
  if (!SodiumReady() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), digest.data(), digest.size()) == 0;
}

std::string RandomToken() {
  SodiumReady();
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  // 16 bytes give 32 digits, and sodium_bin2hex also writes a closing zero, hence 33.
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  return std::string(hex, 32);
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace mjserver
