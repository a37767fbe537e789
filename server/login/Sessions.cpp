#include "server/login/Sessions.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>

#include "server/store/Database.h"
#include "server/store/PasswordHash.h"

namespace mjserver {
namespace {

// Writing every use would cost a transaction per request; a day's lifetime
// does not need the last minute.
constexpr int64_t kStoreUseEveryMs = 60 * 1000;

std::vector<uint8_t> TokenHash(std::string_view token) {
  // Tokens are 128 random bits, so a plain hash is enough to keep them unusable
  // from a copy of the database.
  std::vector<uint8_t> h(crypto_generichash_BYTES);
  crypto_generichash(h.data(), h.size(), reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  return h;
}

}  // namespace

Sessions::Sessions(Database* db, std::function<int64_t()> wall_ms)
    : db_(db), wall_ms_(std::move(wall_ms)) {
  [[maybe_unused]] const int ready = sodium_init();  // idempotent; hashing works either way
  if (db_) db_->DropSessionsBefore(wall_ms_() - kUnusedLifetimeMs);
}

Sessions::Sessions()
    : Sessions(nullptr, [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
      }) {}

std::string Sessions::Begin(uint32_t user_id, const std::string& address) {
  const int64_t now = wall_ms_();
  if (++begun_ % 1024 == 0) DropExpired(now);
  const std::string token = RandomToken();
  Session& s = sessions_[user_id];
  s.token_hash = TokenHash(token);
  s.address = address;
  s.last_used_ms = s.stored_used_ms = now;
  Store(user_id, s);
  return token;
}

std::string Sessions::Renew(uint32_t user_id) {
  const int64_t now = wall_ms_();
  Session* s = Live(user_id, now);
  if (!s) return {};
  const std::string token = RandomToken();
  s->token_hash = TokenHash(token);
  s->last_used_ms = s->stored_used_ms = now;
  Store(user_id, *s);
  return token;
}

bool Sessions::CheckToken(uint32_t user_id, std::string_view token) {
  const int64_t now = wall_ms_();
  const std::vector<uint8_t> h = TokenHash(token);
  auto matches = [&](const Session& s) {
    return s.token_hash.size() == h.size() &&
           sodium_memcmp(s.token_hash.data(), h.data(), h.size()) == 0;
  };
  Session* s = Live(user_id, now);
  // Another process (the login server) may have begun a newer session since.
  if (s && !matches(*s) && db_) s = Reload(user_id, now);
  if (!s || !matches(*s)) return false;
  Used(user_id, *s, now);
  return true;
}

bool Sessions::FromPeer(uint32_t user_id, const std::string& address) {
  const int64_t now = wall_ms_();
  Session* s = Live(user_id, now);
  if (s && s->address != address && db_) s = Reload(user_id, now);
  if (!s || s->address != address) return false;
  Used(user_id, *s, now);
  return true;
}

Sessions::Session* Sessions::Reload(uint32_t user_id, int64_t now) {
  sessions_.erase(user_id);
  return Live(user_id, now);
}

void Sessions::End(uint32_t user_id) {
  sessions_.erase(user_id);
  if (db_) db_->EndSession(user_id);
}

Sessions::Session* Sessions::Live(uint32_t user_id, int64_t now) {
  auto it = sessions_.find(user_id);
  if (it == sessions_.end()) {
    if (!db_) return nullptr;
    auto stored = db_->FindSession(user_id);
    if (!stored) return nullptr;
    Session s;
    s.token_hash = std::move(stored->token_hash);
    s.address = std::move(stored->address);
    s.last_used_ms = s.stored_used_ms = stored->last_used_ms;
    it = sessions_.emplace(user_id, std::move(s)).first;
  }
  if (now - it->second.last_used_ms > kUnusedLifetimeMs) {
    End(user_id);
    return nullptr;
  }
  return &it->second;
}

void Sessions::Used(uint32_t user_id, Session& s, int64_t now) {
  s.last_used_ms = std::max(s.last_used_ms, now);
  if (db_ && s.last_used_ms - s.stored_used_ms >= kStoreUseEveryMs &&
      db_->TouchSession(user_id, s.last_used_ms))
    s.stored_used_ms = s.last_used_ms;
}

void Sessions::Store(uint32_t user_id, const Session& s) {
  // A session that cannot be stored still works until the process ends.
  if (db_) db_->PutSession(user_id, s.token_hash, s.address, s.last_used_ms);
}

void Sessions::DropExpired(int64_t now) {
  std::erase_if(sessions_,
                [&](const auto& e) { return now - e.second.last_used_ms > kUnusedLifetimeMs; });
  // The stored last use may lag the one here by up to kStoreUseEveryMs.
  if (db_) db_->DropSessionsBefore(now - kUnusedLifetimeMs - kStoreUseEveryMs);
}

}  // namespace mjserver
