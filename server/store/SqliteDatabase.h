/*
 * Declares the Database kept in one SQLite connection, which the object holds for its whole life
 * together with its prepared statements. The constructor is private, so instances come from Open,
 * which hands them out as plain Database pointers. GoldOf is not overridden here, so the base
 * class version serves it.
 */
#pragma once
// The embedded storage: one SQLite file, its schema version in PRAGMA user_version.
#include "server/store/Database.h"

// Declared here so that includers of this header do not need sqlite3.h.
struct sqlite3;
struct sqlite3_stmt;

namespace mjserver {

class SqliteDatabase final : public Database {
 public:
  // path ":memory:" gives a private in-memory database.
  static std::unique_ptr<Database> Open(const std::string& path, std::string* error);
  ~SqliteDatabase() override;
  // A copy would share the raw connection and statement pointers with its source, and both would
  // then release them.
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  int SchemaVersion() override;
  std::string JournalMode() override;
  std::optional<Account> FindById(uint32_t user_id) override;
  std::optional<Account> FindByAccount(std::string_view account) override;
  std::optional<uint32_t> FindGuest(std::span<const uint8_t> guest_key) override;
  // A default argument comes from the static type used in the call, so this 0 must stay equal to
  // the one in Database.
  bool AccountTaken(std::string_view account, uint32_t except_user = 0) override;
  bool NicknameTaken(std::string_view nickname, uint32_t except_user = 0) override;
  std::optional<uint32_t> CreateAccount(const NewAccount& account, std::string* error) override;
  bool UpdateIdentity(uint32_t user_id, const std::optional<std::string>& account,
                      const std::optional<std::string>& nickname, const std::string& password_hash,
                      uint8_t gender) override;
  BankStatus Bank(uint32_t user_id, bool withdraw, int64_t amount, int64_t* gold,
                  int64_t* bank) override;
  bool ApplyDeltas(std::span<const std::pair<uint32_t, int64_t>> deltas) override;
  bool AddTickets(uint32_t user_id, int64_t tickets) override;
  bool PutSession(uint32_t user_id, std::span<const uint8_t> token_hash, const std::string& address,
                  int64_t now_ms) override;
  std::optional<StoredSession> FindSession(uint32_t user_id) override;
  bool TouchSession(uint32_t user_id, int64_t now_ms) override;
  bool EndSession(uint32_t user_id) override;
  bool DropSessionsBefore(int64_t cutoff_ms) override;
  bool PutSeat(uint16_t server_id, const StoredSeat& seat) override;
  bool EndSeat(uint16_t server_id, uint32_t user_id) override;
  bool SetTableInRound(uint16_t server_id, uint16_t table, bool in_round) override;
  std::vector<StoredSeat> SeatsOf(uint16_t server_id) override;
  bool SettleInterruptedRound(uint16_t server_id, uint16_t table) override;
  int64_t RoundsOf(uint32_t user_id) override;
  std::vector<std::pair<uint16_t, bool>> SeatsOfUser(uint32_t user_id) override;
  bool PutOnline(uint16_t server_id, uint32_t online, int64_t now_ms) override;
  std::optional<uint32_t> OnlineOf(uint16_t server_id, int64_t since_ms) override;
  std::vector<RankRow> TopByGold(int limit) override;
  int RankOf(uint32_t user_id) override;
  bool Export(DatabaseSnapshot* out, std::string* error) override;
  bool Import(const DatabaseSnapshot& in, std::string* error) override;
  std::optional<DatabaseTotals> Totals() override;

 private:
  explicit SqliteDatabase(sqlite3* db) : db_(db) {}
  bool Migrate(std::string* error);
  bool Exec(const char* sql, std::string* error = nullptr);
  sqlite3_stmt* Prepare(const char* sql);

  sqlite3* db_;
  // The SQL is held by pointer, not copied, so text given to Prepare has to outlive the entry;
  // string literals do. SQLite wants these statements finalized before their connection is closed.
  std::vector<std::pair<const char*, sqlite3_stmt*>> cache_;
};

}  // namespace mjserver
