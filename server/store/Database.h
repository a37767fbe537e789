#pragma once
// Accounts, guests, scores, logon sessions and seats. One Database belongs to
// one thread (the server's event loop); it is not shared.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

struct DatabaseTotals {
  int64_t accounts = 0, gold = 0, bank = 0, tickets = 0, charm = 0;
  int64_t guests = 0, rounds = 0, wins = 0, total_delta = 0, sessions = 0, seats = 0;
  bool operator==(const DatabaseTotals&) const = default;
};

struct DatabaseSnapshot {
  struct AccountRow {
    Account account;
    int64_t created_at = 0;
  };
  struct GuestRow {
    std::vector<uint8_t> guest_key;
    uint32_t user_id = 0;
  };
  struct ScoreRow {
    uint32_t user_id = 0;
    int64_t rounds = 0, wins = 0, total_delta = 0;
  };
  struct SessionRow {
    uint32_t user_id = 0;
    StoredSession session;
  };
  struct SeatRow {
    uint16_t server_id = 0;
    StoredSeat seat;
  };
  std::vector<AccountRow> accounts;
  std::vector<GuestRow> guests;
  std::vector<ScoreRow> scores;
  std::vector<SessionRow> sessions;
  std::vector<SeatRow> seats;
};

// Everything in storage one process needs. Two kinds: SQLite (embedded, the
// default) and PostgreSQL (shared by several processes on several hosts).
// Both keep the same versioned schema, migrated forward on open, and run only
// prepared statements with bound parameters.
class Database {
 public:
  static constexpr int kSchemaVersion = 5;

  // target: a SQLite file (":memory:" gives a private in-memory database) or a
  // postgresql:// URL, whose password comes from PGPASSFILE, ~/.pgpass or the
  // environment and never from the URL itself.
  static std::unique_ptr<Database> Open(const std::string& target, std::string* error);
  static bool IsPostgresUrl(std::string_view target);
  virtual ~Database() = default;

  virtual int SchemaVersion() = 0;
  virtual std::string JournalMode() = 0;  // SQLite's; empty elsewhere

  virtual std::optional<Account> FindById(uint32_t user_id) = 0;
  // Account names compare without regard to letter case.
  virtual std::optional<Account> FindByAccount(std::string_view account) = 0;
  virtual std::optional<uint32_t> FindGuest(std::span<const uint8_t> guest_key) = 0;
  virtual bool AccountTaken(std::string_view account, uint32_t except_user = 0) = 0;
  virtual bool NicknameTaken(std::string_view nickname, uint32_t except_user = 0) = 0;

  // The new user id, or nothing (name taken or storage failure) with a reason.
  virtual std::optional<uint32_t> CreateAccount(const NewAccount& account, std::string* error) = 0;
  // Sets the account name (when given) or the nickname (when given), the
  // password hash and the gender in one transaction; clears needs_completion
  // when the account name changes.
  virtual bool UpdateIdentity(uint32_t user_id, const std::optional<std::string>& account,
                              const std::optional<std::string>& nickname,
                              const std::string& password_hash, uint8_t gender) = 0;

  // Moves amount between gold and bank in one transaction (withdraw: bank to
  // gold). amount must be positive; balances never leave 0..INT32_MAX.
  virtual BankStatus Bank(uint32_t user_id, bool withdraw, int64_t amount, int64_t* gold,
                          int64_t* bank) = 0;
  // Adds each delta to gold in one transaction and counts the round in scores;
  // refuses all of them when any balance would leave the int32 range.
  virtual bool ApplyDeltas(std::span<const std::pair<uint32_t, int64_t>> deltas) = 0;
  // The gold in hand of each of these users that exists, by user id (one query
  // where the database is across the network).
  virtual std::vector<std::pair<uint32_t, int64_t>> GoldOf(std::span<const uint32_t> user_ids);
  virtual bool AddTickets(uint32_t user_id, int64_t tickets) = 0;

  // One session per user; a new one replaces the old.
  virtual bool PutSession(uint32_t user_id, std::span<const uint8_t> token_hash,
                          const std::string& address, int64_t now_ms) = 0;
  virtual std::optional<StoredSession> FindSession(uint32_t user_id) = 0;
  virtual bool TouchSession(uint32_t user_id, int64_t now_ms) = 0;
  virtual bool EndSession(uint32_t user_id) = 0;
  // Removes the sessions last used before cutoff_ms.
  virtual bool DropSessionsBefore(int64_t cutoff_ms) = 0;

  // One seat per user and room; a new one replaces the old.
  virtual bool PutSeat(uint16_t server_id, const StoredSeat& seat) = 0;
  virtual bool EndSeat(uint16_t server_id, uint32_t user_id) = 0;
  virtual bool SetTableInRound(uint16_t server_id, uint16_t table, bool in_round) = 0;
  virtual std::vector<StoredSeat> SeatsOf(uint16_t server_id) = 0;
  // The round that was running when the room stopped: counted for everyone at
  // the table as drawn (no gold moves), and the table marked free of it.
  virtual bool SettleInterruptedRound(uint16_t server_id, uint16_t table) = 0;
  // Rounds the user has finished (0 for none or an unknown user).
  virtual int64_t RoundsOf(uint32_t user_id) = 0;
  // The rooms the user has a seat in, each with whether a round runs there.
  virtual std::vector<std::pair<uint16_t, bool>> SeatsOfUser(uint32_t user_id) = 0;

  // What each room process tells the others: its count of people.
  virtual bool PutOnline(uint16_t server_id, uint32_t online, int64_t now_ms) = 0;
  // The count a room last told, if told at or after since_ms.
  virtual std::optional<uint32_t> OnlineOf(uint16_t server_id, int64_t since_ms) = 0;

  virtual std::vector<RankRow> TopByGold(int limit) = 0;
  // 1-based rank by gold, 0 for an unknown user.
  virtual int RankOf(uint32_t user_id) = 0;

  // Copying a whole database (the SQLite file into PostgreSQL): every row as
  // stored, and the sums that must come out unchanged.
  virtual bool Export(DatabaseSnapshot* out, std::string* error) = 0;
  // Into an empty database only, in one transaction.
  virtual bool Import(const DatabaseSnapshot& in, std::string* error) = 0;
  virtual std::optional<DatabaseTotals> Totals() = 0;
};

}  // namespace mjserver
