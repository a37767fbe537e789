// Storage on PostgreSQL: a cluster of the test's own. URLs carrying a password are
// refused without repeating it, the SQLite file copies over with every total unchanged,
// and eight processes moving money at once neither lose nor make a coin.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "server/PlatformServer.h"
#include "server/store/CopyDatabase.h"
#include "server/store/PgDatabase.h"
#include "tests/common/Loopback.h"
#include "tests/common/PgCluster.h"
#include "tests/common/TempDir.h"

namespace {

using mjserver::Database;

class Postgres : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new mjtest::TempDir("mj-pg");
    cluster_ = new mjtest::PgCluster(dir_->file("cluster"));
    std::string error;
    started_ = cluster_->Start(&error);
    if (!started_) start_error_ = new std::string(error);
  }
  static void TearDownTestSuite() {
    cluster_->Stop();
    delete cluster_;
    delete dir_;
    delete start_error_;
    start_error_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(started_) << *start_error_; }
  static std::string NewUrl() {
    std::string name, error;
    EXPECT_TRUE(mjtest::PgCluster::CreateDatabase(cluster_->dir(), &name, &error)) << error;
    return mjtest::PgCluster::Url(cluster_->dir(), name);
  }
  static std::unique_ptr<Database> Open(const std::string& url) {
    std::string error;
    auto db = Database::Open(url, &error);
    EXPECT_TRUE(db) << error;
    return db;
  }
  static uint32_t Create(Database& db, const std::string& name, int64_t gold) {
    mjserver::NewAccount a;
    a.account = name;
    a.nickname = name;
    a.password_hash = "h";
    a.gold = gold;
    std::string error;
    auto id = db.CreateAccount(a, &error);
    EXPECT_TRUE(id) << error;
    return id.value_or(0);
  }

  static mjtest::TempDir* dir_;
  static mjtest::PgCluster* cluster_;
  static bool started_;
  static std::string* start_error_;
};
mjtest::TempDir* Postgres::dir_ = nullptr;
mjtest::PgCluster* Postgres::cluster_ = nullptr;
bool Postgres::started_ = false;
std::string* Postgres::start_error_ = nullptr;

TEST_F(Postgres, AUrlWithAPasswordIsRefusedWithoutRepeatingIt) {
  const std::string socket = cluster_->dir();
  for (const std::string url : {"postgresql://postgres:Canary7secret@/postgres?host=" + socket,
                                "postgresql:///postgres?host=" + socket + "&password=Canary7secret",
                                std::string("postgres://postgres:Canary7secret@localhost/db")}) {
    std::string error;
    EXPECT_FALSE(Database::Open(url, &error)) << url;
    EXPECT_NE(error.find("password"), std::string::npos) << error;
    EXPECT_EQ(error.find("Canary7secret"), std::string::npos) << error;
    // Nor does the server repeat it when it cannot start.
    mjserver::ServerOptions o;
    o.address = mjtest::UniqueLoopback();
    o.db_path = url;
    o.control_path = "-";
    o.quiet = true;
    mjserver::PlatformServer server(o);
    EXPECT_FALSE(server.Start(&error));
    EXPECT_EQ(error.find("Canary7secret"), std::string::npos) << error;
  }
}

TEST_F(Postgres, OpensMigratedAndReopensUnchanged) {
  const std::string url = NewUrl();
  {
    auto db = Open(url);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->SchemaVersion(), Database::kSchemaVersion);
    Create(*db, "Keeper1", 42);
  }
  auto db = Open(url);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->SchemaVersion(), Database::kSchemaVersion);
  ASSERT_TRUE(db->FindByAccount("KEEPER1"));
  EXPECT_EQ(db->FindByAccount("keeper1")->gold, 42);
  EXPECT_TRUE(db->AccountTaken("kEEper1"));
}

