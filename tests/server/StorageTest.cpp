/*
 * Exercises the storage layer through its public calls, and with it password hashing and GB2312
 * conversion. The Database tests open a database of their own, add accounts through one helper and
 * keep the returned ids for the later calls. They then re-read rows instead of relying on return
 * values alone, so a refused change is also shown to have left nothing behind. Two tests first
 * write a file with raw SQLite, because they need a schema version that Database itself would not
 * produce. The password and text tests at the end touch no database.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>

#include "server/store/Database.h"
#include "server/store/PasswordHash.h"
#include "server/wire/Gb2312.h"
#include "tests/common/PgCluster.h"
#include "tests/common/TempDir.h"

namespace mjserver {
namespace {

// The callers rely on getting an empty database each time: the bank test creates "banker" once per
// case, and a leftover row would break the unique name. EXPECT is used because ASSERT cannot
// return from a non-void function, so a failed open is recorded and null is returned.
std::unique_ptr<Database> Memory() {
  std::string error;
  auto db = Database::Open(mjtest::TestDatabase(&error), &error);
  EXPECT_TRUE(db) << error;
  return db;
}

// The account name doubles as the nickname, and "x" stands where a hash belongs, so these accounts
// cannot be used to check a password. A failed insert is recorded and gives id 0.
uint32_t Create(Database& db, const std::string& name, int64_t gold = 1000) {
  NewAccount a;
  a.account = name;
  a.nickname = name;
  a.password_hash = "x";
  a.gold = gold;
  std::string error;
  auto id = db.CreateAccount(a, &error);
  EXPECT_TRUE(id) << error;
  return id.value_or(0);
}

TEST(ServerStorage, FileDatabaseUsesWalAndMigratesAnOldSchemaKeepingData) {
  mjtest::TempDir dir;
  const std::string path = dir.file("old.db");
  {
    // A database written by the first release: schema 1 only.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    // Only accounts and guests exist here, and user_version=1 marks the file as schema 1. The row
    // with 77 gold is the data that must survive the upgrade.
    const char* v1 =
        "CREATE TABLE accounts (user_id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " account TEXT NOT NULL UNIQUE COLLATE NOCASE, nickname BLOB NOT NULL,"
        " gender INTEGER NOT NULL DEFAULT 1, game_id INTEGER NOT NULL DEFAULT 0,"
        " member_order INTEGER NOT NULL DEFAULT 0, master_order INTEGER NOT NULL DEFAULT 0,"
        " gold INTEGER NOT NULL DEFAULT 0, bank INTEGER NOT NULL DEFAULT 0,"
        " tickets INTEGER NOT NULL DEFAULT 0, charm INTEGER NOT NULL DEFAULT 0,"
        " password_hash TEXT NOT NULL, needs_completion INTEGER NOT NULL DEFAULT 0,"
        " created_at INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX accounts_nickname ON accounts(nickname);"
        "CREATE TABLE guests (guest_key BLOB PRIMARY KEY, user_id INTEGER NOT NULL);"
        "INSERT INTO accounts(account, nickname, gold, password_hash) VALUES('old1', 'old1', 77, 'h');"
        "PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(raw, v1, nullptr, nullptr, nullptr), SQLITE_OK);
    // The raw handle is closed first so that Database opens the file with no other connection on
    // it.
    sqlite3_close(raw);
  }
  std::string error;
  auto db = Database::Open(path, &error);
  ASSERT_TRUE(db) << error;
  EXPECT_EQ(db->SchemaVersion(), Database::kSchemaVersion);
  EXPECT_EQ(db->JournalMode(), "wal");
  // Looked up in capitals although stored as "old1": matching without regard to case must still
  // work after the migration.
  auto old = db->FindByAccount("OLD1");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->gold, 77);
  // The new scores table is usable for rows that predate it.
  const uint32_t id = Create(*db, "new1");
  const std::pair<uint32_t, int64_t> d[] = {{id, 5}};
  EXPECT_TRUE(db->ApplyDeltas(d));
  // Dropping the handle closes the file, so the next open reads what was really stored: 1000 + 5 =
  // 1005.
  db.reset();
  // Reopening an up-to-date database changes nothing.
  db = Database::Open(path, &error);
  ASSERT_TRUE(db) << error;
  EXPECT_EQ(db->FindByAccount("new1")->gold, 1005);
}

TEST(ServerStorage, SeatsAreKeptPerRoomAndAnInterruptedRoundCountsDrawnOnce) {
  auto db = Memory();
  const uint32_t a = Create(*db, "seat1", 500), b = Create(*db, "seat2", 700);
  // The braces hold user, table, chair and the in-round flag; the first argument is the room. Here
  // both users sit at table 2 of room 1, on chairs 1 and 3.
  ASSERT_TRUE(db->PutSeat(1, {a, 2, 1, false}));
  ASSERT_TRUE(db->PutSeat(1, {b, 2, 3, false}));
  ASSERT_TRUE(db->PutSeat(2, {a, 0, 0, false}));  // another room's seat stays apart
  // Room 1, table 2: one call marks both seats there, while the seat in room 2 keeps its flag
  // clear.
  ASSERT_TRUE(db->SetTableInRound(1, 2, true));
  auto seats = db->SeatsOf(1);
  ASSERT_EQ(seats.size(), 2u);
  EXPECT_EQ(seats[0].user_id, a);
  EXPECT_EQ(seats[0].chair, 1);
  EXPECT_TRUE(seats[0].in_round && seats[1].in_round);
  EXPECT_FALSE(db->SeatsOf(2)[0].in_round);
  ASSERT_TRUE(db->SettleInterruptedRound(1, 2));
  ASSERT_TRUE(db->SettleInterruptedRound(1, 2));  // the second finds no round to settle
  // One round each after two calls, and the gold is untouched: a drawn round counts as played but
  // moves no score.
  EXPECT_EQ(db->RoundsOf(a), 1);
  EXPECT_EQ(db->RoundsOf(b), 1);
  EXPECT_EQ(db->FindById(a)->gold, 500);
  EXPECT_EQ(db->FindById(b)->gold, 700);
  EXPECT_FALSE(db->SeatsOf(1)[0].in_round);
  ASSERT_TRUE(db->EndSeat(1, a));
  EXPECT_EQ(db->SeatsOf(1).size(), 1u);
  EXPECT_EQ(db->SeatsOf(2).size(), 1u);
}

TEST(ServerStorage, RefusesASchemaNewerThanTheServer) {
  mjtest::TempDir dir;
  const std::string path = dir.file("future.db");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  sqlite3_exec(raw, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  std::string error;
  // Version 99 has to lie above kSchemaVersion for this test to mean anything. The open must fail
  // outright and say why, not use a layout it does not know.
  EXPECT_FALSE(Database::Open(path, &error));
  EXPECT_NE(error.find("newer"), std::string::npos);
}

TEST(ServerStorage, AccountNamesAreUniqueWithoutRegardToCaseAndGuestsFindTheirAccount) {
  auto db = Memory();
  const uint32_t a = Create(*db, "Alice");
  NewAccount dup;
  dup.account = "alice";
  dup.nickname = "x";
  dup.password_hash = "h";
  std::string error;
  EXPECT_FALSE(db->CreateAccount(dup, &error));
  EXPECT_TRUE(db->AccountTaken("ALICE"));
  // The second argument names a user to leave out of the search, so an account does not collide
  // with its own name.
  EXPECT_FALSE(db->AccountTaken("ALICE", a));

  NewAccount guest;
  guest.account = "guest1";
  guest.nickname = Gb("游客");
  guest.password_hash = "h";
  guest.needs_completion = true;
  guest.guest_key = {1, 2, 3};
  auto g = db->CreateAccount(guest, &error);
  ASSERT_TRUE(g) << error;
  const uint8_t key[] = {1, 2, 3};
  // The key is compared by its bytes: a separate array with the same content finds the guest.
  EXPECT_EQ(db->FindGuest(key), g);
  EXPECT_TRUE(db->FindById(*g)->needs_completion);
  // The game id is derived from the user id, so user 7 would get 100007.
  EXPECT_EQ(db->FindById(*g)->game_id, 100000 + *g);
  EXPECT_TRUE(db->NicknameTaken(Gb("游客")));

  // Completing the guest renames it and clears the flag in one step.
  EXPECT_TRUE(db->UpdateIdentity(*g, std::string("bobby"), std::nullopt, "h2", 2));
  auto done = db->FindById(*g);
  EXPECT_EQ(done->account, "bobby");
  EXPECT_FALSE(done->needs_completion);
  EXPECT_EQ(done->gender, 2);
  EXPECT_EQ(done->password_hash, "h2");
  // A rename onto a taken name fails and changes nothing.
  EXPECT_FALSE(db->UpdateIdentity(*g, std::string("ALICE"), std::nullopt, "h3", 1));
  // Still "h2", not "h3": the name clash discarded the new password along with the rename.
  EXPECT_EQ(db->FindById(*g)->password_hash, "h2");
}

TEST(ServerStorage, BankMovesOnlyCoveredPositiveAmounts) {
  struct Case {
    const char* name;
    bool withdraw;
    int64_t amount;
    BankStatus status;
    int64_t gold, bank;  // after, starting from gold 1000, bank 500
  };
  // The amounts sit on both sides of each limit: 1000 empties the gold and 1001 is refused, 500
  // empties the bank and 501 is refused. kTooLarge also answers zero and negative amounts.
  // INT32_MAX is widened before the 1 is added, since the sum would overflow an int.
  const Case cases[] = {
      {"deposit", false, 300, BankStatus::kOk, 700, 800},
      {"deposit all", false, 1000, BankStatus::kOk, 0, 1500},
      {"deposit too much", false, 1001, BankStatus::kNotCovered, 1000, 500},
      {"withdraw", true, 500, BankStatus::kOk, 1500, 0},
      {"withdraw too much", true, 501, BankStatus::kNotCovered, 1000, 500},
      {"zero", false, 0, BankStatus::kTooLarge, 1000, 500},
      {"negative", true, -5, BankStatus::kTooLarge, 1000, 500},
      {"above int32", false, int64_t{INT32_MAX} + 1, BankStatus::kTooLarge, 1000, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = Memory();
    const uint32_t id = Create(*db, "banker", 1000);
    int64_t g = 0, b = 0;
    // NewAccount is given gold only, so the starting bank balance has to come from a real deposit.
    ASSERT_EQ(db->Bank(id, false, 500, &g, &b), BankStatus::kOk);
    // now gold 500, bank 500: top gold back up to 1000
    const std::pair<uint32_t, int64_t> d[] = {{id, 500}};
    ASSERT_TRUE(db->ApplyDeltas(d));
    EXPECT_EQ(db->Bank(id, c.withdraw, c.amount, &g, &b), c.status);
    auto a = db->FindById(id);
    EXPECT_EQ(a->gold, c.gold);
    EXPECT_EQ(a->bank, c.bank);
  }
  auto db = Memory();
  int64_t g = 0, b = 0;
  EXPECT_EQ(db->Bank(4242, false, 1, &g, &b), BankStatus::kNoUser);
}

TEST(ServerStorage, ScoreDeltasApplyAllOrNothingAndRankFollowsGold) {
  auto db = Memory();
  const uint32_t a = Create(*db, "aaaa", 100);
  const uint32_t b = Create(*db, "bbbb", 300);
  const uint32_t c = Create(*db, "cccc", 200);
  EXPECT_EQ(db->RankOf(b), 1);
  EXPECT_EQ(db->RankOf(c), 2);
  EXPECT_EQ(db->RankOf(a), 3);
  EXPECT_EQ(db->RankOf(999), 0);

  // c would go below zero: nobody changes.
  const std::pair<uint32_t, int64_t> bad[] = {{a, 250}, {c, -250}};
  EXPECT_FALSE(db->ApplyDeltas(bad));
  // The entry for a comes first in the batch and is valid by itself, so 100 here shows that it was
  // not kept when c's entry failed.
  EXPECT_EQ(db->FindById(a)->gold, 100);
  EXPECT_EQ(db->FindById(c)->gold, 200);
  const std::pair<uint32_t, int64_t> unknown[] = {{a, 1}, {999, 1}};
  EXPECT_FALSE(db->ApplyDeltas(unknown));
  EXPECT_EQ(db->FindById(a)->gold, 100);

  // a goes from 100 to 350 and c from 200 to 50, while b stays at 300, which makes the new order
  // a, b, c.
  const std::pair<uint32_t, int64_t> good[] = {{a, 250}, {c, -150}};
  EXPECT_TRUE(db->ApplyDeltas(good));
  auto top = db->TopByGold(2);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].user_id, a);
  EXPECT_EQ(top[0].gold, 350);
  EXPECT_EQ(top[1].user_id, b);
  EXPECT_EQ(db->RankOf(c), 3);

  // A user named twice gets both (a table's settlement never does that).
  const std::pair<uint32_t, int64_t> twice[] = {{b, 5}, {b, 5}};
  EXPECT_TRUE(db->ApplyDeltas(twice));
  const uint32_t asked[] = {c, 999, a, b};
  auto gold = db->GoldOf(asked);
  // Sorted by id so that the comparison does not depend on the order in which GoldOf returns its
  // rows.
  std::sort(gold.begin(), gold.end());
  const std::vector<std::pair<uint32_t, int64_t>> want = {{a, 350}, {b, 310}, {c, 50}};
  EXPECT_EQ(gold, want) << "the unknown user is left out";
  // Each entry counts as a round: b appeared in no earlier successful batch and twice in the last
  // one.
  EXPECT_EQ(db->RoundsOf(b), 2);

  EXPECT_TRUE(db->AddTickets(a, 3));
  EXPECT_EQ(db->FindById(a)->tickets, 3);
  // Three tickets would cover the loss of one, so it is the negative amount itself that is
  // refused.
  EXPECT_FALSE(db->AddTickets(a, -1));
}

TEST(ServerStorage, SqlTextInNamesIsStoredAsData) {
  auto db = Memory();
  // The quote would end a string literal if the name were pasted into a statement; both lookups
  // need the table and the exact text intact.
  const uint32_t id = Create(*db, "x'); DROP TABLE accounts;--");
  EXPECT_TRUE(db->FindById(id));
  EXPECT_TRUE(db->FindByAccount("x'); DROP TABLE accounts;--"));
}

TEST(ServerPassword, HashesAreSaltedAndVerifyOnlyTheSameDigest) {
  const std::string digest = "0123456789abcdef0123456789abcdef";
  auto h1 = HashPassword(digest, PasswordCost::kMinimum);
  auto h2 = HashPassword(digest, PasswordCost::kMinimum);
  ASSERT_TRUE(h1 && h2);
  // The same digest gives two different hashes, so a password can only be checked with
  // VerifyPassword, never by comparing hash strings.
  EXPECT_NE(*h1, *h2);
  EXPECT_EQ(h1->find(digest), std::string::npos);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(h1->rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(VerifyPassword(*h1, digest));
  EXPECT_FALSE(VerifyPassword(*h1, "0123456789abcdef0123456789abcdee"));
  // A stored value that is no hash at all counts as a mismatch.
  EXPECT_FALSE(VerifyPassword("", digest));
  EXPECT_FALSE(VerifyPassword("garbage", digest));
}

TEST(ServerPassword, DigestTextIsExactly32LowercaseHexDigits) {
  EXPECT_TRUE(IsDigestText("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_FALSE(IsDigestText("D41D8CD98F00B204E9800998ECF8427E"));
  EXPECT_FALSE(IsDigestText("d41d8cd98f00b204e9800998ecf8427"));
  EXPECT_FALSE(IsDigestText("d41d8cd98f00b204e9800998ecf8427g"));
  EXPECT_FALSE(IsDigestText(""));
  const std::string t = RandomToken();
  // Tokens share the digest format, so they fit wherever a digest text is expected.
  EXPECT_TRUE(IsDigestText(t));
  EXPECT_NE(t, RandomToken());
  EXPECT_TRUE(SameSecret(t, t));
  EXPECT_FALSE(SameSecret(t, RandomToken()));
  EXPECT_FALSE(SameSecret(t, t.substr(1)));
}

TEST(ServerText, Gb2312ConversionRefusesWhatTheClientCannotShow) {
  EXPECT_EQ(Utf8ToGb2312("中"), std::string("\xD6\xD0"));
  EXPECT_EQ(Gb2312ToUtf8("\xD6\xD0"), std::string("中"));
  EXPECT_FALSE(Utf8ToGb2312("\xFF\xFE"));          // not UTF-8
  EXPECT_FALSE(Utf8ToGb2312("\xF0\x9F\x98\x80"));  // emoji: no GB2312 form
  EXPECT_FALSE(IsGb2312("\xD6"));                  // half a character
  // The explicit length keeps the NUL inside the string; without it the text would end after "a"
  // and be accepted.
  EXPECT_FALSE(IsGb2312(std::string("a\0b", 3)));
  EXPECT_TRUE(IsGb2312("abc"));
}

}  // namespace
}  // namespace mjserver
