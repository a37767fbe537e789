#pragma once
// Accounts, guests and scores in SQLite. Every statement is prepared with bound
// parameters; the schema carries its version in PRAGMA user_version and is
// migrated forward on open. One Database belongs to one thread (the server's
// event loop); it is not shared.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace mjserver {

struct Account {
  uint32_t user_id = 0;
  std::string account;   // ASCII letters and digits
  std::string nickname;  // GB2312
  uint8_t gender = 1;
  uint32_t game_id = 0;
  uint8_t member_order = 0;
  uint8_t master_order = 0;
  int64_t gold = 0;
  int64_t bank = 0;
  int64_t tickets = 0;
  int64_t charm = 0;
  std::string password_hash;  // libsodium crypto_pwhash_str form
  bool needs_completion = false;  // a guest account the client should complete
};

struct NewAccount {
  std::string account;
  std::string nickname;
  uint8_t gender = 1;
  std::string password_hash;
  int64_t gold = 0;
  bool needs_completion = false;
  std::vector<uint8_t> guest_key;  // non-empty: also register as this device's guest
};

struct RankRow {
  uint32_t user_id = 0;
  std::string nickname;
  int64_t gold = 0;
};

enum class BankStatus { kOk, kNoUser, kNotCovered, kTooLarge, kStorage };

// A logon session as stored: a hash of its token, never the token.
struct StoredSession {
  std::vector<uint8_t> token_hash;
  std::string address;       // where the logon came from
  int64_t last_used_ms = 0;  // wall clock, milliseconds since the epoch
};

// A person's seat at an ordinary table, kept so a restarted room seats them again.
struct StoredSeat {
  uint32_t user_id = 0;
  uint16_t table = 0;
  uint16_t chair = 0;
  bool in_round = false;  // a round was running at that table
};

class Database {
 public:
  static constexpr int kSchemaVersion = 4;

  // path ":memory:" gives a private in-memory database.
  static std::unique_ptr<Database> Open(const std::string& path, std::string* error);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  int SchemaVersion();
  std::string JournalMode();

  std::optional<Account> FindById(uint32_t user_id);
  // Account names compare without regard to letter case.
  std::optional<Account> FindByAccount(std::string_view account);
  std::optional<uint32_t> FindGuest(std::span<const uint8_t> guest_key);
  bool AccountTaken(std::string_view account, uint32_t except_user = 0);
  bool NicknameTaken(std::string_view nickname, uint32_t except_user = 0);

  // The new user id, or nothing (name taken or storage failure) with a reason.
  std::optional<uint32_t> CreateAccount(const NewAccount& account, std::string* error);
  // Sets the account name (when given) or the nickname (when given), the
  // password hash and the gender in one transaction; clears needs_completion
  // when the account name changes.
  bool UpdateIdentity(uint32_t user_id, const std::optional<std::string>& account,
                      const std::optional<std::string>& nickname,
                      const std::string& password_hash, uint8_t gender);

  // Moves amount between gold and bank in one transaction (withdraw: bank to
  // gold). amount must be positive; balances never leave 0..INT32_MAX.
  BankStatus Bank(uint32_t user_id, bool withdraw, int64_t amount, int64_t* gold, int64_t* bank);
  // Adds each delta to gold in one transaction and counts the round in scores;
  // refuses all of them when any balance would leave the int32 range.
  bool ApplyDeltas(std::span<const std::pair<uint32_t, int64_t>> deltas);
  bool AddTickets(uint32_t user_id, int64_t tickets);

  // One session per user; a new one replaces the old.
  bool PutSession(uint32_t user_id, std::span<const uint8_t> token_hash, const std::string& address,
                  int64_t now_ms);
  std::optional<StoredSession> FindSession(uint32_t user_id);
  bool TouchSession(uint32_t user_id, int64_t now_ms);
  bool EndSession(uint32_t user_id);
  // Removes the sessions last used before cutoff_ms.
  bool DropSessionsBefore(int64_t cutoff_ms);

  // One seat per user and room; a new one replaces the old.
  bool PutSeat(uint16_t server_id, const StoredSeat& seat);
  bool EndSeat(uint16_t server_id, uint32_t user_id);
  bool SetTableInRound(uint16_t server_id, uint16_t table, bool in_round);
  std::vector<StoredSeat> SeatsOf(uint16_t server_id);
  // The round that was running when the room stopped: counted for everyone at
  // the table as drawn (no gold moves), and the table marked free of it.
  bool SettleInterruptedRound(uint16_t server_id, uint16_t table);

  // Rounds the user has finished (0 for none or an unknown user).
  int64_t RoundsOf(uint32_t user_id);

  std::vector<RankRow> TopByGold(int limit);
  // 1-based rank by gold, 0 for an unknown user.
  int RankOf(uint32_t user_id);

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  bool Migrate(std::string* error);
  bool Exec(const char* sql, std::string* error = nullptr);
  sqlite3_stmt* Prepare(const char* sql);

  sqlite3* db_;
  std::vector<std::pair<const char*, sqlite3_stmt*>> cache_;
};

}  // namespace mjserver
