/*
 * Collects the messages of one round in memory, writes them as a single JSON line when the round
 * closes, and reads such files back into HistoryRound values. OnTableMessage adds the clock and
 * the players and passes everything to Record, which opens, fills and closes rounds. Close and a
 * late reveal both go through Append and then KeepWithinBound. last_ and last_path_ remember the
 * round just written, so that a late reveal can name it and land in the same file. The writer and
 * RoundFromObject must change together, since the reader refuses a round that breaks its checks.
 */
#include "Classes/table/HandHistory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Classes/room/RoomSession.h"
#include "Classes/shell/Encoding.h"
#include "Classes/table/TableRecords.h"
#include "engine/services/Log.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::uint16_t kMainGame = 100;
constexpr std::uint16_t kMainFrame = 101;
constexpr std::size_t kMaxPayload = 8176;   // the most a game message carries
constexpr std::size_t kMaxEvents = 100000;  // far above any round
constexpr std::size_t kMaxNameBytes = 96;   // 32 GB2312 bytes as UTF-8
// 64 << 20 is 67108864 bytes; ReadHistoryFile skips a longer line without parsing it.
constexpr std::size_t kMaxLineBytes = 64u << 20;

std::string Hex(std::span<const std::uint8_t> b) {
  static const char* const kDigits = "0123456789abcdef";
  std::string s;
  s.reserve(b.size() * 2);
  for (std::uint8_t c : b) {
    s.push_back(kDigits[c >> 4]);
    s.push_back(kDigits[c & 15]);
  }
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length is checked before the resize, so a huge string costs no allocation here. "1f" gives
// hi 1 and lo 15, hence the byte 31. On a bad digit *out is left partly filled, so callers must
// drop it on false.
bool Unhex(const std::string& s, std::vector<std::uint8_t>* out, std::size_t max_bytes) {
  if (s.size() % 2 != 0 || s.size() / 2 > max_bytes) return false;
  out->resize(s.size() / 2);
  for (std::size_t i = 0; i < out->size(); ++i) {
    const int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    (*out)[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

bool UnhexSeed(const json& j, mjext::Seed* seed) {
  if (!j.is_string()) return false;
  std::vector<std::uint8_t> b;
  // Unhex only sets an upper limit, so a shorter string passes it; the second test demands the
  // exact length before the copy into the fixed-size seed.
  if (!Unhex(j.get<std::string>(), &b, mjext::kSeedBytes) || b.size() != mjext::kSeedBytes)
    return false;
  std::copy(b.begin(), b.end(), seed->begin());
  return true;
}

json RevealJson(const mjext::ShuffleReveal& r) {
  json values = json::array();
  for (const mjext::Seed& v : r.values) values.push_back(Hex(v));
  return json{{"server_seed", Hex(r.server_seed)}, {"values", values}};
}

bool RevealFromJson(const json& j, mjext::ShuffleReveal* r) {
  if (!j.is_object() || !j.contains("server_seed") || !j.contains("values")) return false;
  const json& values = j["values"];
  // The array's size is settled here, before the loop indexes it by chair.
  if (!UnhexSeed(j["server_seed"], &r->server_seed) || !values.is_array() ||
      values.size() != mjext::kChairs)
    return false;
  for (std::size_t c = 0; c < mjext::kChairs; ++c)
    if (!UnhexSeed(values[c], &r->values[c])) return false;
  return true;
}

// An indent of -1 puts everything on one line, and JSON escapes line breaks inside strings. That
// keeps the rule of one record per line which Append and ReadHistoryFile depend on.
std::string Dump(const json& j) {
  // Names that are not UTF-8 must not lose the round.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::int64_t NowUnixMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// write may take only part of the data, so the loop moves on by what was taken until nothing is
// left. A call interrupted by a signal is tried again; any other error gives false, possibly with
// some bytes already written.
bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Tests only the length (10 for the date, 6 for the extension) and the extension. The ".tmp" file
// of KeepWithinBound fails both tests and so is not counted as history.
bool IsHistoryFile(const fs::path& p) {
  const std::string name = p.filename().string();
  return name.size() == 16 && p.extension() == ".jsonl";  // YYYY-MM-DD.jsonl
}

}  // namespace

// ==== the format =========================================================================

std::string RoundToJson(const HistoryRound& round) {
  json events = json::array();
  for (const HistoryEvent& e : round.events) {
    events.push_back({{"t", e.t_ms},
                      {"dir", e.sent ? "out" : "in"},
                      {"main", e.main},
                      {"sub", e.sub},
                      {"hex", Hex(e.bytes)}});
  }
  json j = {{"type", "round"},
            {"v", 1},
            {"id", round.id},
            {"start_ms", round.start_ms},
            {"own_chair", round.own_chair},
            {"names", json(round.names)},
            {"complete", round.complete},
            {"events", events}};
  // The key is left out when there is no reveal; RoundFromObject takes its absence as none.
  if (round.reveal) j["reveal"] = RevealJson(*round.reveal);
  return Dump(j);
}

namespace {

// Checks each field before converting it and builds the result in a local, so *r is untouched when
// a check fails. error may be null, as ReadHistoryFile passes it.
bool RoundFromObject(const json& j, HistoryRound* r, std::string* error) {
  auto fail = [error](const char* why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (!j.is_object() || j.value("type", "") != "round") return fail("not a round");
  if (!j.contains("v") || !j["v"].is_number_integer() || j["v"].get<int>() != 1)
    return fail("unknown version");
  HistoryRound out;
  if (!j.contains("id") || !j["id"].is_string()) return fail("no id");
  out.id = j["id"].get<std::string>().substr(0, 64);
  if (!j.contains("start_ms") || !j["start_ms"].is_number_integer()) return fail("no start");
  out.start_ms = j["start_ms"].get<std::int64_t>();
  if (!j.contains("own_chair") || !j["own_chair"].is_number_integer()) return fail("no chair");
  // Read at 64 bits so that the range test sees the real value before it is narrowed to int.
  const std::int64_t chair = j["own_chair"].get<std::int64_t>();
  if (chair < -1 || chair > 3) return fail("chair out of range");
  out.own_chair = static_cast<int>(chair);
  if (!j.contains("names") || !j["names"].is_array() || j["names"].size() != 4)
    return fail("names");
  for (std::size_t c = 0; c < 4; ++c) {
    if (!j["names"][c].is_string()) return fail("names");
    std::string n = j["names"][c].get<std::string>();
    if (n.size() > kMaxNameBytes) n.resize(kMaxNameBytes);
    out.names[c] = std::move(n);
  }
  out.complete = j.value("complete", false);
  if (!j.contains("events") || !j["events"].is_array() || j["events"].size() > kMaxEvents)
    return fail("events");
  for (const json& e : j["events"]) {
    if (!e.is_object()) return fail("event");
    HistoryEvent ev;
    if (!e.contains("t") || !e["t"].is_number_integer()) return fail("event time");
    ev.t_ms = e["t"].get<std::int64_t>();
    const std::string dir = e.value("dir", "");
    if (dir != "in" && dir != "out") return fail("event direction");
    ev.sent = dir == "out";
    // The unsigned test already refuses negative numbers.
    if (!e.contains("main") || !e["main"].is_number_unsigned() || !e.contains("sub") ||
        !e["sub"].is_number_unsigned())
      return fail("event command");
    const std::uint64_t main = e["main"].get<std::uint64_t>(), sub = e["sub"].get<std::uint64_t>();
    // Tested before the narrowing to 16 bits: a sub of 65577 would otherwise wrap to 41 and pass
    // for a game start.
    if ((main != kMainGame && main != kMainFrame) || sub > 0xFFFF) return fail("event command");
    ev.main = static_cast<std::uint16_t>(main);
    ev.sub = static_cast<std::uint16_t>(sub);
    if (!e.contains("hex") || !e["hex"].is_string() ||
        !Unhex(e["hex"].get<std::string>(), &ev.bytes, kMaxPayload))
      return fail("event bytes");
    out.events.push_back(std::move(ev));
  }
  // A reveal is optional, but a malformed one refuses the whole round.
  if (j.contains("reveal")) {
    mjext::ShuffleReveal rv;
    if (!RevealFromJson(j["reveal"], &rv)) return fail("reveal");
    out.reveal = rv;
  }
  *r = std::move(out);
  return true;
}

}  // namespace

bool RoundFromJson(const std::string& line, HistoryRound* round, std::string* error) {
  const json j = json::parse(line, nullptr, false);
  if (j.is_discarded()) {
    if (error != nullptr) *error = "not JSON";
    return false;
  }
  return RoundFromObject(j, round, error);
}

// Rounds are gathered in a local and moved to *out at the end, so a file that cannot be opened
// leaves *out as it was. A line that fails a check is counted in skipped_lines and reading goes on
// with the next one.
bool ReadHistoryFile(const std::string& path, HistoryFile* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  HistoryFile f;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line.size() > kMaxLineBytes) {
      ++f.skipped_lines;
      continue;
    }
    const json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      ++f.skipped_lines;  // a torn last line, or something that is not ours
      continue;
    }
    const std::string type = j.value("type", "");
    if (type == "reveal") {
      mjext::ShuffleReveal rv;
      const std::string id = j.value("round", "");
      // Searches from the newest round back, because a reveal is written after its round. One
      // whose round is not in this file counts as a skipped line.
      auto it = std::find_if(f.rounds.rbegin(), f.rounds.rend(),
                             [&](const HistoryRound& r) { return r.id == id; });
      if (it == f.rounds.rend() || !RevealFromJson(j, &rv)) {
        ++f.skipped_lines;
        continue;
      }
      it->reveal = rv;
      continue;
    }
    HistoryRound r;
    if (RoundFromObject(j, &r, nullptr)) {
      f.rounds.push_back(std::move(r));
    } else {
      ++f.skipped_lines;
    }
  }
  *out = std::move(f);
  return true;
}

// ==== recording ==========================================================================

HandHistory::HandHistory(std::string dir, std::uint64_t max_bytes)
    : dir_(std::move(dir)), max_bytes_(max_bytes) {}

std::string HandHistory::DefaultDirectory() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  // Only an absolute path is accepted from the variable; an unset, empty or relative one falls
  // back to HOME, and without HOME to the working directory.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr && home[0] != '\0' ? home : ".") + "/.local/share";
  }
  return base + "/mahjong/history";
}


