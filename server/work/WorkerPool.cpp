/*
 * Runs slow jobs on worker threads and hands each outcome back to the event loop. Submit judges
 * the wait from the queue length and the running average that Serve keeps, all under one mutex;
 * Serve takes jobs in order, runs them unlocked and posts their completions. WaitingPeers sits on
 * top and ties a completion to a connection by id, touching its map on the loop thread alone, so
 * it needs no lock.
 */
#include "server/work/WorkerPool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace mjserver {

namespace {
thread_local bool t_worker = false;
}  // namespace

bool OnWorkerThread() {
  return t_worker;
}

size_t WorkersFor(size_t bytes_per_job) {
  size_t n = std::max(1u, std::thread::hardware_concurrency());
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (bytes_per_job > 0 && pages > 0 && page > 0) {
    // Divided before multiplying to keep the product small. With 8 GiB of memory and 64 MiB per
    // job the budget is 2 GiB, so at most 32 workers.
    const size_t budget = static_cast<size_t>(pages) / 4 * static_cast<size_t>(page);
    n = std::min(n, budget / bytes_per_job);
  }
  return std::max<size_t>(n, 1);
}

WorkerPool::WorkerPool(asio::io_context& loop, WorkerLimits limits)
    : loop_(loop),
      max_wait_(limits.max_wait_ms),
      average_run_(std::chrono::milliseconds(limits.expected_job_ms)) {
  const size_t n = limits.threads > 0 ? limits.threads : WorkersFor(0);
  max_queued_ = limits.max_queued > 0 ? limits.max_queued : 4096;
  threads_.reserve(n);
  try {
    for (size_t i = 0; i < n; ++i)
      threads_.emplace_back([this, start = limits.thread_start] {
        t_worker = true;
        // Below the event loop: its short turns come first whenever the cores
        // are all busy (helpers started here inherit it).
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
        if (start) start();
        Serve();
      });
  } catch (const std::system_error& e) {
    // Out of threads: serve with those there are (with none, every job is refused).
    std::fprintf(stderr, "mahjong-server: %zu of %zu worker threads: %s\n", threads_.size(), n,
                 e.what());
  }
  thread_count_ = threads_.size();
}

WorkerPool::~WorkerPool() {
  Stop();
}

bool WorkerPool::Submit(std::function<void()> work, std::function<void(bool)> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || thread_count_ == 0 || queue_.size() >= max_queued_) return false;
    // Refused now rather than answered late: the queue ahead would take too long.
    if ((queue_.size() + 1) * average_run_ / thread_count_ > max_wait_) return false;
    queue_.push_back(Job{std::move(work), std::move(done), std::chrono::steady_clock::now()});
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  // Joined without the mutex, since a worker needs it to see stopping_ and to record its last
  // job's time.
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

size_t WorkerPool::Queued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

void WorkerPool::Serve() {
  while (true) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    bool ran = false;
    const auto started = std::chrono::steady_clock::now();
    // The estimate in Submit can be too low, so the real wait is checked again here; a job that is
    // too old leaves the average alone and completes with ran false.
    if (started - job.queued_at <= max_wait_) {
      try {
        job.work();
        ran = true;
      } catch (const std::exception& e) {
        // Out of memory, most likely: the caller answers as for a job not run.
        std::fprintf(stderr, "mahjong-server: background job failed: %s\n", e.what());
      }
      const auto took = std::chrono::steady_clock::now() - started;
      std::lock_guard<std::mutex> lock(mutex_);
      // The first measured job sets the average when there was no guess; later ones weigh one
      // eighth, so 80 ms followed by a 160 ms job gives 90 ms.
      average_run_ = average_run_ == average_run_.zero() ? took : (average_run_ * 7 + took) / 8;
    }
    asio::post(loop_, [done = std::move(job.done), ran] { done(ran); });
  }
}

bool WaitingPeers::Run(Peer& peer, WorkerPool* pool, std::function<void()> work,
                       std::function<void(Peer&, bool)> then) {
  const uint64_t id = peer.Id();
  // Registered before the job is handed over: without a pool, done runs inside RunOffLoop and must
  // already find the peer.
  peers_[id] = &peer;
  peer.SetAwaitingServer(true);
  std::weak_ptr<bool> alive = alive_;
  auto done = [this, alive, id, then = std::move(then)](bool ran) {
    // Checked before any member is touched, because this may be gone by now.
    if (alive.expired()) return;
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    Peer& p = *it->second;
    // Erased before then runs, so that then can start another job for the same peer.
    peers_.erase(it);
    p.SetAwaitingServer(false);
    then(p, ran);
  };
  if (RunOffLoop(pool, std::move(work), std::move(done))) return true;
  peers_.erase(id);
  peer.SetAwaitingServer(false);
  return false;
}

}  // namespace mjserver