TEST_F(Postgres, TheSqliteFileCopiesOverWithEveryTotalUnchanged) {
  std::string error;
  auto from = Database::Open(dir_->file("copy.db"), &error);
  ASSERT_TRUE(from) << error;
  std::vector<uint32_t> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(Create(*from, "copy" + std::to_string(i), 1000 + i));
  mjserver::NewAccount guest;
  guest.account = "guest1";
  guest.nickname = std::string("\xd3\xce\xbf\xcd", 4);  // GB2312 bytes
  guest.password_hash = "g";
  guest.guest_key = {1, 2, 3, 0, 255};
  ASSERT_TRUE(from->CreateAccount(guest, &error)) << error;
  int64_t gold = 0, bank = 0;
  ASSERT_EQ(from->Bank(ids[3], false, 400, &gold, &bank), mjserver::BankStatus::kOk);
  const std::pair<uint32_t, int64_t> round[] = {{ids[0], 30}, {ids[1], -30}};
  ASSERT_TRUE(from->ApplyDeltas(round));
  ASSERT_TRUE(from->AddTickets(ids[2], 5));
  const std::vector<uint8_t> hash(32, 0xAB);
  ASSERT_TRUE(from->PutSession(ids[4], hash, "127.0.0.9", 123456));
  ASSERT_TRUE(from->PutSeat(3, {ids[5], 2, 1, true}));

  auto to = Open(NewUrl());
  ASSERT_TRUE(to);
  std::string report;
  ASSERT_TRUE(mjserver::CopyDatabase(*from, *to, &report, &error)) << error;
  EXPECT_EQ(*to->Totals(), *from->Totals()) << report;
  EXPECT_EQ(to->FindById(ids[3])->bank, 400);
  EXPECT_EQ(to->FindByAccount("guest1")->nickname, guest.nickname);
  EXPECT_TRUE(to->FindGuest(guest.guest_key));
  EXPECT_EQ(to->FindSession(ids[4])->token_hash, hash);
  EXPECT_EQ(to->SeatsOf(3).size(), 1u);
  EXPECT_EQ(to->RankOf(ids[0]), from->RankOf(ids[0]));
  // New accounts go on after the copied ones; a second copy is refused.
  EXPECT_GT(Create(*to, "afterwards", 1), ids.back());
  EXPECT_FALSE(mjserver::CopyDatabase(*from, *to, &report, &error));
}

TEST_F(Postgres, EightProcessesMovingMoneyAtOnceLoseNoCoin) {
  const std::string url = NewUrl();
  std::vector<uint32_t> ids;
  int64_t total = 0;
  {
    auto db = Open(url);
    ASSERT_TRUE(db);
    for (int i = 0; i < 4; ++i) ids.push_back(Create(*db, "bank" + std::to_string(i), 100000));
    total = db->Totals()->gold + db->Totals()->bank;
  }
  constexpr int kProcesses = 8, kEach = 125;  // 1,000 transfers
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string error;
      auto db = Database::Open(url, &error);
      if (!db) _exit(3);
      std::mt19937 rng(static_cast<unsigned>(p));
      int failed = 0;
      for (int i = 0; i < kEach; ++i) {
        const uint32_t a = ids[rng() % 4], b = ids[rng() % 4];
        const int64_t amount = 1 + rng() % 500;
        int64_t g = 0, k = 0;
        // Gold to bank and back for one, a round's win and loss between two.
        if (i % 2 == 0) {
          if (db->Bank(a, rng() % 2 == 0, amount, &g, &k) == mjserver::BankStatus::kStorage)
            ++failed;
        } else if (a != b) {
          const std::pair<uint32_t, int64_t> d[] = {{a, amount}, {b, -amount}};
          if (!db->ApplyDeltas(d)) ++failed;
        }
      }
      _exit(failed == 0 ? 0 : 4);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process failed a transfer";
  }
  auto db = Open(url);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->Totals()->gold + db->Totals()->bank, total);
}

}  // namespace
