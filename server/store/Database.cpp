/*
 * Keeps accounts, guests, scores, sessions, seats and room head counts in SQLite. Opening a file
 * sets the connection up and then brings its schema to the current version, before a caller gets
 * the object. Each operation fetches a prepared statement from the connection's cache and wraps it
 * in a short-lived guard that binds, steps and resets it. Changes that span several statements
 * also run inside a transaction guard that rolls back on an early return. All operations share the
 * one connection, so transactions cannot nest.
 */
#include <sqlite3.h>

#include <climits>

#include "server/store/SqliteDatabase.h"

namespace mjserver {
namespace {

// One migration per schema version; never edit one that has shipped.
const char* const kMigrations[] = {
    // 1: accounts and guests
    "CREATE TABLE accounts ("
    "  user_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  account TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    "  nickname BLOB NOT NULL,"
    "  gender INTEGER NOT NULL DEFAULT 1,"
    "  game_id INTEGER NOT NULL DEFAULT 0,"
    "  member_order INTEGER NOT NULL DEFAULT 0,"
    "  master_order INTEGER NOT NULL DEFAULT 0,"
    "  gold INTEGER NOT NULL DEFAULT 0,"
    "  bank INTEGER NOT NULL DEFAULT 0,"
    "  tickets INTEGER NOT NULL DEFAULT 0,"
    "  charm INTEGER NOT NULL DEFAULT 0,"
    "  password_hash TEXT NOT NULL,"
    "  needs_completion INTEGER NOT NULL DEFAULT 0,"
    "  created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')));"
    "CREATE INDEX accounts_nickname ON accounts(nickname);"
    "CREATE TABLE guests ("
    "  guest_key BLOB PRIMARY KEY,"
    "  user_id INTEGER NOT NULL REFERENCES accounts(user_id) ON DELETE CASCADE);",
    // 2: round results for ranks
    "CREATE TABLE scores ("
    "  user_id INTEGER PRIMARY KEY REFERENCES accounts(user_id) ON DELETE CASCADE,"
    "  rounds INTEGER NOT NULL DEFAULT 0,"
    "  wins INTEGER NOT NULL DEFAULT 0,"
    "  total_delta INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX accounts_gold ON accounts(gold DESC, user_id);",
    // 3: logon sessions, so room tokens outlive a restart
    "CREATE TABLE sessions ("
    "  user_id INTEGER PRIMARY KEY REFERENCES accounts(user_id) ON DELETE CASCADE,"
    "  token_hash BLOB NOT NULL,"
    "  address TEXT NOT NULL,"
    "  last_used_ms INTEGER NOT NULL);",
    // 4: seats, so a restarted room seats its players again
    "CREATE TABLE seats ("
    "  server_id INTEGER NOT NULL,"
    "  user_id INTEGER NOT NULL REFERENCES accounts(user_id) ON DELETE CASCADE,"
    "  table_id INTEGER NOT NULL,"
    "  chair INTEGER NOT NULL,"
    "  in_round INTEGER NOT NULL DEFAULT 0,"
    "  PRIMARY KEY(server_id, user_id));"
    "CREATE INDEX seats_table ON seats(server_id, table_id);",
    // 5: people per room, told by each room process
    "CREATE TABLE rooms_online ("
    "  server_id INTEGER PRIMARY KEY,"
    "  online INTEGER NOT NULL,"
    "  told_ms INTEGER NOT NULL);",
};
// Entry v takes a database from version v to v+1, so the array and kSchemaVersion have to grow
// together.
static_assert(sizeof(kMigrations) / sizeof(kMigrations[0]) == Database::kSchemaVersion);

// Binds, steps and resets one cached statement.
class Query {
 public:
  // A null statement, which is what Prepare gives on failure, is accepted: binding then does
  // nothing and Step returns SQLITE_MISUSE, so callers need only check the step. Columns may be
  // read only after SQLITE_ROW.
  explicit Query(sqlite3_stmt* s) : s_(s) {}
  // The statement goes back to the cache, not away. Without the reset, a SELECT left on a row
  // would hold its read open, and the next user could not bind new values. Resetting alone keeps
  // the old bindings, hence the second call.
  ~Query() {
    if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  bool valid() const { return s_ != nullptr; }
  Query& Int(int i, int64_t v) {
    if (s_) sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Query& Text(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's buffer may go before
    // the step.
    if (s_) sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& Blob(int i, std::span<const uint8_t> v) {
    if (s_) sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Nicknames are stored as BLOB, and SQLite never finds a BLOB equal to a TEXT value. Writes and
  // lookups of a nickname must both bind this way, or NicknameTaken would match nothing.
  Query& BlobText(int i, std::string_view v) {
    if (s_) sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return s_ ? sqlite3_step(s_) : SQLITE_MISUSE; }
  bool Done() { return Step() == SQLITE_DONE; }
  int64_t ColInt(int c) { return sqlite3_column_int64(s_, c); }
  // Reads by pointer and length, so zero bytes inside a value survive; hashes and guest keys come
  // through here too. NULL and a zero-length value both give an empty string.
  std::string ColText(int c) {
    const void* p = sqlite3_column_blob(s_, c);
    const int n = sqlite3_column_bytes(s_, c);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

 private:
  sqlite3_stmt* s_;
};

// ReadAccount reads these by position, so the order here and the indices there must change
// together. Export appends created_at, which makes it column 13.
constexpr const char* kAccountColumns =
    "user_id, account, nickname, gender, game_id, member_order, master_order, gold, bank, "
    "tickets, charm, password_hash, needs_completion";

Account ReadAccount(Query& q) {
  Account a;
  a.user_id = static_cast<uint32_t>(q.ColInt(0));
  a.account = q.ColText(1);
  a.nickname = q.ColText(2);
  a.gender = static_cast<uint8_t>(q.ColInt(3));
  a.game_id = static_cast<uint32_t>(q.ColInt(4));
  a.member_order = static_cast<uint8_t>(q.ColInt(5));
  a.master_order = static_cast<uint8_t>(q.ColInt(6));
  a.gold = q.ColInt(7);
  a.bank = q.ColInt(8);
  a.tickets = q.ColInt(9);
  a.charm = q.ColInt(10);
  a.password_hash = q.ColText(11);
  a.needs_completion = q.ColInt(12) != 0;
  return a;
}

// Rolls back unless committed.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at the start, so values read inside the transaction cannot be
  // changed by another connection before they are written back. BEGIN fails if this connection
  // already has a transaction open, so a method that uses this guard must not call another that
  // does.
  explicit Transaction(sqlite3* db) : db_(db) {
    ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Queries declared after the transaction are destroyed before it, so their statements are
  // already reset when the rollback runs.
  ~Transaction() {
    if (ok_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool ok() const { return ok_; }
  bool Commit() {
    done_ = true;
    return ok_ && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }

 private:
  sqlite3* db_;
  bool ok_ = false;
  bool done_ = false;
};

// Zero is allowed and negative values are not: this is the range of a balance, not of a signed
// 32-bit number.
bool InInt32(int64_t v) { return v >= 0 && v <= INT32_MAX; }

}  // namespace

std::unique_ptr<Database> SqliteDatabase::Open(const std::string& path, std::string* error) {
  sqlite3* raw = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, so only one thread may use it at a
  // time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
    if (error) *error = raw ? sqlite3_errmsg(raw) : "cannot open database";
    // SQLite usually hands out a handle even when opening fails. It has to be closed, after its
    // message has been copied; closing null does nothing.
    sqlite3_close(raw);
    return nullptr;
  }
  // From here the object owns the handle, so each failing return below closes it through the
  // destructor.
  std::unique_ptr<SqliteDatabase> db(new SqliteDatabase(raw));
  // Waits up to five seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(raw, 5000);
  // SQLite leaves foreign keys off by default and the setting belongs to the connection. Without
  // it the ON DELETE CASCADE clauses in the schema would do nothing.
  if (!db->Exec("PRAGMA foreign_keys=ON", error)) return nullptr;
  // An in-memory database cannot use a write-ahead log, so it is left out there.
  if (path != ":memory:" && !db->Exec("PRAGMA journal_mode=WAL", error)) return nullptr;
  // With a write-ahead log, NORMAL syncs at checkpoints and not at each commit: a power cut can
  // lose the latest commits but does not corrupt the file.
  if (!db->Exec("PRAGMA synchronous=NORMAL", error)) return nullptr;
  if (!db->Migrate(error)) return nullptr;
  return db;
}

SqliteDatabase::~SqliteDatabase() {
  // sqlite3_close refuses to close a connection that still has prepared statements, so the cache
  // is finalized first.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

bool SqliteDatabase::Exec(const char* sql, std::string* error) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    if (error) *error = msg ? msg : "sqlite error";
    // The message is allocated by SQLite and has to be released with its own function, after the
    // copy into error.
    sqlite3_free(msg);
    return false;
  }
  return true;
}

// The same SQL gives the same statement object, so two live Query objects must not use the same
// text: the second would disturb the first one's bindings and position. A failed prepare returns
// null and is not cached, so the next call tries again.
sqlite3_stmt* SqliteDatabase::Prepare(const char* sql) {
  for (auto& [s, stmt] : cache_)
    if (s == sql) return stmt;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
  cache_.emplace_back(sql, stmt);
  return stmt;
}

// A new file has version 0 and runs all the migrations; one at version 3 runs kMigrations[3] and
// [4] and ends at 5. A newer schema is refused untouched.
bool SqliteDatabase::Migrate(std::string* error) {
  const int version = SchemaVersion();
  if (version > kSchemaVersion) {
    if (error) *error = "database schema is newer than this server";
    return false;
  }
  for (int v = version; v < kSchemaVersion; ++v) {
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    char pragma[64];
    std::snprintf(pragma, sizeof pragma, "PRAGMA user_version=%d", v + 1);
    if (!Exec(kMigrations[v], error) || !Exec(pragma, error) || !Exec("COMMIT", error)) {
      Exec("ROLLBACK");
      return false;
    }
  }
  return true;
}

int SqliteDatabase::SchemaVersion() {
  Query q(Prepare("PRAGMA user_version"));
  return q.Step() == SQLITE_ROW ? static_cast<int>(q.ColInt(0)) : -1;
}

std::string SqliteDatabase::JournalMode() {
  Query q(Prepare("PRAGMA journal_mode"));
  return q.Step() == SQLITE_ROW ? q.ColText(0) : std::string();
}

// One lookup per id. Unknown ids are left out, so the result can be shorter than the input and
// must be matched by id, not by position.
std::vector<std::pair<uint32_t, int64_t>> Database::GoldOf(std::span<const uint32_t> user_ids) {
  std::vector<std::pair<uint32_t, int64_t>> gold;
  for (uint32_t id : user_ids)
    if (auto a = FindById(id)) gold.emplace_back(id, a->gold);
  return gold;
}

std::optional<Account> SqliteDatabase::FindById(uint32_t user_id) {
  static const std::string sql = std::string("SELECT ") + kAccountColumns +
                                 " FROM accounts WHERE user_id=?1";
  Query q(Prepare(sql.c_str()));
  q.Int(1, user_id);
  if (q.Step() != SQLITE_ROW) return std::nullopt;
  return ReadAccount(q);
}

// The column is declared NOCASE, so ASCII letters match in either case here and in AccountTaken.
std::optional<Account> SqliteDatabase::FindByAccount(std::string_view account) {
  static const std::string sql = std::string("SELECT ") + kAccountColumns +
                                 " FROM accounts WHERE account=?1";
  Query q(Prepare(sql.c_str()));
  q.Text(1, account);
  if (q.Step() != SQLITE_ROW) return std::nullopt;
  return ReadAccount(q);
}

std::optional<uint32_t> SqliteDatabase::FindGuest(std::span<const uint8_t> guest_key) {
  Query q(Prepare("SELECT user_id FROM guests WHERE guest_key=?1"));
  q.Blob(1, guest_key);
  if (q.Step() != SQLITE_ROW) return std::nullopt;
  return static_cast<uint32_t>(q.ColInt(0));
}

// except_user leaves one account out of the check, so a user's own current name does not count as
// taken.
bool SqliteDatabase::AccountTaken(std::string_view account, uint32_t except_user) {
  Query q(Prepare("SELECT 1 FROM accounts WHERE account=?1 AND user_id<>?2"));
  q.Text(1, account).Int(2, except_user);
  return q.Step() == SQLITE_ROW;
}

bool SqliteDatabase::NicknameTaken(std::string_view nickname, uint32_t except_user) {
  Query q(Prepare("SELECT 1 FROM accounts WHERE nickname=?1 AND user_id<>?2"));
  q.BlobText(1, nickname).Int(2, except_user);
  return q.Step() == SQLITE_ROW;
}

// Account, score row and guest key are stored together or not at all: a return before the commit
// undoes the inserts already made.
std::optional<uint32_t> SqliteDatabase::CreateAccount(const NewAccount& a, std::string* error) {
  Transaction tx(db_);
  if (!tx.ok()) {
    if (error) *error = "storage busy";
    return std::nullopt;
  }
  // Checked under the write lock, so the name cannot be taken between this test and the insert;
  // the test gives the caller a clear reason where the UNIQUE constraint would give SQLite's
  // message.
  if (AccountTaken(a.account)) {
    if (error) *error = "account taken";
    return std::nullopt;
  }
  {
    Query q(Prepare(
        "INSERT INTO accounts(account, nickname, gender, gold, password_hash, needs_completion) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)"));
    q.Text(1, a.account).BlobText(2, a.nickname).Int(3, a.gender).Int(4, a.gold);
    q.Text(5, a.password_hash).Int(6, a.needs_completion ? 1 : 0);
    if (!q.Done()) {
      if (error) *error = sqlite3_errmsg(db_);
      return std::nullopt;
    }
  }
  // user_id is the table's rowid, so this is the new account's id. It has to be read before the
  // inserts below, which change the value. User 42 gets game id 100042.
  const auto id = static_cast<uint32_t>(sqlite3_last_insert_rowid(db_));
  {
    // Game ids are what players see; keep them well away from small numbers.
    Query q(Prepare("UPDATE accounts SET game_id=100000+user_id WHERE user_id=?1"));
    q.Int(1, id);
    if (!q.Done()) return std::nullopt;
  }
  {
    // The score row is made now because ApplyDeltas and SettleInterruptedRound only update
    // existing rows.
    Query q(Prepare("INSERT INTO scores(user_id) VALUES(?1)"));
    q.Int(1, id);
    if (!q.Done()) return std::nullopt;
  }
  // The guest key is a primary key, so a key already in use fails the insert and the new account
  // is rolled back with it.
  if (!a.guest_key.empty()) {
    Query q(Prepare("INSERT INTO guests(guest_key, user_id) VALUES(?1, ?2)"));
    q.Blob(1, a.guest_key).Int(2, id);
    if (!q.Done()) {
      if (error) *error = "guest exists";
      return std::nullopt;
    }
  }
  if (!tx.Commit()) {
    if (error) *error = sqlite3_errmsg(db_);
    return std::nullopt;
  }
  return id;
}

// An absent account or nickname keeps the stored one, while password hash and gender are written
// on each call. Only setting an account name clears needs_completion.
bool SqliteDatabase::UpdateIdentity(uint32_t user_id, const std::optional<std::string>& account,
                                    const std::optional<std::string>& nickname,
                                    const std::string& password_hash, uint8_t gender) {
  Transaction tx(db_);
  if (!tx.ok()) return false;
  if (account) {
    Query q(Prepare("UPDATE accounts SET account=?2, needs_completion=0 WHERE user_id=?1"));
    q.Int(1, user_id).Text(2, *account);
    // An UPDATE that matches no row still ends with SQLITE_DONE; the change count is what reveals
    // an unknown user.
    if (!q.Done() || sqlite3_changes(db_) != 1) return false;
  }
  if (nickname) {
    Query q(Prepare("UPDATE accounts SET nickname=?2 WHERE user_id=?1"));
    q.Int(1, user_id).BlobText(2, *nickname);
    if (!q.Done() || sqlite3_changes(db_) != 1) return false;
  }
  Query q(Prepare("UPDATE accounts SET password_hash=?2, gender=?3 WHERE user_id=?1"));
  q.Int(1, user_id).Text(2, password_hash).Int(3, gender);
  if (!q.Done() || sqlite3_changes(db_) != 1) return false;
  return tx.Commit();
}

// Moves gold between hand and bank. gold and bank are written only on kOk, with the balances after
// the move.
BankStatus SqliteDatabase::Bank(uint32_t user_id, bool withdraw, int64_t amount, int64_t* gold,
                                int64_t* bank) {
  // The bound also keeps the sum further down far from 64-bit overflow.
  if (amount <= 0 || amount > INT32_MAX) return BankStatus::kTooLarge;
  Transaction tx(db_);
  if (!tx.ok()) return BankStatus::kStorage;
  int64_t g = 0, b = 0;
  {
    Query q(Prepare("SELECT gold, bank FROM accounts WHERE user_id=?1"));
    q.Int(1, user_id);
    if (q.Step() != SQLITE_ROW) return BankStatus::kNoUser;
    g = q.ColInt(0);
    b = q.ColInt(1);
  }
  // The references pick the direction, so one set of checks serves both. Withdrawing 300 with gold
  // 500 and bank 1000 takes from b and adds to g, leaving gold 800 and bank 700.
  int64_t& from = withdraw ? b : g;
  int64_t& to = withdraw ? g : b;
  if (from < amount) return BankStatus::kNotCovered;
  if (to + amount > INT32_MAX) return BankStatus::kTooLarge;
  from -= amount;
  to += amount;
  Query q(Prepare("UPDATE accounts SET gold=?2, bank=?3 WHERE user_id=?1"));
  q.Int(1, user_id).Int(2, g).Int(3, b);
  if (!q.Done() || !tx.Commit()) return BankStatus::kStorage;
  *gold = g;
  *bank = b;
  return BankStatus::kOk;
}

// All changes are stored or none: an unknown user or a balance that would leave its range fails
// the whole round.
bool SqliteDatabase::ApplyDeltas(std::span<const std::pair<uint32_t, int64_t>> deltas) {
  Transaction tx(db_);
  if (!tx.ok()) return false;
  for (const auto& [user_id, delta] : deltas) {
    int64_t gold = 0;
    {
      // Read afresh for each entry, so a user listed twice is checked against the balance left by
      // the first entry.
      Query q(Prepare("SELECT gold FROM accounts WHERE user_id=?1"));
      q.Int(1, user_id);
      if (q.Step() != SQLITE_ROW) return false;
      gold = q.ColInt(0);
    }
    // The delta's own range is tested first, which keeps gold + delta from overflowing.
    if (delta > INT32_MAX || delta < -static_cast<int64_t>(INT32_MAX) || !InInt32(gold + delta))
      return false;
    Query u(Prepare("UPDATE accounts SET gold=gold+?2 WHERE user_id=?1"));
    u.Int(1, user_id).Int(2, delta);
    if (!u.Done()) return false;
    // Each entry counts as a round played, even with a delta of 0; ?2>0 is 1 or 0 in SQLite, so
    // only a gain counts as a win.
    Query s(Prepare(
        "UPDATE scores SET rounds=rounds+1, wins=wins+(?2>0), total_delta=total_delta+?2 "
        "WHERE user_id=?1"));
    s.Int(1, user_id).Int(2, delta);
    if (!s.Done()) return false;
  }
  return tx.Commit();
}

bool SqliteDatabase::AddTickets(uint32_t user_id, int64_t tickets) {
  if (tickets < 0 || tickets > INT32_MAX) return false;
  // The limit sits in the WHERE clause, so test and change are one statement and need no
  // transaction. No row changed means an unknown user or a total past the limit, and both return
  // false.
  Query q(Prepare(
      "UPDATE accounts SET tickets=tickets+?2 WHERE user_id=?1 AND tickets+?2<=2147483647"));
  q.Int(1, user_id).Int(2, tickets);
  return q.Done() && sqlite3_changes(db_) == 1;
}

// user_id is the primary key, so a user has one session and a new logon replaces the earlier
// token.
bool SqliteDatabase::PutSession(uint32_t user_id, std::span<const uint8_t> token_hash,
                                const std::string& address, int64_t now_ms) {
  Query q(
      Prepare("INSERT OR REPLACE INTO sessions(user_id, token_hash, address, last_used_ms) "
              "VALUES(?1, ?2, ?3, ?4)"));
  q.Int(1, user_id).Blob(2, token_hash).Text(3, address).Int(4, now_ms);
  return q.Done();
}

std::optional<StoredSession> SqliteDatabase::FindSession(uint32_t user_id) {
  Query q(Prepare("SELECT token_hash, address, last_used_ms FROM sessions WHERE user_id=?1"));
  q.Int(1, user_id);
  if (q.Step() != SQLITE_ROW) return std::nullopt;
  StoredSession s;
  const std::string hash = q.ColText(0);
  s.token_hash.assign(hash.begin(), hash.end());
  s.address = q.ColText(1);
  s.last_used_ms = q.ColInt(2);
  return s;
}

// True means the statement ran, not that a session was there; EndSession and EndSeat work the same
// way, so ending something twice is no error.
bool SqliteDatabase::TouchSession(uint32_t user_id, int64_t now_ms) {
  Query q(Prepare("UPDATE sessions SET last_used_ms=?2 WHERE user_id=?1"));
  q.Int(1, user_id).Int(2, now_ms);
  return q.Done();
}

bool SqliteDatabase::EndSession(uint32_t user_id) {
  Query q(Prepare("DELETE FROM sessions WHERE user_id=?1"));
  q.Int(1, user_id);
  return q.Done();
}

// The cutoff is exclusive: a session last used exactly at cutoff_ms stays.
bool SqliteDatabase::DropSessionsBefore(int64_t cutoff_ms) {
  Query q(Prepare("DELETE FROM sessions WHERE last_used_ms<?1"));
  q.Int(1, cutoff_ms);
  return q.Done();
}

// The key is room and user, so a change of chair replaces the old seat in that room, while seats
// in other rooms stay.
bool SqliteDatabase::PutSeat(uint16_t server_id, const StoredSeat& seat) {
  Query q(
      Prepare("INSERT OR REPLACE INTO seats(user_id, server_id, table_id, chair, in_round) "
              "VALUES(?1, ?2, ?3, ?4, ?5)"));
  q.Int(1, seat.user_id).Int(2, server_id).Int(3, seat.table).Int(4, seat.chair);
  q.Int(5, seat.in_round ? 1 : 0);
  return q.Done();
}

bool SqliteDatabase::EndSeat(uint16_t server_id, uint32_t user_id) {
  Query q(Prepare("DELETE FROM seats WHERE server_id=?1 AND user_id=?2"));
  q.Int(1, server_id).Int(2, user_id);
  return q.Done();
}

// Marks every stored seat of the table at once; SettleInterruptedRound later relies on this flag.
bool SqliteDatabase::SetTableInRound(uint16_t server_id, uint16_t table, bool in_round) {
  Query q(Prepare("UPDATE seats SET in_round=?3 WHERE server_id=?1 AND table_id=?2"));
  q.Int(1, server_id).Int(2, table).Int(3, in_round ? 1 : 0);
  return q.Done();
}

std::vector<StoredSeat> SqliteDatabase::SeatsOf(uint16_t server_id) {
  std::vector<StoredSeat> seats;
  Query q(
      Prepare("SELECT user_id, table_id, chair, in_round FROM seats WHERE server_id=?1 "
              "ORDER BY table_id, chair"));
  q.Int(1, server_id);
  while (q.Step() == SQLITE_ROW) {
    const int64_t table = q.ColInt(1), chair = q.ColInt(2);
    // Tested before the narrowing casts, since table 65536 would otherwise turn into table 0. Rows
    // out of range are skipped and the rest are still returned.
    if (table < 0 || table > 0xFFFF || chair < 0 || chair > 3) continue;
    seats.push_back({static_cast<uint32_t>(q.ColInt(0)), static_cast<uint16_t>(table),
                     static_cast<uint16_t>(chair), q.ColInt(3) != 0});
  }
  return seats;
}

// Counts a round for each player whose seat was still marked as in a round; gold, wins and score
// totals stay as they are.
bool SqliteDatabase::SettleInterruptedRound(uint16_t server_id, uint16_t table) {
  Transaction tx(db_);
  if (!tx.ok()) return false;
  {
    // Has to run before the flags are cleared, because it finds the players by them. With both
    // updates in one transaction, a repeated call counts nothing twice.
    Query q(
        Prepare("UPDATE scores SET rounds=rounds+1 WHERE user_id IN (SELECT user_id FROM seats "
                "WHERE server_id=?1 AND table_id=?2 AND in_round=1)"));
    q.Int(1, server_id).Int(2, table);
    if (!q.Done()) return false;
  }
  Query q(Prepare("UPDATE seats SET in_round=0 WHERE server_id=?1 AND table_id=?2"));
  q.Int(1, server_id).Int(2, table);
  return q.Done() && tx.Commit();
}

int64_t SqliteDatabase::RoundsOf(uint32_t user_id) {
  Query q(Prepare("SELECT rounds FROM scores WHERE user_id=?1"));
  q.Int(1, user_id);
  return q.Step() == SQLITE_ROW ? q.ColInt(0) : 0;
}

// Equal gold is ordered by lower user id, the same rule as RankOf, so a user's place in this list
// agrees with the rank given there.
std::vector<RankRow> SqliteDatabase::TopByGold(int limit) {
  std::vector<RankRow> rows;
  Query q(Prepare("SELECT user_id, nickname, gold FROM accounts ORDER BY gold DESC, user_id "
                  "LIMIT ?1"));
  q.Int(1, limit);
  while (q.Step() == SQLITE_ROW)
    rows.push_back({static_cast<uint32_t>(q.ColInt(0)), q.ColText(1), q.ColInt(2)});
  return rows;
}

// One more than the number of accounts ahead. With users 7 and 9 at 500 gold and user 3 at 300,
// the ranks are 1, 2 and 3. An unknown user gets 0.
int SqliteDatabase::RankOf(uint32_t user_id) {
  Query q(Prepare(
      "SELECT 1 + (SELECT COUNT(*) FROM accounts o WHERE o.gold > a.gold OR "
      "(o.gold = a.gold AND o.user_id < a.user_id)) FROM accounts a WHERE a.user_id=?1"));
  q.Int(1, user_id);
  return q.Step() == SQLITE_ROW ? static_cast<int>(q.ColInt(0)) : 0;
}

}  // namespace mjserver

namespace mjserver {

// Replaces whatever out held. Accounts keep their ids and creation times, so the rows of the other
// tables still point at the right users.
bool SqliteDatabase::Export(DatabaseSnapshot* out, std::string* error) {
  *out = DatabaseSnapshot{};
  {
    static const std::string sql =
        std::string("SELECT ") + kAccountColumns + ", created_at FROM accounts ORDER BY user_id";
    Query q(Prepare(sql.c_str()));
    if (!q.valid()) {
      if (error) *error = sqlite3_errmsg(db_);
      return false;
    }
    while (q.Step() == SQLITE_ROW) out->accounts.push_back({ReadAccount(q), q.ColInt(13)});
  }
  {
    Query q(Prepare("SELECT guest_key, user_id FROM guests"));
    while (q.Step() == SQLITE_ROW) {
      const std::string key = q.ColText(0);
      out->guests.push_back({{key.begin(), key.end()}, static_cast<uint32_t>(q.ColInt(1))});
    }
  }
  {
    Query q(Prepare("SELECT user_id, rounds, wins, total_delta FROM scores"));
    while (q.Step() == SQLITE_ROW)
      out->scores.push_back(
          {static_cast<uint32_t>(q.ColInt(0)), q.ColInt(1), q.ColInt(2), q.ColInt(3)});
  }
  {
    Query q(Prepare("SELECT user_id, token_hash, address, last_used_ms FROM sessions"));
    while (q.Step() == SQLITE_ROW) {
      DatabaseSnapshot::SessionRow row;
      row.user_id = static_cast<uint32_t>(q.ColInt(0));
      const std::string hash = q.ColText(1);
      row.session.token_hash.assign(hash.begin(), hash.end());
      row.session.address = q.ColText(2);
      row.session.last_used_ms = q.ColInt(3);
      out->sessions.push_back(std::move(row));
    }
  }
  {
    Query q(Prepare("SELECT server_id, user_id, table_id, chair, in_round FROM seats"));
    while (q.Step() == SQLITE_ROW)
      out->seats.push_back({static_cast<uint16_t>(q.ColInt(0)),
                            {static_cast<uint32_t>(q.ColInt(1)), static_cast<uint16_t>(q.ColInt(2)),
                             static_cast<uint16_t>(q.ColInt(3)), q.ColInt(4) != 0}});
  }
  return true;
}

// One entry per room that keeps a seat for the user, with true where that seat is marked as in a
// round.
std::vector<std::pair<uint16_t, bool>> SqliteDatabase::SeatsOfUser(uint32_t user_id) {
  std::vector<std::pair<uint16_t, bool>> rooms;
  Query q(Prepare("SELECT server_id, in_round FROM seats WHERE user_id=?1"));
  q.Int(1, user_id);
  while (q.Step() == SQLITE_ROW)
    rooms.emplace_back(static_cast<uint16_t>(q.ColInt(0)), q.ColInt(1) != 0);
  return rooms;
}

bool SqliteDatabase::PutOnline(uint16_t server_id, uint32_t online, int64_t now_ms) {
  Query q(
      Prepare("INSERT OR REPLACE INTO rooms_online(server_id, online, told_ms) "
              "VALUES(?1, ?2, ?3)"));
  q.Int(1, server_id).Int(2, online).Int(3, now_ms);
  return q.Done();
}

// A count told before since_ms is treated as unknown, so a room that has stopped reporting gives
// nullopt and not its last number.
std::optional<uint32_t> SqliteDatabase::OnlineOf(uint16_t server_id, int64_t since_ms) {
  Query q(Prepare("SELECT online FROM rooms_online WHERE server_id=?1 AND told_ms>=?2"));
  q.Int(1, server_id).Int(2, since_ms);
  if (q.Step() != SQLITE_ROW) return std::nullopt;
  return static_cast<uint32_t>(q.ColInt(0));
}

// Always refuses, so with CopyDatabase a SQLite database can only be the source.
bool SqliteDatabase::Import(const DatabaseSnapshot&, std::string* error) {
  if (error) *error = "copying into SQLite is not offered";
  return false;
}

std::optional<DatabaseTotals> SqliteDatabase::Totals() {
  DatabaseTotals t;
  {
    // SUM over an empty table is NULL, which COALESCE turns into 0. An aggregate gives one row
    // even then, so a step without a row means an error.
    Query q(
        Prepare("SELECT COUNT(*), COALESCE(SUM(gold),0), COALESCE(SUM(bank),0), "
                "COALESCE(SUM(tickets),0), COALESCE(SUM(charm),0) FROM accounts"));
    if (q.Step() != SQLITE_ROW) return std::nullopt;
    t.accounts = q.ColInt(0), t.gold = q.ColInt(1), t.bank = q.ColInt(2);
    t.tickets = q.ColInt(3), t.charm = q.ColInt(4);
  }
  {
    Query q(
        Prepare("SELECT COALESCE(SUM(rounds),0), COALESCE(SUM(wins),0), "
                "COALESCE(SUM(total_delta),0) FROM scores"));
    if (q.Step() != SQLITE_ROW) return std::nullopt;
    t.rounds = q.ColInt(0), t.wins = q.ColInt(1), t.total_delta = q.ColInt(2);
  }
  {
    // Separate subqueries keep the three counts independent; joining the tables would multiply
    // them.
    Query q(
        Prepare("SELECT (SELECT COUNT(*) FROM guests), (SELECT COUNT(*) FROM sessions), "
                "(SELECT COUNT(*) FROM seats)"));
    if (q.Step() != SQLITE_ROW) return std::nullopt;
    t.guests = q.ColInt(0), t.sessions = q.ColInt(1), t.seats = q.ColInt(2);
  }
  return t;
}

}  // namespace mjserver
