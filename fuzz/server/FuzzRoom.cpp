// A room server's packet handling under arbitrary client streams: client 0 is
// logged on first, the others may log on with a good or bad token; the room
// kind (ordinary, private tables, match, hiding) comes from the input.
#include <cstring>

#include "Harness.h"
#include "server/room/RoomService.h"

namespace {

// Reads everything it is given and answers like a game would, without rules.
class EchoGame : public mjserver::TableGame {
 public:
  explicit EchoGame(mjserver::TableSink& s) : sink_(s) {}
  void OnSit(int, int64_t) override {}
  void OnStand(int, int64_t) override {}
  void OnDisconnect(int, int64_t) override {}
  void OnReconnect(int, int64_t) override {}
  void OnFrameMessage(int chair, uint16_t sub, std::span<const uint8_t>, int64_t) override {
    if (sub == 2) sink_.SetUserStatus(chair, 3);
  }
  // Sub command 9 stands for a whole round in one message: playing on, scores, one ticket, playing
  // off. Only the sender's entry changes, so the deltas need not sum to zero: a first byte of 0xFF
  // gives -1, an empty payload 1. The mask keeps the index inside the four entries.
  void OnGameMessage(int chair, uint16_t sub, std::span<const uint8_t> p, int64_t) override {
    if (sub == 9) {
      sink_.SetTablePlaying(true);
      std::array<int64_t, 4> d{};
      d[chair & 3] = p.empty() ? 1 : static_cast<int8_t>(p[0]);
      sink_.ApplyScores(d);
      sink_.AwardTickets(chair, 1);
      sink_.SetTablePlaying(false);
    }
    // Sub command 9 falls through to here too, so its echo goes out after the round has ended.
    sink_.SendToTable(100, sub, p);
  }
  void Tick(int64_t) override {}
  bool Playing() const override { return false; }

 private:
  mjserver::TableSink& sink_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once and kept for all inputs, so changes to the three accounts carry over from one input
  // to the next.
  static std::unique_ptr<mjserver::Database> db = [] {
    std::string error;
    auto d = mjserver::Database::Open(":memory:", &error);
    for (int i = 1; i <= 3; ++i) {
      mjserver::NewAccount a;
      a.account = "fuzzer0" + std::to_string(i);
      a.nickname = a.account;
      a.gold = 100000;
      a.password_hash.assign(8, 'x');
      d->CreateAccount(a, &error);
    }
    return d;
  }();
  // Byte 0 is read below to choose the room, so an empty input has to stop here.
  if (size < 1) return 0;
  mjserver::Sessions sessions;
  // Sessions are new for each input. User 1's token goes into the prepared logon; user 2 gets a
  // session whose token is dropped, and user 3 gets none.
  const std::string token = sessions.Begin(1, "127.0.0.1");
  sessions.Begin(2, "127.0.0.1");
  mjserver::ServiceContext ctx;
  ctx.db = db.get();
  ctx.sessions = &sessions;
  ctx.settings.computer_wait_ms = 50;
  ctx.settings.reconnect_grace_ms = 500;
  int64_t now = 0;
  ctx.now_ms = [&now] { return now; };

  mjserver::RoomConfig cfg;
  cfg.server_id = 1;
  cfg.name = "fuzz";
  cfg.port = 4130;
  cfg.table_count = 3;
  // Drive reads this same byte again as its mode. For example 0xB2 gives 2 here, a match room;
  // bits 4 and 5 hold 3, so four players; bit 1 turns computer_fill on; and the even value means
  // structured records.
  switch (data[0] >> 6) {
    case 1:
      cfg.private_tables = true;
      cfg.port = 4134;
      break;
    case 2:
      cfg.match = true;
      cfg.genre = 256;
      cfg.match_players = 1 + (data[0] >> 4 & 3);
      break;
    case 3:
      cfg.hide_users = true;
      cfg.min_score = 1000;
      break;
    default:
      break;
  }
  cfg.computer_fill = data[0] & 2;
  mjserver::RoomService room(ctx, cfg, [](mjserver::TableSink& s, const mjserver::TableGameOptions&) {
    return std::make_unique<EchoGame>(s);
  });
  // Four bytes of command, which Drive splits off, then a 52-byte payload with the user id at
  // offset 8 and the token at 12. That leaves 40 bytes, which the token must not exceed.
  std::vector<uint8_t> logon(4 + 52, 0);
  logon[0] = 1;  // main 1, sub 2
  logon[2] = 2;
  logon[4 + 8] = 1;  // user id 1
  std::memcpy(logon.data() + 4 + 12, token.data(), token.size());
  static const mjfuzz::Command kCommands[] = {{1, 2},   {2, 1},   {2, 3},   {2, 4},   {2, 5},
                                              {2, 7},   {9, 600}, {9, 601}, {100, 1}, {100, 9},
                                              {101, 1}, {101, 2}, {3, 1},   {7, 1}};
  // The clock is set before Poll so that now_ms and t agree. Drive's last poll comes a day later,
  // after all clients are closed, well past the 500 ms grace time.
  mjfuzz::Drive(room, std::span<const uint8_t>(data, size), kCommands, logon,
                [&](int64_t t) {
                  now = t;
                  room.Poll(t);
                });
  return 0;
}
