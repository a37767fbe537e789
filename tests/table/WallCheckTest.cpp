// The client's wall check against our server's table: every chair's client verifies every
// round it plays (kongs and replacement choices included), and a round whose records are
// tampered with in any one place is reported as failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/table/TableState.h"
#include "tests/server/game/FakeTable.h"

namespace mjtest {
namespace {

using mjserver::game::MahjongTable;
using Outcome = WallCheck::Outcome;

struct Record {
  uint16_t sub;
  std::vector<uint8_t> data;
};

// Feeds what a wall check reads to one client's table state.
void Feed(TableState& t, int me, const Record& r) {
  const void* d = r.data.data();
  const std::size_t n = r.data.size();
  switch (r.sub) {
    case SUB_S_WALL_MAH:
      t.OnWallMah(d, n);
      break;
    case SUB_S_HAND_MAH:
      t.OnHandMah(d, n, static_cast<std::int16_t>(me));
      break;
    case SUB_S_BANKER:
      t.OnBanker(d, n);
      break;
    case SUB_S_OPEN_MAH:
      t.OnOpenMah(d, n);
      break;
    case SUB_S_BACK_MAH:
      t.OnBackMah(d, n);
      break;
    case mjext::SUB_S_SHUFFLE_COMMIT:
      t.OnShuffleCommit(d, n);
      break;
    case mjext::SUB_S_SHUFFLE_REVEAL:
      t.OnShuffleReveal(d, n);
      break;
    default:
      break;
  }
}

mjrules::FairBytes Counter(uint8_t tag, uint32_t n) {
  mjrules::FairBytes b{};
  b[0] = tag;
  for (int i = 0; i < 4; ++i) b[1 + i] = static_cast<uint8_t>(n >> (8 * i));
  return b;
}

// Four people whose clients answer the commitment; once dealt, computer players play for
// them, so rounds run by themselves. Each chair's records are kept round by round.
struct Rounds {
  FakeSink sink;
  std::unique_ptr<MahjongTable> table;
  std::array<TableState, 4> clients;
  std::vector<std::array<std::vector<Record>, 4>> rounds;  // commitment to reveal, per chair
  std::vector<std::array<Outcome, 4>> outcomes;
  std::vector<std::array<std::string, 4>> reasons;
  std::size_t next_packet = 0;
  uint32_t values = 0;
  int64_t now = 1000;

  Rounds() {
    sink.SeatPeople(4);
    mjserver::TableGameOptions o;
    o.computer_think_ms = 0;
    o.away_answer_ms = 0;
    o.shuffle_value_ms = 3000;
    table = std::make_unique<MahjongTable>(sink, o);
    table->SetShuffleEntropy([n = uint32_t{0}]() mutable { return Counter(0xA5, n++); });
    for (int c = 0; c < 4; ++c) table->OnSit(c, now);
  }

  void Deliver() {
    for (; next_packet < sink.packets.size(); ++next_packet) {
      const Packet& p = sink.packets[next_packet];
      if (p.main != 100) continue;
      for (int c = 0; c < 4; ++c) {
        if (p.to != -1 && p.to != c) continue;
        if (p.sub == mjext::SUB_S_SHUFFLE_COMMIT) {
          rounds.resize(rounds.size() + (c == 0));
          clients[c].wall_check().SetNextValue(Counter(0x5A, values++));
        }
        if (!rounds.empty()) rounds.back()[c].push_back({p.sub, p.data});
        Feed(clients[c], c, {p.sub, p.data});
        if (p.sub == mjext::SUB_S_SHUFFLE_REVEAL) {
          outcomes.resize(rounds.size());
          reasons.resize(rounds.size());
          outcomes.back()[c] = clients[c].wall_check().outcome();
          reasons.back()[c] = clients[c].wall_check().reason();
        }
      }
    }
    for (int c = 0; c < 4; ++c)
      for (const auto& out : clients[c].TakeOutbox())
        table->OnGameMessage(c, out.sub, out.bytes, now);
  }

  // The chairs' play (kongs and replacement choices among it) left to computer players.
  void PlayedByComputer(bool on) {
    for (int c = 0; c < 4; ++c) {
      sink.chairs[c].computer = on;
      table->OnReconnect(c, now);
    }
  }

  void Play(int n) {
    for (int round = 0; round < n; ++round) {
      for (int c = 0; c < 4; ++c) table->OnFrameMessage(c, 2, {}, now);
      Deliver();  // the commitment, answered
      Deliver();  // the deal
      ASSERT_TRUE(table->Playing()) << "round " << round;
      PlayedByComputer(true);
      for (int guard = 0; guard < 100 && table->Playing(); ++guard) table->Tick(now += 10);
      ASSERT_FALSE(table->Playing());
      Deliver();
      PlayedByComputer(false);
    }
  }
};

TEST(WallCheck, EveryClientVerifiesEveryRoundItPlays) {
  Rounds r;
  r.Play(200);
  ASSERT_EQ(r.outcomes.size(), 200u);
  int offers = 0;
  for (std::size_t i = 0; i < r.rounds.size(); ++i) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(r.outcomes[i][c], Outcome::kVerified)
          << "round " << i << " chair " << c << ": " << r.reasons[i][c];
      for (const Record& rec : r.rounds[i][c]) offers += rec.sub == SUB_S_BACK_MAH;
    }
  }
  // Replacement choices were among them.
  EXPECT_GT(offers, 5);
}

// A round that shows a chair a replacement choice and birds, with its records.
struct Sample {
  int chair = -1;
  std::vector<Record> records;
};

