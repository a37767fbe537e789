// The hand history: rounds recorded from the table's messages, one JSON line each, read back
// whole; reveals joined; a torn line skipped and ended; the byte bound; a kill -9 mid-round.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/table/HandHistory.h"
#include "Classes/table/TableRecords.h"
#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kDay = 24LL * 3600 * 1000;
// Offsets added to it are under twelve seconds or whole days, so rounds meant for one file start
// on the same local date even where this instant is midnight.
constexpr std::int64_t kNoon = 1766664000000LL;  // 2025-12-25 12:00 UTC

// Chair 1 has a name outside ASCII, so reading names[1] back also checks that UTF-8 text survives
// the JSON.
HandHistory::People Table() {
  HandHistory::People p;
  p.own_chair = 1;
  p.names = {"Bob", "艾丽斯", "Carol", "Dave"};
  return p;
}

// One round: start, a discard of ours, a chat line of somebody else, the end.
void PlayRound(HandHistory& h, std::int64_t t, std::uint8_t tile = 0x12) {
  const HandHistory::People p = Table();
  h.Record(false, 100, SUB_S_GAME_START, Bytes{3, 4}, t, p);
  h.Record(false, 100, SUB_S_HAND_MAH, Bytes(18, 0x11), t + 10, p);
  h.Record(true, 100, SUB_C_PLAY_MAH, Bytes{tile}, t + 20, p);
  h.Record(false, 100, SUB_GAME_MSG, Bytes(76, 0x41), t + 30, p);
  h.Record(false, 100, SUB_S_GAME_END, Bytes(168, 0), t + 40, p);
}

mjext::ShuffleReveal Reveal() {
  mjext::ShuffleReveal r;
  r.server_seed.fill(0xA5);
  // Each chair's value is filled with its own byte, 1 to 4, so values[3] is all 4 and a swap
  // between chairs would show.
  for (std::size_t c = 0; c < 4; ++c) r.values[c].fill(static_cast<std::uint8_t>(c + 1));
  return r;
}

std::uint64_t DirBytes(const std::string& dir) {
  std::uint64_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.file_size();
  return n;
}

// EXPECT is used because ASSERT cannot stand in a function that returns a value. A failed read
// still returns f, so the tests ASSERT on rounds before they index it.
HistoryFile Read(const std::string& path) {
  HistoryFile f;
  std::string error;
  EXPECT_TRUE(ReadHistoryFile(path, &f, &error)) << error;
  return f;
}

TEST(HandHistory, ARoundIsOneLineReadBackWithEveryMessageInOrder) {
  mjtest::TempDir dir("mj-history");
  HandHistory h(dir.path());
  h.Record(false, 100, SUB_S_HAND_MAH, Bytes(18, 0), kNoon - 5, Table());  // before: not kept
  PlayRound(h, kNoon);
  h.Record(false, 100, SUB_S_GAME_CLOCK, Bytes{3, 10, 1}, kNoon + 50, Table());  // after: not
  ASSERT_NE(h.LastRound(), nullptr);
  const HistoryFile f = Read(h.FileFor(kNoon));
  ASSERT_EQ(f.rounds.size(), 1u);
  EXPECT_EQ(f.skipped_lines, 0);
  const HistoryRound& r = f.rounds[0];
  EXPECT_EQ(r.id, h.LastRound()->id);
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.own_chair, 1);
  EXPECT_EQ(r.names[1], "艾丽斯");
  EXPECT_EQ(r.start_ms, kNoon);
  // PlayRound's five messages and nothing else: the hand before the start and the clock after the
  // end add no event.
  ASSERT_EQ(r.events.size(), 5u);
  EXPECT_EQ(r.events[2].sent, true);
  EXPECT_EQ(r.events[2].sub, SUB_C_PLAY_MAH);
  EXPECT_EQ(r.events[2].bytes, Bytes{0x12});
  // Event times are kept relative to the round's start: kNoon + 20 against start_ms kNoon reads
  // back as 20.
  EXPECT_EQ(r.events[2].t_ms, 20);
  EXPECT_EQ(r.events[3].bytes, Bytes(76, 0x41));  // the chat line is kept
  EXPECT_EQ(r.events[4].sub, SUB_S_GAME_END);
  EXPECT_FALSE(r.reveal.has_value());
  // The file name is the local date of the round's start.
  EXPECT_EQ(fs::path(h.FileFor(kNoon)).extension(), ".jsonl");
  EXPECT_NE(h.FileFor(kNoon), h.FileFor(kNoon + kDay));
}

