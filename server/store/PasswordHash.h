#pragma once
// Passwords arrive as the 32-hex MD5 text of the client; only a salted argon2id
// hash of that text is ever stored.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mjserver {

enum class PasswordCost {
  kMinimum,      // tests and benchmarks only: fast, weak
  kInteractive,  // the default for people
  kModerate,
};

std::optional<PasswordCost> ParsePasswordCost(std::string_view name);
// The memory one hash or check at that cost takes.
size_t PasswordHashBytes(PasswordCost cost);

// The 32 lowercase hexadecimal digits the client sends.
bool IsDigestText(std::string_view digest);

// Nothing when hashing failed (out of memory).
std::optional<std::string> HashPassword(std::string_view digest, PasswordCost cost);
bool VerifyPassword(const std::string& hash, std::string_view digest);

// 32 random hexadecimal digits.
std::string RandomToken();
// Compares without an early exit.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace mjserver
