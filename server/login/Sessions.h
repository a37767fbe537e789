#pragma once
// Logon sessions: one per account, made by each logon and replaced by the
// next one. The session token is the "room password" text the client sends to
// every room; the peer address ties tool-server requests, which name a user id
// but carry no proof of it, to the machine that logged on.
//
// Sessions are kept in the database (a hash of the token, never the token), so
// players get back into their rooms after a restart; one unused for a day ends.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mjserver {

class Database;

class Sessions {
 public:
  static constexpr int64_t kUnusedLifetimeMs = 24LL * 60 * 60 * 1000;

  // db may be null (sessions end with the process); wall_ms gives milliseconds
  // since the epoch, since a session's age must survive a restart.
  Sessions(Database* db, std::function<int64_t()> wall_ms);
  // In memory only, on the system clock.
  Sessions();

  // A new token for the user from that address; an older session ends.
  std::string Begin(uint32_t user_id, const std::string& address);
  // A fresh token for a live session (after an account change); empty if none.
  std::string Renew(uint32_t user_id);
  // Both count as a use of the session when they succeed.
  bool CheckToken(uint32_t user_id, std::string_view token);
  bool FromPeer(uint32_t user_id, const std::string& address);
  void End(uint32_t user_id);
  size_t size() const { return sessions_.size(); }

 private:
  struct Session {
    std::vector<uint8_t> token_hash;
    std::string address;
    int64_t last_used_ms = 0;
    int64_t stored_used_ms = 0;  // last_used_ms as the database has it
  };
  // The live session of the user (loaded from the database when needed), or null.
  Session* Live(uint32_t user_id, int64_t now);
  // The stored session again, in place of the one held here.
  Session* Reload(uint32_t user_id, int64_t now);
  void Used(uint32_t user_id, Session& s, int64_t now);
  void Store(uint32_t user_id, const Session& s);
  void DropExpired(int64_t now);

  Database* db_;
  std::function<int64_t()> wall_ms_;
  std::unordered_map<uint32_t, Session> sessions_;
  unsigned begun_ = 0;
};

}  // namespace mjserver