TEST(HandHistory, TheSeedsAreKeptWhetherTheyComeBeforeOrAfterTheEnd) {
  mjtest::TempDir dir("mj-history");
  HandHistory h(dir.path());
  const Bytes reveal = Reveal().Write();
  // After the end: a line of its own, joined on reading.
  PlayRound(h, kNoon);
  h.Record(false, 100, mjext::SUB_S_SHUFFLE_REVEAL, reveal, kNoon + 60, Table());
  ASSERT_TRUE(h.LastRound()->reveal.has_value());
  // Before the end (inside the round).
  const HandHistory::People p = Table();
  h.Record(false, 100, mjext::SUB_S_SHUFFLE_COMMIT, Bytes(32, 7), kNoon + 100, p);
  h.Record(false, 100, SUB_S_GAME_START, Bytes{1, 2}, kNoon + 110, p);
  h.Record(false, 100, mjext::SUB_S_SHUFFLE_REVEAL, reveal, kNoon + 120, p);
  h.Record(false, 100, SUB_S_GAME_END, Bytes(168, 0), kNoon + 130, p);
  // A reveal of the wrong size is nobody's.
  h.Record(false, 100, mjext::SUB_S_SHUFFLE_REVEAL, Bytes(12, 1), kNoon + 140, p);
  const HistoryFile f = Read(h.FileFor(kNoon));
  // The 12-byte message after the second end must neither become a round of its own nor replace
  // that round's reveal.
  ASSERT_EQ(f.rounds.size(), 2u);
  for (const HistoryRound& r : f.rounds) {
    ASSERT_TRUE(r.reveal.has_value()) << r.id;
    EXPECT_EQ(r.reveal->server_seed, Reveal().server_seed);
    EXPECT_EQ(r.reveal->values[3], Reveal().values[3]);
  }
  // The commitment opened the second round; its start did not open a third.
  EXPECT_EQ(f.rounds[1].events.front().sub, mjext::SUB_S_SHUFFLE_COMMIT);
  // Commit, start, reveal and end: a reveal that comes inside the round counts among its events as
  // well as filling r.reveal.
  EXPECT_EQ(f.rounds[1].events.size(), 4u);
}

TEST(HandHistory, ARoundThatNeverEndedIsKeptIncompleteWhenTheNextStarts) {
  mjtest::TempDir dir("mj-history");
  HandHistory h(dir.path());
  h.Record(false, 100, SUB_S_GAME_START, Bytes{3, 4}, kNoon, Table());
  h.Record(false, 100, SUB_S_HAND_MAH, Bytes(18, 0), kNoon + 1, Table());
  // The start sent in here closes the open round, which had no end message and so is kept with
  // complete false.
  PlayRound(h, kNoon + 10);
  const HistoryFile f = Read(h.FileFor(kNoon));
  ASSERT_EQ(f.rounds.size(), 2u);
  EXPECT_FALSE(f.rounds[0].complete);
  EXPECT_EQ(f.rounds[0].events.size(), 2u);
  EXPECT_TRUE(f.rounds[1].complete);
}

TEST(HandHistory, ATornLastLineIsSkippedAndTheNextRoundStaysWhole) {
  mjtest::TempDir dir("mj-history");
  std::string path;
  {
    HandHistory h(dir.path());
    PlayRound(h, kNoon);
    PlayRound(h, kNoon + 100);
    path = h.FileFor(kNoon);
  }
  // A crash in the middle of writing the second line.
  const auto size = fs::file_size(path);
  // Forty bytes is far less than one round's line, so the cut takes the second line's newline and
  // the close of its JSON while the first stays whole.
  fs::resize_file(path, size - 40);
  HistoryFile f = Read(path);
  EXPECT_EQ(f.rounds.size(), 1u);
  EXPECT_EQ(f.skipped_lines, 1);
  // A new object on the same directory meets a file without a final newline. It has to end the
  // torn line before appending; otherwise the new round would run on from the fragment and be
  // unreadable with it.
  HandHistory again(dir.path());
  PlayRound(again, kNoon + 200, 0x15);
  f = Read(path);
  ASSERT_EQ(f.rounds.size(), 2u);
  // Still 1: the fragment stays as its own skipped line. Tile 0x15 shows that the second round
  // read is the new one, not the torn one with 0x12.
  EXPECT_EQ(f.skipped_lines, 1);
  EXPECT_EQ(f.rounds[1].events[2].bytes, Bytes{0x15});
}

TEST(HandHistory, TheDirectoryStaysWithinItsBoundOldestFirst) {
  mjtest::TempDir dir("mj-history");
  // About 700 bytes a round: the bound holds a handful.
  constexpr std::uint64_t kBound = 4000;
  HandHistory h(dir.path(), kBound);
  // Twelve rounds at about 700 bytes come to some 8400, over twice the bound, so old files have to
  // go.
  for (int day = 0; day < 3; ++day)
    for (int i = 0; i < 4; ++i) PlayRound(h, kNoon + day * kDay + i * 1000);
  EXPECT_LE(DirBytes(dir.path()), kBound);
  // The oldest days went first; the newest day is there with its newest rounds.
  EXPECT_FALSE(fs::exists(h.FileFor(kNoon)));
  const HistoryFile last = Read(h.FileFor(kNoon + 2 * kDay));
  ASSERT_FALSE(last.rounds.empty());
  EXPECT_EQ(last.rounds.back().start_ms, kNoon + 2 * kDay + 3000);
  // One day alone above the bound keeps its newest rounds.
  for (int i = 4; i < 12; ++i) PlayRound(h, kNoon + 2 * kDay + i * 1000);
  EXPECT_LE(DirBytes(dir.path()), kBound);
  const HistoryFile newest = Read(h.FileFor(kNoon + 2 * kDay));
  ASSERT_FALSE(newest.rounds.empty());
  EXPECT_EQ(newest.rounds.back().start_ms, kNoon + 2 * kDay + 11000);
  // Trimming must cut between lines; a cut inside one would show up here as a skipped line.
  EXPECT_EQ(newest.skipped_lines, 0);
}

