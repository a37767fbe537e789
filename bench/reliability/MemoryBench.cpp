// Memory over a long visit: the local server as its own process, the client here, cycling
// through logons, a room join with three computer players, table chat and leaving. Both
// processes' resident memory is sampled every 30 s; after the warm-up the slope of each
// (least squares, MB per 10 minutes) must stay below 1.
//   bench_reliability_memory                        # 30 minutes, 5 of warm-up
//   bench_reliability_memory --minutes=3 --warmup-minutes=1 --sample-seconds=10
// Samples go to stderr as they are taken.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/CGameView.h"
#include "engine/director/Director.h"
#include "engine/testing/Harness.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/GuestLogon.h"
#include "tests/common/Loopback.h"
#include "tests/common/TempDir.h"
#include "tests/room/RoomTestPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

double g_minutes = 30, g_warmup_minutes = 5, g_sample_seconds = 30;

double ResidentMb(pid_t pid) {
  std::ifstream in("/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

struct Sample {
  double minutes, client_mb, server_mb;
};

// Least-squares slope in MB per 10 minutes of the samples after the warm-up.
double SlopePer10Minutes(const std::vector<Sample>& s, double Sample::*field) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Sample& x : s) {
    if (x.minutes < g_warmup_minutes) continue;
    n += 1;
    sx += x.minutes;
    sy += x.*field;
    sxx += x.minutes * x.minutes;
    sxy += x.minutes * (x.*field);
  }
  if (n < 2 || n * sxx - sx * sx == 0) return 0;
  return 10.0 * (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

class Visit {
 public:
  explicit Visit(const std::string& address) : address_(address) {
    eng::testing::HarnessOptions h;
    h.asset_dir = MJ_SOURCE_DIR "/assets";
    harness_ = std::make_unique<eng::testing::Harness>(h);
  }
  ~Visit() {
    room_ref_.reset();
    harness_.reset();
  }

  // One cycle: a logon, a join, chat at the table, a leave. False when a step failed.
  bool Cycle(int n) {
    // The login scene makes the list's root once; a second root a cycle would be ours.
    if (g_GlobalUnits.server_list.GetInsideCount() == 0)
      g_GlobalUnits.server_list.InitServerListManager();
    mjtest::GuestClientLogon logon;
    // A few devices over and over: logons of known guests, not ever more accounts. (The
    // server runs without its limits on room entries and seat requests, which this pace
    // would reach.)
    if (!logon.Run(roomtest::Addr(address_), "memory-bench-" + std::to_string(n % 8))) {
      std::fprintf(stderr, "cycle %d: the logon failed\n", n);
      return false;
    }
    g_GlobalUnits.current_server = mjtest::RoomOnPort(4130);
    if (g_GlobalUnits.current_server == nullptr) return false;
    eng::Scene* scene = CGameRoomScene::scene(CGameRoomScene::ViewFactory<CGameView>());
    room_ = static_cast<CGameRoomScene*>(scene->Children().front());
    room_ref_ = eng::Ref<eng::Node>(room_);
    harness_->GetDirector().PushScene(scene);
    const bool seated = StepUntil([&] {
      CGameView* v = View();
      return v != nullptr && v->LoadingFinished() && v->StartButton()->IsVisible();
    });
    if (!seated) {
      std::fprintf(
          stderr, "cycle %d: not seated (view %d, reconnects %d, boxes %zu: %s)\n", n,
          View() != nullptr, room_->GetReconnectAttempts(), harness_->MessageBoxes().size(),
          harness_->MessageBoxes().empty() ? "" : harness_->MessageBoxes().back().text.c_str());
    } else {
      CGameView* v = View();
      for (int i = 0; i < 5; ++i) {
        v->SendGameMsgBySelf(("chat " + std::to_string(n) + "." + std::to_string(i)).c_str());
        v->SendGameMsgByQuick(i % 4);
        Frames(0.2);
      }
      v->RequestQuitGame();
      Frames(0.2);
    }
    harness_->GetDirector().PopScene();
    Frames(0.3);
    room_ref_.reset();
    room_ = nullptr;
    g_GlobalUnits.current_server = nullptr;
    Frames(0.1);
    harness_->GetDirector().MessageBoxes().Clear();
    harness_->GetDirector().MessageBoxes().ClearHistory();
    eng::Audio::Shared().ClearHistory();
    return seated;
  }
  void Start() { harness_->Run(eng::Scene::Create()); }

 private:
  CGameView* View() const {
    return room_ != nullptr ? dynamic_cast<CGameView*>(room_->GetGameViewNode()) : nullptr;
  }
  // The virtual clock at most five times ahead of real time (the heartbeat runs on it).
  bool StepUntil(const std::function<bool()>& cond, int seconds = 30) {
    const auto start = Clock::now();
    const double virtual_start = harness_->Now();
    while (!cond()) {
      if (Clock::now() > start + std::chrono::seconds(seconds)) return false;
      harness_->Step();
      const double real = std::chrono::duration<double>(Clock::now() - start).count();
      const double ahead = (harness_->Now() - virtual_start) / 5.0 - real;
      std::this_thread::sleep_for(std::chrono::duration<double>(std::max(ahead, 0.0005)));
    }
    return true;
  }
  void Frames(double seconds) {
    const double end = harness_->Now() + seconds;
    StepUntil([&] { return harness_->Now() >= end; });
  }

  std::string address_;
  std::unique_ptr<eng::testing::Harness> harness_;
  CGameRoomScene* room_ = nullptr;
  eng::Ref<eng::Node> room_ref_;
};

void BM_MemoryOverAVisit(benchmark::State& state) {
  for (auto _ : state) {
    mjtest::TempDir dir("mj-memory-bench");
    const std::string address = mjtest::UniqueLoopback();
    mjtest::Child server;
    if (!server.Start(
            {MJ_SERVER_PATH, "--address", address, "--db", ":memory:", "--control", "-",
             "--computer-wait-ms", "0", "--computer-think-ms", "0", "--password-cost", "min",
             "--reconnect-grace-ms", "1000", "--seat-limit", "0:1", "--entry-limit", "0:1"},
            {}) ||
        !server.WaitFor("serving on", std::chrono::seconds(20))) {
      state.SkipWithError("the server did not start");
      return;
    }
    std::vector<Sample> samples;
    int cycles = 0, failed = 0;
    {
      Visit visit(address);
      visit.Start();
      const auto start = Clock::now();
      auto next_sample = start;
      const auto end = start + std::chrono::duration<double>(g_minutes * 60);
      while (Clock::now() < end) {
        if (Clock::now() >= next_sample) {
          const double m = std::chrono::duration<double>(Clock::now() - start).count() / 60;
          samples.push_back({m, ResidentMb(0), ResidentMb(server.pid)});
          std::fprintf(stderr, "%6.2f min  client %8.2f MB  server %8.2f MB  cycles %d\n", m,
                       samples.back().client_mb, samples.back().server_mb, cycles);
          next_sample += std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(g_sample_seconds));
        }
        if (!visit.Cycle(cycles++)) ++failed;
        char buf[4096];  // its output, so a full pipe never stops it
        while (read(server.out, buf, sizeof buf) > 0) {
        }
      }
      const double m = std::chrono::duration<double>(Clock::now() - start).count() / 60;
      samples.push_back({m, ResidentMb(0), ResidentMb(server.pid)});
    }
    server.Wait(std::chrono::seconds(0));
    state.counters["cycles"] = cycles;
    state.counters["failed_cycles"] = failed;
    state.counters["samples"] = static_cast<double>(samples.size());
    state.counters["client_mb_end"] = samples.back().client_mb;
    state.counters["server_mb_end"] = samples.back().server_mb;
    state.counters["client_slope_mb_per_10min"] = SlopePer10Minutes(samples, &Sample::client_mb);
    state.counters["server_slope_mb_per_10min"] = SlopePer10Minutes(samples, &Sample::server_mb);
  }
}
BENCHMARK(BM_MemoryOverAVisit)->Iterations(1)->Unit(benchmark::kSecond);

// Our flags, taken before Google Benchmark reads the rest.
void TakeFlags(int& argc, char** argv) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    double* target = nullptr;
    const char* value = nullptr;
    for (auto [name, t] :
         {std::pair{"--minutes=", &g_minutes}, std::pair{"--warmup-minutes=", &g_warmup_minutes},
          std::pair{"--sample-seconds=", &g_sample_seconds}}) {
      if (std::strncmp(argv[i], name, std::strlen(name)) == 0) {
        target = t;
        value = argv[i] + std::strlen(name);
      }
    }
    if (target != nullptr)
      *target = std::atof(value);
    else
      argv[out++] = argv[i];
  }
  argc = out;
}

}  // namespace

int main(int argc, char** argv) {
  TakeFlags(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