Sample FindSample() {
  Rounds r;
  for (int n = 0; n < 400; ++n) {
    r.Play(1);
    for (int c = 0; c < 4; ++c) {
      const auto& recs = r.rounds.back()[c];
      bool back = false, bird = false;
      for (const Record& rec : recs)
        back |= rec.sub == SUB_S_BACK_MAH, bird |= rec.sub == SUB_S_OPEN_MAH;
      if (back && bird) return {c, recs};
    }
  }
  return {};
}

// Replays a chair's round into a fresh client, its own value the one the reveal names.
Outcome Replay(const Sample& s, const std::vector<Record>& records) {
  TableState t;
  for (const Record& rec : records) {
    if (rec.sub == mjext::SUB_S_SHUFFLE_COMMIT) {
      for (const Record& x : records) {
        mjext::ShuffleReveal rev;
        if (x.sub == mjext::SUB_S_SHUFFLE_REVEAL && rev.Read(x.data))
          t.wall_check().SetNextValue(rev.values[s.chair]);
      }
    }
    Feed(t, s.chair, rec);
  }
  return t.wall_check().outcome();
}

// Another tile of another kind.
uint8_t OtherKind(uint8_t code) {
  return mjrules::CodeOf((mjrules::KindOf(code) + 1) % mjrules::kKinds);
}

struct Tamper {
  const char* name;
  std::function<bool(int me, std::vector<Record>&)> apply;  // false: nothing to tamper with
};

// The n-th record of `sub`.
Record* Nth(std::vector<Record>& recs, uint16_t sub, int n = 0) {
  for (Record& r : recs)
    if (r.sub == sub && n-- == 0) return &r;
  return nullptr;
}

const Tamper kTampers[] = {
    {"Seed",
     [](int, auto& recs) {
       Record* r = Nth(recs, mjext::SUB_S_SHUFFLE_REVEAL);
       return r && (r->data[5] ^= 1, true);
     }},
    {"Commitment",
     [](int, auto& recs) {
       Record* r = Nth(recs, mjext::SUB_S_SHUFFLE_COMMIT);
       return r && (r->data[0] ^= 1, true);
     }},
    {"OwnValue",
     [](int me, auto& recs) {
       Record* r = Nth(recs, mjext::SUB_S_SHUFFLE_REVEAL);
       return r && (r->data[32 + 32 * me + 7] ^= 1, true);
     }},
    {"AnotherChairsValue",
     [](int me, auto& recs) {
       Record* r = Nth(recs, mjext::SUB_S_SHUFFLE_REVEAL);
       return r && (r->data[32 + 32 * ((me + 1) & 3)] ^= 0x40, true);
     }},
    {"DealtTile",
     [](int me, auto& recs) {
       Record* r = Nth(recs, SUB_S_HAND_MAH);
       return r && (r->data[4] = OtherKind(r->data[4]), true);
     }},
    {"DrawnTile",
     [](int me, auto& recs) {
       // The first hand after the deal that grew by one: the draw goes last.
       int last = -1;
       for (Record& r : recs) {
         if (r.sub != SUB_S_HAND_MAH) continue;
         const int n = r.data[me];
         if (last >= 0 && n == last + 1) {
           r.data[4 + n - 1] = OtherKind(r.data[4 + n - 1]);
           return true;
         }
         last = n;
       }
       return false;
     }},
    {"ReplacementTile",
     [](int, auto& recs) {
       Record* r = Nth(recs, SUB_S_BACK_MAH);
       return r && (r->data[1] = OtherKind(r->data[1]), true);
     }},
    {"Bird",
     [](int, auto& recs) {
       Record* r = Nth(recs, SUB_S_OPEN_MAH);
       return r && (r->data[1] = OtherKind(r->data[1]), true);
     }},
    {"WallDrawnFromTheWrongEnd",
     [](int, auto& recs) {
       // The second wall record after the deal says the end moved instead of the front.
       int seen = 0;
       for (Record& r : recs) {
         if (r.sub != SUB_S_WALL_MAH || seen++ != 1) continue;
         r.data[0] = static_cast<uint8_t>((r.data[0] + 135) % 136);
         r.data[1] = static_cast<uint8_t>(r.data[1] ^ 1);
         return true;
       }
       return false;
     }},
};

TEST(WallCheck, ATamperedRoundFailsTheCheck) {
  const Sample s = FindSample();
  ASSERT_GE(s.chair, 0) << "no round showed a replacement choice and birds";
  ASSERT_EQ(Replay(s, s.records), Outcome::kVerified);
  for (const Tamper& t : kTampers) {
    std::vector<Record> recs = s.records;
    ASSERT_TRUE(t.apply(s.chair, recs)) << t.name;
    EXPECT_EQ(Replay(s, recs), Outcome::kFailed) << t.name;
  }
}

TEST(WallCheck, NothingIsShownWithoutACommitment) {
  Sample s = FindSample();
  ASSERT_GE(s.chair, 0);
  std::vector<Record> recs;
  for (const Record& r : s.records)
    if (r.sub != mjext::SUB_S_SHUFFLE_COMMIT) recs.push_back(r);
  EXPECT_EQ(Replay(s, recs), Outcome::kNone);
  // And records of the wrong size are refused, changing nothing.
  TableState t;
  const uint8_t short_commit[31] = {};
  EXPECT_EQ(t.OnShuffleCommit(short_commit, sizeof short_commit), TableState::Result::kWrongSize);
  EXPECT_EQ(t.OnShuffleReveal(nullptr, 0), TableState::Result::kWrongSize);
  EXPECT_TRUE(t.TakeOutbox().empty());
  EXPECT_EQ(t.wall_check().outcome(), Outcome::kNone);
}

}  // namespace
}  // namespace mjtest
