#pragma once
// What the login, tool and room servers share: storage, sessions, the room
// list, settings and a clock. Owned by PlatformServer (or by a test).
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/ServerConfig.h"
#include "server/login/Sessions.h"
#include "server/room/RoomLimits.h"
#include "server/store/Database.h"
#include "server/store/PasswordHash.h"

namespace mjserver {

struct ServiceSettings {
  PasswordCost password_cost = PasswordCost::kInteractive;
  int64_t initial_gold = 10000;
  int free_logon_failures = 3;  // failed logons of one account before pauses start
  int64_t logon_pause_ms = 2000;  // first pause; doubles with each failure, at most 5 minutes
  int64_t computer_wait_ms = 3000;   // empty chairs are given to computer players after this
  int64_t computer_think_ms = 1000;
  int64_t reconnect_grace_ms = 120000;  // a dropped person keeps the seat this long
  // A person seated at an ordinary table and not ready this long after sitting
  // down or after a round is stood up; 0: never.
  int start_clock_s = 30;
  // Computer players join a private table without a password once every person
  // there has been ready this long (never one with a password).
  int64_t private_fill_ms = 10000;
  int tick_ms = 50;
  uint64_t game_seed = 0;
  RoomLimits room_limits;  // seat changes and room entries per user
};

// What the login and tool servers ask of the rooms.
class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;
  virtual uint32_t OnlineCount(uint16_t server_id) const = 0;
  // Seated at a table whose round is running (the bank is closed then).
  virtual bool UserPlaying(uint32_t user_id) const = 0;
  // Gold or bank changed outside the rooms.
  virtual void BalanceChanged(uint32_t user_id) = 0;
  // The minimum score of the room where the user is seated at a table (the
  // highest one if several); nothing when not seated anywhere.
  virtual std::optional<int64_t> SeatedMinScore(uint32_t user_id) const = 0;
};

// Slows down repeated failures of one key (an account name, a bank user).
class FailureLimiter {
 public:
  FailureLimiter(int free_failures, int64_t pause_ms) : free_(free_failures), pause_ms_(pause_ms) {}
  // 0 when an attempt is allowed now, else the milliseconds left to wait.
  int64_t WaitMs(const std::string& key, int64_t now_ms) const {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.until_ms <= now_ms) return 0;
    return it->second.until_ms - now_ms;
  }
  void Failed(const std::string& key, int64_t now_ms) {
    if (entries_.size() > 100000) entries_.clear();  // bounded; forgetting only helps attackers briefly
    Entry& e = entries_[key];
    ++e.failures;
    if (e.failures > free_) {
      int64_t pause = pause_ms_;
      for (int i = free_ + 1; i < e.failures && pause < 300000; ++i) pause *= 2;
      e.until_ms = now_ms + std::min<int64_t>(pause, 300000);
    }
  }
  void Succeeded(const std::string& key) { entries_.erase(key); }

 private:
  struct Entry {
    int failures = 0;
    int64_t until_ms = 0;
  };
  int free_;
  int64_t pause_ms_;
  std::unordered_map<std::string, Entry> entries_;
};

struct ServiceContext {
  Database* db = nullptr;
  Sessions* sessions = nullptr;
  std::vector<RoomConfig> rooms;
  ServiceSettings settings;
  RoomDirectory* directory = nullptr;  // may be null (no rooms running)
  std::function<int64_t()> now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  // Milliseconds since the epoch, for what must keep its age across a restart.
  std::function<int64_t()> wall_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
};

// Account names: ASCII letters and digits, 4 to 16 bytes.
inline bool ValidAccountName(std::string_view name) {
  if (name.size() < 4 || name.size() > 16) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Gold and other balances travel as 32-bit fields.
inline int32_t Wire32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace mjserver