// tm_year counts from 1900 and tm_mon from 0, hence the additions. Zero padding makes the names
// sort by date, which KeepWithinBound needs.
std::string HandHistory::FileFor(std::int64_t unix_ms) const {
  const std::time_t t = static_cast<std::time_t>(unix_ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char name[48];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d.jsonl", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday);
  return dir_ + "/" + name;
}

void HandHistory::OnTableMessage(const CRoomSession& room, bool sent, std::uint16_t main,
                                 std::uint16_t sub, std::span<const std::uint8_t> payload) {
  People people;
  // The same two messages that can open a round in Record; for others the room is not asked and
  // people stays empty. The two conditions have to be kept equal, or rounds would open without
  // names.
  const bool opens =
      !sent && main == kMainGame && (sub == mjext::SUB_S_SHUFFLE_COMMIT || sub == SUB_S_GAME_START);
  if (opens) {
    const tagUserData* me = room.GetOwnUser();
    if (me != nullptr && me->chair_id < 4) people.own_chair = me->chair_id;
    for (std::uint16_t c = 0; c < 4; ++c) {
      const tagUserData* u = room.GetUserInfo(c);
      if (u == nullptr) continue;
      // strnlen stops at the array's end, so a nickname that fills it without a terminator is not
      // read past; the string then supplies the terminator for a2u.
      const std::string gb(u->nickname, strnlen(u->nickname, sizeof u->nickname));
      people.names[c] = a2u(gb.c_str());
    }
  }
  Record(sent, main, sub, payload, NowUnixMs(), people);
}

void HandHistory::Record(bool sent, std::uint16_t main, std::uint16_t sub,
                         std::span<const std::uint8_t> payload, std::int64_t now_ms,
                         const People& people) {
  // The reader refuses a round holding a bigger payload, so one such message would cost the whole
  // round.
  if (payload.size() > kMaxPayload) return;
  const bool from_server_game = !sent && main == kMainGame;
  if (from_server_game && (sub == mjext::SUB_S_SHUFFLE_COMMIT || sub == SUB_S_GAME_START)) {
    // A commitment opens a round, and the game start after it finds no earlier start and joins
    // that round. A second start, or a new commitment, closes the open round and opens another. A
    // start without a commitment opens a round by itself.
    bool reopen = !open_.has_value();
    if (open_) {
      // A new round while one is open: the open one never saw its end (kept, incomplete).
      const bool had_start =
          std::any_of(open_->events.begin(), open_->events.end(), [](const HistoryEvent& e) {
            return !e.sent && e.main == kMainGame && e.sub == SUB_S_GAME_START;
          });
      if (sub == mjext::SUB_S_SHUFFLE_COMMIT || had_start) {
        Close();
        reopen = true;
      }
    }
    if (reopen) Open(now_ms, people);
  }
  if (from_server_game && sub == mjext::SUB_S_SHUFFLE_REVEAL) {
    mjext::ShuffleReveal rv;
    // A reveal that cannot be read is dropped entirely and does not become an event either.
    if (!rv.Read(payload)) return;
    // With a round open, the reveal is kept in it and the message also goes on to be recorded as
    // an event below.
    if (open_) {
      open_->reveal = rv;
    } else if (last_) {
      // The reveal follows the end the round was written at: a line of its own.
      last_->reveal = rv;
      json j = RevealJson(rv);
      j["type"] = "reveal";
      j["round"] = last_->id;
      // Uses the path the round was written to, not today's file: after midnight they could
      // differ, and ReadHistoryFile joins a reveal only to a round in the same file.
      Append(last_path_, Dump(j));
      KeepWithinBound();
      return;
    }
  }
  // Messages between rounds are not kept.
  if (!open_) return;
  // The same limit as in RoundFromObject, so a recorded round is not refused for its length.
  if (open_->events.size() >= kMaxEvents) return;
  HistoryEvent e;
  e.t_ms = now_ms - open_->start_ms;
  e.sent = sent;
  e.main = main;
  e.sub = sub;
  e.bytes.assign(payload.begin(), payload.end());
  open_->events.push_back(std::move(e));
  // Comes after the push so that the end message is part of the round, and complete is set before
  // Close, which writes the flag out.
  if (from_server_game && sub == SUB_S_GAME_END) {
    open_->complete = true;
    Close();
  }
}

void HandHistory::Open(std::int64_t now_ms, const People& people) {
  HistoryRound r;
  r.start_ms = now_ms;
  // The process id separates two clients sharing the directory, and the counter separates rounds
  // opened by one recorder in the same millisecond.
  r.id =
      std::to_string(now_ms) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_);
  r.own_chair = people.own_chair;
  r.names = people.names;
  open_ = std::move(r);
}