TEST(HandHistory, AKillMidRoundLosesOnlyThatRound) {
  mjtest::TempDir dir("mj-history");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The child does not leave the block below: it pauses until killed or goes by _exit, so it runs
  // none of the parent's checks or destructors.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HandHistory h(dir.path());
    for (int i = 0; i < 5; ++i) PlayRound(h, kNoon + i * 1000);
    // Half a round, then wait to be killed.
    h.Record(false, 100, SUB_S_GAME_START, Bytes{1, 1}, kNoon + 9000, Table());
    h.Record(false, 100, SUB_S_HAND_MAH, Bytes(18, 0), kNoon + 9001, Table());
    const char c = 'r';
    // The byte goes out after the last Record, so the parent cannot kill before the sixth round is
    // half recorded.
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  // The parent has closed its own write end, so if the child dies early this read returns 0 and
  // the test fails instead of waiting for ever.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  HandHistory reader(dir.path());
  const HistoryFile f = Read(reader.FileFor(kNoon));
  ASSERT_EQ(f.rounds.size(), 5u);
  // No skipped line means that the open round left nothing half-written in the file.
  EXPECT_EQ(f.skipped_lines, 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(f.rounds[i].complete);
    EXPECT_EQ(f.rounds[i].start_ms, kNoon + i * 1000);
    EXPECT_EQ(f.rounds[i].events.size(), 5u);
  }
}

TEST(HandHistory, LinesThatAreNotRoundsOfThisFormatAreRefused) {
  HistoryRound good;
  good.id = "x";
  good.own_chair = 2;
  // In order: time, direction, main, sub and payload. They are written as "t":5, "dir":"in",
  // "main":100, "sub":51 and "hex":"0102", the texts that the cases below replace.
  good.events.push_back({5, false, 100, 51, {1, 2}});
  const std::string ok = RoundToJson(good);
  HistoryRound r;
  std::string error;
  ASSERT_TRUE(RoundFromJson(ok, &r, &error)) << error;
  EXPECT_EQ(r.events[0].bytes, (Bytes{1, 2}));
  // Replaces the first occurrence of from. If it is missing, the EXPECT names it; the line would
  // then go back unchanged, be accepted, and fail the loop without saying why.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = ok;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  // Each row built by with() spoils one thing in a line known to parse, so the refusal is due to
  // that alone. 20000 hex digits make a 10000-byte payload; the events row renames the array to x
  // to keep the JSON valid.
  const struct {
    const char* why;
    std::string line;
  } cases[] = {
      {"not JSON", "{\"type\":\"round\""},
      {"an array", "[1,2]"},
      {"another type", with("\"type\":\"round\"", "\"type\":\"other\"")},
      {"another version", with("\"v\":1", "\"v\":2")},
      {"chair 4", with("\"own_chair\":2", "\"own_chair\":4")},
      {"chair -2", with("\"own_chair\":2", "\"own_chair\":-2")},
      {"three names", with("\"names\":[\"\",\"\",\"\",\"\"]", "\"names\":[\"\",\"\",\"\"]")},
      {"a name that is a number", with("\"names\":[\"\"", "\"names\":[7")},
      {"odd hex", with("\"hex\":\"0102\"", "\"hex\":\"010\"")},
      {"not hex", with("\"hex\":\"0102\"", "\"hex\":\"01zz\"")},
      {"a payload too big",
       with("\"hex\":\"0102\"", "\"hex\":\"" + std::string(20000, 'a') + "\"")},
      {"main 1", with("\"main\":100", "\"main\":1")},
      {"sub 70000", with("\"sub\":51", "\"sub\":70000")},
      {"sub -1", with("\"sub\":51", "\"sub\":-1")},
      {"direction", with("\"dir\":\"in\"", "\"dir\":\"sideways\"")},
      {"time a string", with("\"t\":5", "\"t\":\"5\"")},
      {"events a number", with("\"events\":[", "\"events\":7,\"x\":[")},
  };
  for (const auto& c : cases) EXPECT_FALSE(RoundFromJson(c.line, &r, &error)) << c.why;
}

}  // namespace
