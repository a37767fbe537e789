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

#include "server/base/ServerConfig.h"
#include "server/login/Sessions.h"
#include "server/room/RoomLimits.h"
#include "server/store/Database.h"
#include "server/store/PasswordHash.h"

namespace mjserver {

class WorkerPool;

struct ServiceSettings {
  PasswordCost password_cost = PasswordCost::kInteractive;
  int64_t initial_gold = 10000;
  int free_logon_failures = 3;  // failed logons of one account from one address before pauses start
  int free_address_failures = 10;  // failed logons from one address, over all accounts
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
  int64_t shuffle_value_ms = 3000;  // a person's client answers the shuffle commitment in this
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

// Slows down repeated failures of one key (an account at an address, an
// address, a bank user). A key with no failure for kForgetMs starts afresh.
class FailureLimiter {
 public:
  static constexpr int64_t kForgetMs = 15 * 60 * 1000;
  static constexpr int64_t kMaxPauseMs = 5 * 60 * 1000;
  FailureLimiter(int free_failures, int64_t pause_ms) : free_(free_failures), pause_ms_(pause_ms) {}
  // 0 when an attempt is allowed now, else the milliseconds left to wait.
  int64_t WaitMs(const std::string& key, int64_t now_ms) const {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.until_ms <= now_ms) return 0;
    return it->second.until_ms - now_ms;
  }
  // Counts a failure; past the free ones each starts a pause twice the last.
  void Failed(const std::string& key, int64_t now_ms) {
    if (entries_.size() >= kMaxEntries) Forget(now_ms);
    Entry& e = entries_[key];
    if (now_ms - std::max(e.last_ms, e.until_ms) > kForgetMs) e = Entry{};
    ++e.failures;
    e.last_ms = now_ms;
    if (e.failures > free_) {
      int64_t pause = pause_ms_;
      for (int i = free_ + 1; i < e.failures && pause < kMaxPauseMs; ++i) pause *= 2;
      e.until_ms = now_ms + std::min<int64_t>(pause, kMaxPauseMs);
    }
  }
  // Takes back one failure counted ahead of an attempt that then succeeded.
  void Undo(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.failures == 0) return;
    if (--it->second.failures <= free_) it->second.until_ms = 0;
  }
  void Succeeded(const std::string& key) { entries_.erase(key); }

 private:
  static constexpr size_t kMaxEntries = 100000;
  void Forget(int64_t now_ms) {
    std::erase_if(entries_, [&](const auto& kv) {
      return now_ms - std::max(kv.second.last_ms, kv.second.until_ms) > kForgetMs ||
             kv.second.until_ms <= now_ms;
    });
    // Still full: forgetting all only helps an attacker briefly.
    if (entries_.size() >= kMaxEntries) entries_.clear();
  }
  struct Entry {
    int failures = 0;
    int64_t last_ms = 0;
    int64_t until_ms = 0;
  };
  int free_;
  int64_t pause_ms_;
  std::unordered_map<std::string, Entry> entries_;
};

// Failed logons, counted per account at one source address (so nobody locks
// the owner out from elsewhere) and per source address over all accounts (so
// one address cannot try name after name). An attempt counts as failed from
// the moment it starts, so attempts running at once cannot pass the limit.
class LogonLimiter {
 public:
  explicit LogonLimiter(const ServiceSettings& s)
      : pairs_(s.free_logon_failures, s.logon_pause_ms),
        addresses_(s.free_address_failures, s.logon_pause_ms) {}
  enum Outcome { kSucceeded, kFailed, kNotTried };
  // 0: the attempt goes ahead (call Finished with its outcome). Else the
  // milliseconds to wait; the refused attempt still counts as a failure.
  int64_t Start(const std::string& account, const std::string& address, int64_t now_ms) {
    const std::string pair = Pair(account, address);
    const bool paused = pairs_.WaitMs(pair, now_ms) > 0 || addresses_.WaitMs(address, now_ms) > 0;
    pairs_.Failed(pair, now_ms);
    addresses_.Failed(address, now_ms);
    if (!paused) return 0;
    return std::max<int64_t>(
        1, std::max(pairs_.WaitMs(pair, now_ms), addresses_.WaitMs(address, now_ms)));
  }
  // kNotTried: the server could not check it (busy); it counts for nothing.
  void Finished(const std::string& account, const std::string& address, Outcome outcome) {
    if (outcome == kFailed) return;
    if (outcome == kSucceeded)
      pairs_.Succeeded(Pair(account, address));
    else
      pairs_.Undo(Pair(account, address));
    addresses_.Undo(address);
  }

 private:
  static std::string Pair(const std::string& account, const std::string& address) {
    return account + "@" + address;
  }
  FailureLimiter pairs_;
  FailureLimiter addresses_;
};

struct ServiceContext {
  Database* db = nullptr;
  Sessions* sessions = nullptr;
  std::vector<RoomConfig> rooms;
  std::string advertised_address;  // the rooms' address in the server list; empty: local
  ServiceSettings settings;
  RoomDirectory* directory = nullptr;  // may be null (no rooms running)
  WorkerPool* workers = nullptr;  // slow work (password hashing); null: done inline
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