void HandHistory::Close() {
  if (!open_) return;
  // Named by the start time, so a round played across midnight belongs to the day it began.
  last_path_ = FileFor(open_->start_ms);
  Append(last_path_, RoundToJson(*open_));
  last_ = std::move(open_);
  // Moving from an optional leaves it engaged with a moved-from value; without the reset, Record
  // would still see an open round.
  open_.reset();
  KeepWithinBound();
}

void HandHistory::Append(const std::string& path, const std::string& line) {
  std::error_code ec;
  // Repeated for each line, so a directory removed while the client runs is made again. An error
  // here shows up as a failed open below.
  fs::create_directories(dir_, ec);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  if (ok) {
    // A line torn by a crash is ended first, so that this one stays whole.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      char last = '\n';
      // fd is write-only, so reading the last byte takes a second descriptor. If that fails, last
      // stays a newline and nothing extra is written.
      const int rfd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (rfd >= 0) {
        if (::pread(rfd, &last, 1, st.st_size - 1) != 1) last = '\n';
        ::close(rfd);
      }
      if (last != '\n') ok = WriteAll(fd, "\n", 1);
    }
    const std::string whole = line + "\n";
    ok = ok && WriteAll(fd, whole.data(), whole.size()) && ::fsync(fd) == 0;
    ::close(fd);
  }
  // healthy_ is not set back to true, so later failures stay silent while each append is still
  // attempted.
  if (!ok && healthy_) {
    ENG_LOGE("hand history: cannot write %s: %s", path.c_str(), std::strerror(errno));
    healthy_ = false;
  }
}

