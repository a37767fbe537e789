#pragma once
// A few worker threads for slow work that must not hold up the event loop
// (password hashing). Jobs wait in a bounded queue; each job's completion runs
// back on the loop, through asio::post.
//
// Bounds: at most Threads() jobs run at once (each may take tens of MiB), at
// most MaxQueued() wait for a thread, and no more than the threads can start
// within max_wait_ms at the recent pace of a job. A job that still waited
// longer than that is not run at all: its completion is told so, which lets
// the caller answer in time anyway.
//
// Lifetime: Stop() (also done by the destructor) waits for the running jobs
// and drops the queued ones without their completions. Completions already
// posted run whenever the loop runs them, so they must check that what they
// answer still exists (a closed connection: find nothing, do nothing).
#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/net/Peer.h"

namespace mjserver {

struct WorkerLimits {
  size_t threads = 0;     // 0: WorkersFor(0)
  size_t max_queued = 0;  // 0: 4096
  int max_wait_ms = 3500;
  int expected_job_ms = 0;             // what a job takes until one has run (0: no guess)
  std::function<void()> thread_start;  // runs first on each thread (may be empty)
};

// One per core, but no more than a quarter of the physical memory holds when
// each job takes bytes_per_job; at least one.
size_t WorkersFor(size_t bytes_per_job);

class WorkerPool {
 public:
  WorkerPool(asio::io_context& loop, WorkerLimits limits);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues work for a worker thread. Then done(true) runs on the loop after
  // work has run, or done(false) when the job waited past max_wait_ms and work
  // never ran. Returns false, queueing nothing, when MaxQueued() jobs are
  // already waiting or the pool is stopped. Thread-safe.
  [[nodiscard]] bool Submit(std::function<void()> work, std::function<void(bool ran)> done);
  void Stop();

  size_t Threads() const { return thread_count_; }
  size_t MaxQueued() const { return max_queued_; }
  size_t Queued() const;

 private:
  struct Job {
    std::function<void()> work;
    std::function<void(bool)> done;
    std::chrono::steady_clock::time_point queued_at;
  };
  void Serve();

  asio::io_context& loop_;
  size_t thread_count_ = 0;
  size_t max_queued_;
  std::chrono::milliseconds max_wait_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::chrono::steady_clock::duration average_run_{};  // of recent jobs; zero: no idea yet
  std::vector<std::thread> threads_;
};

// True on a thread of some WorkerPool.
bool OnWorkerThread();

// Runs work on the pool, or right here when there is no pool (tests, fuzzers);
// done then runs as Submit says. False when the pool refused the job.
[[nodiscard]] inline bool RunOffLoop(WorkerPool* pool, std::function<void()> work,
                                     std::function<void(bool ran)> done) {
  if (pool) return pool->Submit(std::move(work), std::move(done));
  work();
  done(true);
  return true;
}

// The connections of one server that wait for work on the pool. The server
// calls Forget from OnClose; an answer for a connection closed meanwhile (or
// after this object is gone) finds nothing and does nothing. Loop thread only.
class WaitingPeers {
 public:
  WaitingPeers() = default;
  ~WaitingPeers() { *alive_ = false; }
  WaitingPeers(const WaitingPeers&) = delete;
  WaitingPeers& operator=(const WaitingPeers&) = delete;

  bool Has(const Peer& peer) const { return peers_.count(peer.Id()) != 0; }
  void Forget(const Peer& peer) { peers_.erase(peer.Id()); }
  // Runs work through RunOffLoop with the peer's time limits held; then
  // then(peer, ran) on the loop if the peer is still open. False when the pool
  // refused the job (then is not called).
  [[nodiscard]] bool Run(Peer& peer, WorkerPool* pool, std::function<void()> work,
                         std::function<void(Peer&, bool ran)> then);

 private:
  std::unordered_map<uint64_t, Peer*> peers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mjserver
