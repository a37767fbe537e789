// The worker pool that keeps slow work off the event loop, and the limiter of
// failed logons that decides who waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "TestClient.h"
#include "server/ServiceContext.h"
#include "server/login/LoginService.h"
#include "server/wire/Gb2312.h"
#include "server/work/HashHelper.h"
#include "server/work/WorkerPool.h"

namespace mjtest {
namespace {

using namespace std::chrono_literals;

// Runs the loop until pred holds (or a generous deadline passes).
template <class Pred>
bool RunUntil(asio::io_context& io, Pred pred) {
  // The steady clock keeps the deadline right even if the system time is changed while a test
  // runs.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!pred() && std::chrono::steady_clock::now() < deadline) {
    // An io_context that runs out of work stays stopped, and run_for would then return at once;
    // restart lets work posted later by a worker thread still be run.
    io.restart();
    // Short slices let pred be checked again between them. Handlers run on the calling thread,
    // which is therefore the loop thread of these tests.
    io.run_for(5ms);
  }
  // Asking once more gives the true state at the end, whether the loop left through pred or
  // through the deadline.
  return pred();
}

mjserver::WorkerLimits Limits(size_t threads, size_t queued, int max_wait_ms) {
  mjserver::WorkerLimits l;
  l.threads = threads;
  l.max_queued = queued;
  l.max_wait_ms = max_wait_ms;
  return l;
}

// A job that holds its worker until released.
struct Gate {
  // Guards open; entered is atomic instead, because the tests poll it without taking the lock.
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> entered{0};
  void Wait() {
    // Counted before blocking, so once a test sees a nonzero value the job has left the queue and
    // occupies its worker.
    ++entered;
    std::unique_lock<std::mutex> lock(m);
    // The predicate covers an Open that comes before this wait, and spurious wake-ups; the gate
    // then stays open for good.
    cv.wait(lock, [this] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
};

TEST(ServerWorkerPool, WorkRunsOnAWorkerAndItsCompletionOnTheLoop) {
  asio::io_context io;
  mjserver::WorkerPool pool(io, Limits(2, 4, 3500));
  const auto loop = std::this_thread::get_id();
  // A default-constructed id belongs to no thread, so completed doubles as the sign that the
  // completion has not run yet.
  std::thread::id worked, completed;
  bool ran = false;
  ASSERT_TRUE(pool.Submit([&] { worked = std::this_thread::get_id(); },
                          [&](bool r) {
                            completed = std::this_thread::get_id();
                            ran = r;
                          }));
  ASSERT_TRUE(RunUntil(io, [&] { return completed != std::thread::id(); }));
  EXPECT_TRUE(ran);
  EXPECT_NE(worked, loop);
  EXPECT_EQ(completed, loop);
}

TEST(ServerWorkerPool, AFullQueueRefusesAtOnceAndAStaleJobIsNotRun) {
  asio::io_context io;
  Gate gate;
  // One thread, one place in the queue, and a job goes stale after 50 ms.
  mjserver::WorkerPool pool(io, Limits(1, 1, 50));
  // Completions are counted by the flag they receive: true for a job that ran, false for one that
  // was given up.
  int done_true = 0, done_false = 0;
  auto count = [&](bool ran) { ++(ran ? done_true : done_false); };
  ASSERT_TRUE(pool.Submit([&] { gate.Wait(); }, count));
  while (gate.entered == 0) std::this_thread::yield();
  // Separate from the counters, this shows whether the job's body itself was ever entered.
  bool stale_ran = false;
  ASSERT_TRUE(pool.Submit([&] { stale_ran = true; }, count));  // waits in the queue
  // The held job occupies the thread and the second job the only place, so this one is refused. It
  // adds nothing to the two completions awaited below.
  EXPECT_FALSE(pool.Submit([] {}, count)) << "the queue holds one";
  // 80 ms is well past the 50 ms limit, and the gate opens only afterwards, so the worker finds
  // the job already too old.
  std::this_thread::sleep_for(80ms);  // the queued job goes stale behind the held one
  gate.Open();
  ASSERT_TRUE(RunUntil(io, [&] { return done_true + done_false == 2; }));
  EXPECT_EQ(done_true, 1);
  EXPECT_EQ(done_false, 1) << "the stale job is answered, not run";
  EXPECT_FALSE(stale_ran);
}

TEST(ServerWorkerPool, StopDropsQueuedJobsWithoutTheirCompletions) {
  asio::io_context io;
  Gate gate;
  // Held by pointer so that the pool can be destroyed before the loop is polled at the end.
  auto pool = std::make_unique<mjserver::WorkerPool>(io, Limits(1, 4, 3500));
  int completions = 0;
  ASSERT_TRUE(pool->Submit([&] { gate.Wait(); }, [&](bool) { ++completions; }));
  ASSERT_TRUE(pool->Submit([] {}, [&](bool) { ++completions; }));
  while (gate.entered == 0) std::this_thread::yield();
  // Stop blocks this thread until the running job ends, so another thread has to open the gate.
  // The 20 ms give Stop time to begin first; otherwise the worker could go on to the queued job.
  std::thread opener([&] {
    std::this_thread::sleep_for(20ms);
    gate.Open();
  });
  pool->Stop();  // waits for the running job
  opener.join();
  EXPECT_FALSE(pool->Submit([] {}, [](bool) {}));
  // The loop has not run so far, so the completion of the finished job is still to come and must
  // work with the pool already gone.
  pool.reset();
  io.restart();
  io.poll();
  EXPECT_EQ(completions, 1) << "the running job is answered, the queued one dropped";
}

// ---- hashes in helper processes --------------------------------------------------------

std::vector<pid_t> Children() {
  // Lists the direct children of this process by reading the parent id of each process from /proc,
  // which ties the test to Linux.
  std::vector<pid_t> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    // Names that are not numbers, such as "self", convert to 0 and are skipped by the next line.
    const pid_t pid = static_cast<pid_t>(std::strtol(e.path().filename().c_str(), nullptr, 10));
    if (pid <= 0) continue;
    // A process may end between the listing and this open; the stream then yields no lines and the
    // process is left out.
    std::ifstream in(e.path() / "status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("PPid:", 0) == 0 && std::strtol(line.c_str() + 5, nullptr, 10) == getpid())
        out.push_back(pid);
  }
  return out;
}

TEST(ServerHashHelper, HashesAndChecksAgreeWithTheOnesMadeHereAndOutliveAHelperDyingOrHanging) {
  asio::io_context io;
  // A single worker makes the number of helpers predictable: one. The 10 s limit keeps jobs from
  // going stale while a helper is slow.
  mjserver::WorkerPool pool(io, Limits(1, 8, 10000));
  const std::string digest = "5f4dcc3b5aa765d61d8327deb882cf99";
  const std::string other = "0123456789abcdef0123456789abcdef";
  const auto cost = mjserver::PasswordCost::kInteractive;  // big enough to go to a helper
  // Runs fn on the worker and returns when its completion has run, so fn may capture locals by
  // reference. A job dropped as stale passes false, leaves finished unset and fails the second
  // check.
  auto on_worker = [&](auto fn) {
    bool finished = false;
    EXPECT_TRUE(pool.Submit(fn, [&](bool ran) { finished = ran; }));
    EXPECT_TRUE(RunUntil(io, [&] { return finished; }));
  };
  // This hash is made in the test's own process and checked by the helper below; apart goes the
  // other way, so both directions are covered.
  const std::string here = mjserver::HashPassword(digest, cost).value_or("");
  std::string apart;
  // Slots 0 and 1 are filled by the first helper, 2 and 3 after it was killed; slot 2 is used
  // again for the hung one.
  bool checks[4] = {};
  on_worker([&] {
    apart = mjserver::HashPasswordApart(digest, cost).value_or("");
    checks[0] = mjserver::VerifyPasswordApart(here, digest);
    checks[1] = mjserver::VerifyPasswordApart(here, other);
  });
  EXPECT_EQ(Children().size(), 1u) << "the worker's helper";
  EXPECT_TRUE(mjserver::VerifyPassword(apart, digest)) << apart;
  EXPECT_FALSE(mjserver::VerifyPassword(apart, other));
  EXPECT_TRUE(checks[0]);
  EXPECT_FALSE(checks[1]);
  // Off the pool the same calls work in this process.
  EXPECT_TRUE(mjserver::VerifyPasswordApart(apart, digest));
  EXPECT_TRUE(
      mjserver::VerifyPassword(mjserver::HashPasswordApart(digest, cost).value_or(""), digest));

  // The helper dies between jobs, so the next call from the same worker is the one that meets the
  // loss.
  for (pid_t helper : Children()) kill(helper, SIGKILL);
  on_worker([&] {
    checks[2] = mjserver::VerifyPasswordApart(apart, digest);
    checks[3] = mjserver::VerifyPasswordApart(apart, other);
  });
  EXPECT_TRUE(checks[2]) << "a new helper (or this process) answers";
  EXPECT_FALSE(checks[3]);

  // A helper that hangs (stopped here, as a child stuck on a lock would be) is
  // given up after its time and replaced; the worker does not wait for ever.
  for (pid_t helper : Children()) kill(helper, SIGSTOP);
  // Still true from the previous round, so it is cleared to make the next check prove something.
  checks[2] = false;
  on_worker([&] { checks[2] = mjserver::VerifyPasswordApart(apart, digest); });
  EXPECT_TRUE(checks[2]) << "answered despite the hung helper";
  pool.Stop();
  // A dead child that nobody has waited for still shows its parent in /proc, so an empty list
  // means the helpers were reaped as well as ended.
  EXPECT_TRUE(Children().empty()) << "helpers end with their threads";
}

// ---- failed logons -------------------------------------------------------------------

class LimiterTest : public ::testing::Test {
 protected:
  mjserver::ServiceSettings settings;  // 3 free per account and address, 10 per address, 2 s
  // A clock in milliseconds that only the tests move, handed to the limiter with each attempt.
  int64_t now = 1000000;
};

TEST_F(LimiterTest, PausesFollowTheAccountAtItsAddressAndTheAddress) {
  // Each step: an attempt from an address at an account, what it turns out to
  // be when it goes ahead, and whether it must wait.
  enum Result { kWrong, kRight, kBusy };
  // For a step that is expected to wait, result has no effect, since the attempt never gets as far
  // as a check.
  struct Step {
    const char* account;
    const char* address;
    Result result;
    bool paused;
    int64_t later_ms = 0;  // the clock moves on first
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // With three free failures the fourth still goes ahead and starts the pause, so the fifth waits.
  // For bert the fourth is at 0 s, the counted attempt at 1 s and the next at 2.5 s: a 2 s pause
  // would be over by then, the longer one is not. The eleven names share one address and fail once
  // each, so only the limit of ten per address can stop the twelfth attempt.
  const Case cases[] = {
      {"four wrong from one address pause that address, not the owner elsewhere",
       {{"anna", "10.0.0.1", kWrong, false},
        {"anna", "10.0.0.1", kWrong, false},
        {"anna", "10.0.0.1", kWrong, false},
        {"anna", "10.0.0.1", kWrong, false},
        {"anna", "10.0.0.1", kRight, true},
        {"anna", "10.0.0.2", kRight, false}}},
      {"the pause ends, and attempts during it count",
       {{"bert", "10.0.0.1", kWrong, false},
        {"bert", "10.0.0.1", kWrong, false},
        {"bert", "10.0.0.1", kWrong, false},
        {"bert", "10.0.0.1", kWrong, false},       // a 2 s pause
        {"bert", "10.0.0.1", kWrong, true, 1000},  // counts: the pause is now 4 s
        {"bert", "10.0.0.1", kRight, true, 1500},  // 2.5 s after the first pause began
        {"bert", "10.0.0.1", kRight, false, 8000}}},
      {"a success clears the account at that address",
       {{"cleo", "10.0.0.1", kWrong, false},
        {"cleo", "10.0.0.1", kWrong, false},
        {"cleo", "10.0.0.1", kWrong, false},
        {"cleo", "10.0.0.1", kRight, false},
        {"cleo", "10.0.0.1", kWrong, false},
        {"cleo", "10.0.0.1", kWrong, false},
        {"cleo", "10.0.0.1", kWrong, false},
        {"cleo", "10.0.0.1", kRight, false}}},
      {"one address trying name after name is paused for every name",
       {{"n01", "10.0.0.9", kWrong, false},
        {"n02", "10.0.0.9", kWrong, false},
        {"n03", "10.0.0.9", kWrong, false},
        {"n04", "10.0.0.9", kWrong, false},
        {"n05", "10.0.0.9", kWrong, false},
        {"n06", "10.0.0.9", kWrong, false},
        {"n07", "10.0.0.9", kWrong, false},
        {"n08", "10.0.0.9", kWrong, false},
        {"n09", "10.0.0.9", kWrong, false},
        {"n10", "10.0.0.9", kWrong, false},
        {"n11", "10.0.0.9", kWrong, false},
        {"own", "10.0.0.9", kRight, true},
        {"own", "10.0.0.8", kRight, false}}},
      {"a check the server was too busy to make counts for nothing",
       {{"dora", "10.0.0.1", kWrong, false},
        {"dora", "10.0.0.1", kWrong, false},
        {"dora", "10.0.0.1", kWrong, false},
        {"dora", "10.0.0.1", kBusy, false},
        {"dora", "10.0.0.1", kBusy, false},
        {"dora", "10.0.0.1", kRight, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse addresses, so each needs a limiter without history; the clock simply runs on
    // from case to case.
    mjserver::LogonLimiter limiter(settings);
    int i = 0;
    for (const Step& s : c.steps) {
      now += s.later_ms;
      // Start returns 0 when the attempt may go ahead and a positive value when it must wait. Only
      // an attempt that went ahead is closed with Finished.
      const bool waited = limiter.Start(s.account, s.address, now) > 0;
      EXPECT_EQ(waited, s.paused) << "step " << i;
      if (!waited)
        limiter.Finished(s.account, s.address,
                         s.result == kRight   ? mjserver::LogonLimiter::kSucceeded
                         : s.result == kWrong ? mjserver::LogonLimiter::kFailed
                                              : mjserver::LogonLimiter::kNotTried);
      ++i;
    }
  }
}

TEST_F(LimiterTest, AttemptsRunningAtOnceCannotPassTheFreeFailures) {
  mjserver::LogonLimiter limiter(settings);
  // Four checks start before any ends (they run on the pool meanwhile).
  for (int i = 0; i < 4; ++i) EXPECT_EQ(limiter.Start("eve", "10.0.0.1", now), 0) << i;
  // No Finished was called, so the four starts alone use up the allowance: three free ones and the
  // one that brings the pause.
  EXPECT_GT(limiter.Start("eve", "10.0.0.1", now), 0);
}

// ---- the login server as a handler, with peers from chosen addresses ----------------

class FakePeer : public mjserver::Peer {
 public:
  FakePeer(uint64_t id, std::string address) : id_(id), address_(std::move(address)) {}
  uint64_t Id() const override { return id_; }
  const std::string& Address() const override { return address_; }
  const std::string& LocalAddress() const override { return local_; }
  bool Send(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload) override {
    // The payload is copied, because the span only refers to the sender's bytes and the tests read
    // the packet later.
    sent.push_back({main_cmd, sub_cmd, {payload.begin(), payload.end()}});
    return true;
  }
  // Only marks the peer; the object lives on, so a test can still read what was sent before the
  // close.
  void Close() override { closed = true; }
  bool Closing() const override { return closed; }
  void SetAwaitingServer(bool w) override { waiting = w; }

  std::vector<Packet> sent;
  bool closed = false;
  bool waiting = false;

 private:
  uint64_t id_;
  std::string address_, local_ = "127.0.0.1";
};

constexpr const char* kDigest = "5f4dcc3b5aa765d61d8327deb882cf99";
constexpr const char* kWrong = "00000000000000000000000000000000";

class LoginHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    db = mjserver::Database::Open(":memory:", &error);
    ASSERT_TRUE(db) << error;
    // The context holds plain pointers to members of this fixture, which therefore have to outlive
    // the service built from it.
    ctx.db = db.get();
    ctx.sessions = &sessions;
    ctx.rooms = mjserver::DefaultRooms();
    // The cheapest hash keeps these tests quick; they are about the order of events, not the cost
    // of hashing.
    ctx.settings.password_cost = mjserver::PasswordCost::kMinimum;
    // Reads the member at every call, so a test could move the service's clock by changing now.
    // Left alone it stands still, and no pause runs out.
    ctx.now_ms = [this] { return now; };
  }
  // One exchange from a new connection; the packets it got.
  FakePeer& Exchange(const std::string& address, uint16_t sub, const std::vector<uint8_t>& record) {
    // Peers are held by pointer so that references returned earlier stay valid when the vector
    // grows. Ids start at 1 and differ within a test.
    peers.push_back(std::make_unique<FakePeer>(peers.size() + 1, address));
    FakePeer& p = *peers.back();
    // With a pool the answer may come only after this returns; the caller then has to run the loop
    // until the peer is closed.
    login->OnPacket(p, 1, sub, record);
    return p;
  }
  static std::string Answer(const FakePeer& p) {
    if (p.sent.empty()) return "(nothing)";
    if (p.sent[0].Is(1, 100)) return "ok";
    // The text follows the first four bytes of the payload, so a refusal must be at least that
    // long.
    return p.sent[0].Text(4, p.sent[0].payload.size() - 4);
  }

  std::unique_ptr<mjserver::Database> db;
  mjserver::Sessions sessions;
  mjserver::ServiceContext ctx;
  int64_t now = 5000000;
  // Each test builds this itself, after it has put its own pool into ctx.workers.
  std::unique_ptr<mjserver::LoginService> login;
  std::vector<std::unique_ptr<FakePeer>> peers;
};

TEST_F(LoginHandler, WrongPasswordsFromOneAddressDoNotLockTheOwnerOutElsewhere) {
  asio::io_context io;
  mjserver::WorkerPool pool(io, Limits(1, 8, 3500));
  ctx.workers = &pool;
  login = std::make_unique<mjserver::LoginService>(ctx);
  auto exchange = [&](const std::string& address, uint16_t sub, const std::vector<uint8_t>& rec) {
    FakePeer& p = Exchange(address, sub, rec);
    // The service closes the connection after its answer, so closed marks the end of the exchange.
    EXPECT_TRUE(RunUntil(io, [&] { return p.closed; }));
    return Answer(p);
  };
  // Registered as "Owner001" but logged on below as "owner001", so the test also relies on names
  // matching regardless of case.
  ASSERT_EQ(exchange("10.1.1.1", 3, Registration("Owner001", kDigest, 1)), "ok");
  const std::string wrong = mjserver::Gb("帐号不存在或密码错误!");
  const std::string paused = mjserver::Gb("登录失败次数过多");
  struct Case {
    const char* address;
    const char* digest;
    std::string expected;  // "ok", the refusal text, or its start
  };
  const Case cases[] = {
      {"10.6.6.6", kWrong, wrong},   {"10.6.6.6", kWrong, wrong},   {"10.6.6.6", kWrong, wrong},
      {"10.6.6.6", kWrong, wrong},   {"10.6.6.6", kDigest, paused},  // the attacker's address waits
      {"10.1.1.1", kDigest, "ok"},                                   // the owner does not
      {"10.6.6.6", kDigest, paused},
  };
  for (const Case& c : cases) {
    const std::string got = exchange(c.address, 1, AccountLogon("owner001", c.digest));
    // Only the start is compared, because the text for a paused logon goes on after the part given
    // here; substr copes with a shorter answer.
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.address << " " << c.digest;
  }
}

TEST_F(LoginHandler, AConnectionClosedWhileItsHashRunsGetsNothingAndHoldsNothing) {
  asio::io_context io;
  Gate gate;
  mjserver::WorkerPool pool(io, Limits(1, 8, 3500));
  ctx.workers = &pool;
  login = std::make_unique<mjserver::LoginService>(ctx);
  // While the gate is shut no hash can start, so everything up to gate.Open() happens with the
  // guest's request still pending.
  ASSERT_TRUE(pool.Submit([&] { gate.Wait(); }, [](bool) {}));  // holds the only worker
  auto peer = std::make_unique<FakePeer>(1, "10.2.2.2");
  login->OnPacket(*peer, 1, 20, GuestLogon(kDigest, "GONE-1"));
  EXPECT_TRUE(peer->waiting) << "its time limits are held while it waits";
  EXPECT_FALSE(peer->closed);
  login->OnPacket(*peer, 1, 20, GuestLogon(kDigest, "GONE-2"));  // a second request is ignored
  EXPECT_TRUE(peer->sent.empty());
  // The service must hear of the close before the peer is destroyed, or the late completion would
  // have a dangling peer to answer.
  login->OnClose(*peer);
  peer.reset();  // the connection is gone before its hash ran
  gate.Open();
  FakePeer& next = Exchange("10.2.2.3", 20, GuestLogon(kDigest, "NEXT"));
  // The only worker is free again and a later connection gets its answer, so the vanished one has
  // blocked nothing.
  ASSERT_TRUE(RunUntil(io, [&] { return next.closed; }));
  EXPECT_EQ(Answer(next), "ok");
  EXPECT_FALSE(next.waiting);
}

TEST_F(LoginHandler, ALogonThePoolCannotTakeIsToldBusyAtOnce) {
  asio::io_context io;
  Gate gate;
  mjserver::WorkerPool pool(io, Limits(1, 1, 3500));
  ctx.workers = &pool;
  login = std::make_unique<mjserver::LoginService>(ctx);
  ASSERT_TRUE(pool.Submit([&] { gate.Wait(); }, [](bool) {}));
  while (gate.entered == 0) std::this_thread::yield();
  // Takes the only place in the queue, as the gate's job is already on the worker. Its answer has
  // to wait for the gate.
  FakePeer& queued = Exchange("10.3.3.1", 20, GuestLogon(kDigest, "QUEUED"));
  const std::string busy = mjserver::Gb("服务器繁忙,请稍后再试!");
  struct Case {
    const char* what;
    uint16_t sub;
    std::vector<uint8_t> record;
  };
  // One request of each kind that needs a hash, to show that all three are refused in the same
  // way.
  const Case cases[] = {
      {"a new guest", 20, GuestLogon(kDigest, "BUSY")},
      {"a registration", 3, Registration("Busy0001", kDigest, 1)},
      {"an account logon", 1, AccountLogon("Nobody01", kDigest)},
  };
  for (const Case& c : cases) {
    FakePeer& p = Exchange("10.3.3.2", c.sub, c.record);
    // The loop has not been run since the request, so the refusal must have been sent from within
    // OnPacket itself.
    ASSERT_EQ(p.sent.size(), 1u) << c.what;
    EXPECT_TRUE(p.sent[0].Is(1, 101)) << c.what;
    EXPECT_EQ(Answer(p), busy) << c.what;
    EXPECT_TRUE(p.closed) << c.what;
    EXPECT_FALSE(p.waiting) << c.what;
  }
  // The refusals have neither answered nor pushed out the request that was already waiting; it
  // completes normally once the gate opens.
  EXPECT_TRUE(queued.sent.empty());
  gate.Open();
  ASSERT_TRUE(RunUntil(io, [&] { return queued.closed; }));
  EXPECT_EQ(Answer(queued), "ok");
}

}  // namespace
}  // namespace mjtest