void HandHistory::KeepWithinBound() {
  std::error_code ec;
  std::vector<std::pair<std::string, std::uint64_t>> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir_, ec)) {
    if (!e.is_regular_file(ec) || !IsHistoryFile(e.path())) continue;
    files.emplace_back(e.path().string(), e.file_size(ec));
  }
  std::sort(files.begin(), files.end());  // the date names sort oldest first
  std::uint64_t total = 0;
  for (const auto& f : files) total += f.second;
  std::size_t i = 0;
  // Drops whole days from the oldest on, but not the newest file. With a bound of 100 and sizes
  // 60, 50 and 30, the total of 140 falls to 80 after one removal and the loop stops.
  while (total > max_bytes_ && files.size() - i > 1) {
    fs::remove(files[i].first, ec);
    total -= files[i].second;
    ++i;
  }
  if (total <= max_bytes_ || i >= files.size()) return;
  // The newest file alone is too big: keep its newest lines that fit.
  const std::string& path = files[i].first;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) lines.push_back(std::move(l));
  in.close();
  std::uint64_t kept = 0;
  std::size_t first = lines.size();
  // Counts back from the last line, adding 1 for each newline. With a bound of 60 and lines of 40,
  // 30 and 20 bytes, 21 + 31 = 52 fits and another 41 does not, so the last two stay. If even the
  // last line is too long, the file ends up empty.
  while (first > 0 && kept + lines[first - 1].size() + 1 <= max_bytes_) {
    kept += lines[first - 1].size() + 1;
    --first;
  }
  // The kept lines go to a second file that replaces the first by a rename, so a failed write
  // leaves the old history in place.
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  bool ok = true;
  for (std::size_t k = first; k < lines.size() && ok; ++k) {
    const std::string whole = lines[k] + "\n";
    ok = WriteAll(fd, whole.data(), whole.size());
  }
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  if (ok) {
    fs::rename(tmp, path, ec);
  } else {
    fs::remove(tmp, ec);
  }
}
