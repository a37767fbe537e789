// Index: construction and room events; the round (deal, turn, discard, claims,
// kongs, replacement, win, draw); messages; client records; automatic play.
#include "server/game/MahjongTable.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "server/game/Bot.h"
#include "server/game/Rules.h"

namespace mjserver::game {

using namespace wire;

namespace {

constexpr uint8_t kStatusSit = 2, kStatusReady = 3, kStatusPlaying = 5;
constexpr int kChatBurst = 5;              // messages ...
constexpr int64_t kChatWindowMs = 10000;   // ... per ten seconds
constexpr int kQuickPhrases = 18, kExpressions = 40;
constexpr int kLoggedRefusals = 8;  // per chair and round

int Next(int chair) { return (chair + 1) & 3; }
// Steps from one chair to another in playing order: from 3 to 1 is (1 - 3 + 4) & 3 = 2. The + 4
// keeps the value from going negative.
int Distance(int from, int to) { return (to - from + 4) & 3; }

// The clock record holds the time in one byte; 0 or less becomes 1 and 300 becomes 255, where a
// plain cast would wrap to 44.
uint8_t Seconds(int s) { return static_cast<uint8_t>(std::clamp(s, 1, 255)); }

// Where a bird points, counted from the banker by its rank: 1 5 9 the banker,
// 2 6 the next chair, 3 7 the opposite one, 4 8 the one before.
int BirdChair(uint8_t tile, int banker) { return (banker + ((tile & 0x0F) - 1) % 4) & 3; }

// Length of `text` once a trailing sequence that the sender's field limit cut
// is dropped; -1 when the text is not strict UTF-8 (overlong forms, surrogates,
// code points past U+10FFFF, stray or missing continuation bytes) or holds a
// control character. `cut` says whether the text filled its field, the only
// case in which an unfinished last sequence is a cut rather than a fault.
int Utf8Prefix(const uint8_t* text, int n, bool cut) {
  // i stands at the start of a whole character, so returning it at a cut leaves off the unfinished
  // one.
  int i = 0;
  while (i < n) {
    const uint8_t b = text[i];
    if (b < 0x80) {
      if (b < 0x20) return -1;
      ++i;
      continue;
    }
    // The lead byte fixes the length and the range of the second byte.
    int len = 0;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;  // overlong below U+0800
      if (b == 0xED) hi = 0x9F;  // surrogates U+D800..U+DFFF
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;  // overlong below U+10000
      if (b == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
      return -1;  // continuation byte as lead, C0/C1, F5..FF
    }
    for (int j = 1; j < len; ++j) {
      // Example: 61 ASCII bytes and then the first two of a three-byte character fill 63 bytes. At
      // i = 61 and j = 2 the text runs out: 61 with cut set, -1 without.
      if (i + j >= n) return cut ? i : -1;
      const uint8_t c = text[i + j];
      if (j == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) return -1;
    }
    i += len;
  }
  return i;
}

}  // namespace

MahjongTable::MahjongTable(TableSink& sink, const TableGameOptions& options)
    : sink_(sink), options_(options) {
  // A base of zero would make every payment nothing, and a negative one would turn it round.
  base_score_ = options.base_score > 0 ? options.base_score : 1;
  for (int c = 0; c < 4; ++c) {
    seats_[c].info = sink_.Chair(c);
    seats_[c].connected = seats_[c].info.connected;
  }
  // The look-ups read the hand tables unchecked. A server builds them off the
  // loop at start-up (deals wait for them); a table used alone builds them here.
  if (!HandTablesBuilding()) WarmUpHandTables();
}

// ---------------------------------------------------------------- room events

void MahjongTable::OnSit(int chair, int64_t now) {
  if (chair < 0 || chair > 3) return;
  Seat& s = seats_[chair];
  // The chair's data is refreshed even during a round, but nothing below is reset then: ready
  // flags, tasks and clocks belong to the idle table.
  const bool mid_round = phase_ != Phase::kIdle;
  s.info = sink_.Chair(chair);
  s.connected = s.info.connected;
  if (mid_round) return;  // the room does not seat anyone at a running round
  shuffle_.NewPerson(chair);
  s.ready = s.trusteed = s.left = false;
  // The task counters belong to the person, so a newcomer starts at level 1: three rounds or one
  // win for the first reward.
  s.task_level = 1;
  s.rounds_to_play = 3;
  s.wins_to_get = 1;
  s.tickets_awarded = 0;
  s.gift_ready_ms = now + options_.gift_interval_ms;
  s.gift_announced = false;
  s.offered_base = false;
  // Far enough back that the first five messages pass the rate check; half of the minimum keeps
  // now - oldest from overflowing.
  s.chat_times.fill(INT64_MIN / 2);
  s.start_by_ms = 0;
  s.end_kept = false;
  s.away.clear();
  // Computer players count their pause before getting ready from here, so a new arrival delays
  // them again.
  if (idle_since_ms_ < now) idle_since_ms_ = now;
  if (options_.stand_unready && s.info.occupied && !s.info.computer) StartClock(chair, now);
}

void MahjongTable::OnStand(int chair, int64_t now) {
  if (chair < 0 || chair > 3) return;
  Seat& s = seats_[chair];
  if (phase_ != Phase::kIdle) {
    // The chair's info stays in place, since the running round still needs it; FinishRound empties
    // the chair.
    s.left = true;  // the seat is played for until the round ends
    s.connected = false;
    return;
  }
  s.info = ChairInfo{};
  s.connected = s.ready = s.trusteed = s.end_kept = false;
  s.start_by_ms = 0;
  s.away.clear();
  s.offered_base = false;  // an open choice goes to the next one to come
}

void MahjongTable::OnDisconnect(int chair, int64_t now) {
  if (chair < 0 || chair > 3) return;
  // Enough to hand the chair to automatic play: DueAt then answers for it after away_answer_ms at
  // the latest.
  seats_[chair].connected = false;
}

void MahjongTable::OnReconnect(int chair, int64_t now) {
  if (chair < 0 || chair > 3) return;
  seats_[chair].info = sink_.Chair(chair);
  seats_[chair].connected = true;
  // The client asks for the table with its view-ready message, then gets it rebuilt.
}

void MahjongTable::OnFrameMessage(int chair, uint16_t sub, std::span<const uint8_t> p,
                                  int64_t now) {
  if (chair < 0 || chair > 3) return;
  switch (sub) {
    case kViewReady:
      if (p.size() > 1) return Refuse(chair, "view ready: size");
      return Rebuild(chair, now);
    case kReady:
      return OnReady(chair, now);
    case kScoreChoices:
      return OnTableScore(chair, p);
    default:
      return Refuse(chair, "frame: unknown sub command");
  }
}

void MahjongTable::OnGameMessage(int chair, uint16_t sub, std::span<const uint8_t> p,
                                 int64_t now) {
  if (chair < 0 || chair > 3) return;
  switch (sub) {
    case kPlaying:
      return OnClientDiscard(chair, p, now);
    case kAction:
      return OnClientAction(chair, p, now);
    case kTrustee:
      return OnClientTrustee(chair, p);
    case kRequestGift:
      return OnClientGift(chair, p, now);
    case kChat:
      return OnClientChat(chair, p, now);
    case mjext::SUB_C_SHUFFLE_VALUE:
      if (p.size() != mjext::ShuffleValue::kSize) return Refuse(chair, "shuffle value: size");
      // One that comes late is too late for this wall; it is no fault.
      if (shuffle_.OnValue(chair, p)) DealIfAllReady(now);
      return;
    default:
      return Refuse(chair, "game: unknown sub command");
  }
}

// Drives whatever depends on time. The idle part comes first because it may start a round, and the
// loop below can then play in it during the same tick; gifts are announced in either state.
void MahjongTable::Tick(int64_t now) {
  if (phase_ == Phase::kIdle) {
    // Computer players get ready by themselves, once per tick at most, so that a
    // table of four of them plays one round per tick on a stopped clock.
    bool changed = false;
    for (int c = 0; c < 4; ++c) {
      Seat& s = seats_[c];
      if (s.info.occupied && s.info.computer && !s.ready &&
          now >= idle_since_ms_ + options_.computer_think_ms) {
        s.ready = true;
        sink_.SetUserStatus(c, kStatusReady);
        changed = true;
      }
    }
    // Two things can finish without a message from a chair: the building of the hand tables and
    // the time limit for shuffle values. Both are looked at again here.
    if (changed || deal_waiting_ || shuffle_.Collecting()) DealIfAllReady(now);
    if (phase_ == Phase::kIdle) StandUnready(now);
  }
  // One move can make the next one due at the same now, as with a think time of 0, so steps repeat
  // until nobody is due. The bound keeps a single call from running on endlessly.
  for (int guard = 0; guard < 4096 && phase_ != Phase::kIdle && StepAutomatic(now); ++guard) {
  }
  for (int c = 0; c < 4; ++c) {
    Seat& s = seats_[c];
    if (s.info.occupied && !s.info.computer && !s.gift_announced && now >= s.gift_ready_ms)
      SendGift(c, now);
  }
}

// ---------------------------------------------------------------- the round

void MahjongTable::StartRound(int64_t now) {
  for (int c = 0; c < 4; ++c) {
    Seat& s = seats_[c];
    const ChairInfo info = sink_.Chair(c);
    s.info = info;
    s.hand = {};
    s.drawn = kNoTile;
    s.melds = {};
    s.meld_count = 0;
    s.discards.fill(kNoTile);
    s.discard_count = 0;
    s.offer = 0;
    s.may_discard = s.answered = false;
    s.kong_tiles.clear();
    s.trusteed = false;
    s.left = false;
    s.end_kept = false;
    s.logged_refusals = 0;
    s.start_by_ms = 0;
  }
  round_end_.clear();
  decisions_ = 0;
  // A fixed seed gives a different but repeatable value for each round: seed 100 becomes 102 after
  // two rounds played.
  round_seed_ = options_.seed != 0 ? options_.seed + static_cast<uint64_t>(rounds_played_)
                                   : CryptoSeed();
  // A loaded wall serves one round; its dice come from the round's seed, since no shared shuffle
  // takes place.
  if (has_rig_) {
    wall_.Load(rigged_);
    has_rig_ = false;
    shuffle_.Cancel();  // no reveal: it would not match this wall
    Rng dice(round_seed_ ^ 0xD1CEull);
    dice_[0] = 1 + static_cast<int>(dice.Below(6));
    dice_[1] = 1 + static_cast<int>(dice.Below(6));
  } else {
    // The wall, dice and break come from the server's seed and every chair's value.
    if (!shuffle_.Collecting()) CommitShuffle(now);
    const mjrules::FairWall fair = shuffle_.Finish();
    wall_.Load(fair.places, fair.break_place);
    dice_[0] = fair.dice[0];
    dice_[1] = fair.dice[1];
  }
  discarder_ = last_discarder_ = -1;
  claim_tile_ = kNoTile;
  last_result_ = RoundResult{};

  for (int c = 0; c < 4; ++c) sink_.SetUserStatus(c, kStatusPlaying);
  sink_.SetTablePlaying(true);
  phase_ = Phase::kTurn;  // Playing() from here on

  // Thirteen tiles go to each chair in turn, beginning with the banker, who then takes the
  // fourteenth as the drawn tile. That uses 13 * 4 + 1 = 53 tiles.
  for (int i = 0; i < 4; ++i) {
    Seat& s = seats_[(banker_ + i) & 3];
    for (int n = 0; n < 13; ++n) ++s.hand[KindOf(wall_.DrawFront())];
  }
  const uint8_t fourteenth = wall_.DrawFront();
  ++seats_[banker_].hand[KindOf(fourteenth)];
  seats_[banker_].drawn = fourteenth;

  sink_.SendToTable(kMainGame, kGameStart,
                    GameStart(static_cast<uint8_t>(dice_[0]), static_cast<uint8_t>(dice_[1])));
  sink_.SendToTable(kMainGame, kBanker, wire::Banker(static_cast<uint8_t>(banker_)));
  sink_.SendToTable(kMainGame, kBasePoint, BasePoint(static_cast<int32_t>(base_score_)));
  SendWall();
  SendHands();
  for (int c = 0; c < 4; ++c) {
    if (seats_[c].info.computer) continue;
    SendTasks(c);
    SendGift(c, now);
  }
  // Counting the fourteenth tile as drawn lets the banker declare a win on the dealt hand.
  BeginTurn(banker_, true, false, now);
}

// Works out what the chair may declare on its own turn and lists the tiles for kongs, four at
// most. drew is false after a chi or peng, and hu is then left out: such a turn can go on with a
// discard or a kong.
uint32_t MahjongTable::TurnActions(int chair, bool drew, std::vector<uint8_t>* kong_tiles) const {
  const Seat& s = seats_[chair];
  uint32_t actions = 0;
  kong_tiles->clear();
  if (drew && IsWinningHand(s.hand, s.meld_count)) actions |= kHu;
  // A kong needs a replacement tile, so an empty wall allows none.
  if (wall_.Remaining() == 0 || s.meld_count >= 4) return actions;
  for (int k = 0; k < kKinds && kong_tiles->size() < 4; ++k) {
    if (s.hand[k] == 4) {
      actions |= kKongConcealed;
      kong_tiles->push_back(CodeOf(k));
    }
  }
  for (int j = 0; j < s.meld_count && kong_tiles->size() < 4; ++j) {
    const Meld& m = s.melds[j];
    if (m.type == 4 && s.hand[m.kind] > 0) {
      actions |= kKongAdded;
      kong_tiles->push_back(CodeOf(m.kind));
    }
  }
  return actions;
}

// Tests the hand as if the tile were in it, so hu is found without changing the seat. The result
// is a set of bits and may hold several, such as peng and kong for three copies in hand.
uint32_t MahjongTable::ClaimActions(int chair, int discarder, uint8_t tile) const {
  const Seat& s = seats_[chair];
  const int k = KindOf(tile);
  uint32_t actions = 0;
  Counts with = s.hand;
  ++with[k];
  if (IsWinningHand(with, s.meld_count)) actions |= kHu;
  // On the last discard, with the wall used up, hu is the one claim left.
  if (wall_.Remaining() == 0 || s.meld_count >= 4) return actions;
  if (s.hand[k] >= 2) actions |= kPeng;
  if (s.hand[k] == 3) actions |= kKongDiscard;
  // Chi is open to the next chair alone. For a discarded 5 the bits stand for 5-6-7, 4-5-6 and
  // 3-4-5; the rank limits keep k - 2 to k + 2 within the suit, as 8 and 9 cannot start a run.
  if (chair == Next(discarder) && !IsHonourKind(k)) {
    const int r = RankOfKind(k);
    if (r <= 7 && s.hand[k + 1] && s.hand[k + 2]) actions |= kChiLow;
    if (r >= 2 && r <= 8 && s.hand[k - 1] && s.hand[k + 1]) actions |= kChiMid;
    if (r >= 3 && s.hand[k - 2] && s.hand[k - 1]) actions |= kChiHigh;
  }
  return actions;
}

void MahjongTable::BeginTurn(int chair, bool drew, bool after_kong, int64_t now) {
  // No offer from the phase before may survive, or a late answer to it could pass the checks.
  for (Seat& s : seats_) s.offer = 0, s.may_discard = s.answered = false;
  phase_ = Phase::kTurn;
  turn_ = chair;
  turn_drew_ = drew;
  turn_after_kong_ = after_kong;
  phase_start_ms_ = now;
  // The client is told just discard_clock_s; the grace is added on the server's side, so an answer
  // sent in the last second can still arrive in time.
  deadline_ms_ = now + options_.discard_clock_s * 1000LL + options_.timeout_grace_ms;
  Seat& s = seats_[chair];
  s.offer = TurnActions(chair, drew, &s.kong_tiles);
  s.may_discard = true;
  // The clock goes first: the client hides its claim buttons when a clock arrives.
  sink_.SendToTable(kMainGame, kClock,
                    GameClock(ClockType::kDiscard, Seconds(options_.discard_clock_s),
                              static_cast<uint8_t>(chair)));
  SendOffer(chair);
}

void MahjongTable::DrawFor(int chair, int64_t now) {
  if (wall_.Remaining() == 0) return EndDraw(now);
  const uint8_t t = wall_.DrawFront();
  Seat& s = seats_[chair];
  ++s.hand[KindOf(t)];
  s.drawn = t;
  SendWall();
  SendHands();
  BeginTurn(chair, true, false, now);
}

// Picks out the messages that follow once a move has taken effect: a new turn, claim or
// replacement brings a clock and an offer, and a finished round brings the game end.
bool MahjongTable::AnswersMove(uint16_t main_cmd, uint16_t sub_cmd) const {
  return main_cmd == kMainGame &&
         (sub_cmd == kClock || sub_cmd == kActionPower || sub_cmd == kGameEnd);
}

// The caller must have made sure that the tile is held, since the count is lowered unchecked and
// would wrap at zero.
void MahjongTable::Discard(int chair, uint8_t tile, int64_t now) {
  Seat& s = seats_[chair];
  --s.hand[KindOf(tile)];
  s.drawn = kNoTile;
  s.offer = 0;
  s.may_discard = false;
  if (s.discard_count < 54) s.discards[s.discard_count++] = tile;
  // Set before SendDiscards, which marks this chair's last tile as the latest.
  last_discarder_ = chair;
  sink_.SendToTable(kMainGame, kPlaying, PlayingMah(static_cast<uint8_t>(chair), tile));
  SendHands();
  SendDiscards(true);
  OpenClaims(chair, tile, now);
}

// Asks the three other chairs about the discard. Offers are worked out for all of them before
// anything is sent; if there is none, the next chair draws within this same call and no claim
// phase begins.
void MahjongTable::OpenClaims(int discarder, uint8_t tile, int64_t now) {
  bool any = false;
  for (int c = 0; c < 4; ++c) {
    Seat& s = seats_[c];
    s.answered = false;
    s.answer = 0;
    s.kong_tiles.clear();
    s.offer = c == discarder ? 0 : ClaimActions(c, discarder, tile);
    any = any || s.offer != 0;
  }
  if (!any) return DrawFor(Next(discarder), now);
  phase_ = Phase::kClaims;
  discarder_ = discarder;
  claim_tile_ = tile;
  phase_start_ms_ = now;
  deadline_ms_ = now + options_.claim_clock_s * 1000LL + options_.timeout_grace_ms;
  // Each chair gets its own clock and offer privately; chairs without an offer are not told here
  // that others are being asked.
  for (int i = 1; i < 4; ++i) {
    const int c = (discarder + i) & 3;
    if (seats_[c].offer == 0) continue;
    sink_.SendToChair(c, kMainGame, kClock,
                      GameClock(ClockType::kClaim, Seconds(options_.claim_clock_s),
                                static_cast<uint8_t>(c)));
    SendOffer(c);
  }
}

namespace {
// Claims by priority: hu (the nearer to the discarder, the higher), kong and
// peng, then chi.
int ClaimRank(uint32_t action, int discarder, int chair) {
  // With chair 0 discarding, hu ranks 303 for chair 1, 302 for chair 2 and 301 for chair 3, so two
  // winners cannot tie. Kong and peng may share a rank: of four copies one is discarded, and no
  // two chairs can each hold two of the other three.
  if (action & kHu) return 300 + (4 - Distance(discarder, chair));
  if (action & (kKongDiscard | kPeng)) return 200;
  if (action & kChiAny) return 100;
  return 0;
}
}  // namespace

bool MahjongTable::ClaimsSettled() const {
  // An unanswered chair counts with the best it was offered. A chi answer (100) waits while
  // another chair may still peng (200); a hu at 303 does not wait for one at 302.
  int best_answered = 0, best_pending = 0;
  for (int c = 0; c < 4; ++c) {
    const Seat& s = seats_[c];
    if (s.offer == 0) continue;
    if (s.answered) best_answered = std::max(best_answered, ClaimRank(s.answer, discarder_, c));
    else best_pending = std::max(best_pending, ClaimRank(s.offer, discarder_, c));
  }
  // Nobody still thinking could take the tile from the best answer so far.
  return best_pending == 0 || best_answered > best_pending;
}

void MahjongTable::ResolveClaims(int64_t now) {
  int who = -1, best = 0;
  for (int c = 0; c < 4; ++c) {
    const Seat& s = seats_[c];
    if (s.offer == 0 || !s.answered) continue;
    const int r = ClaimRank(s.answer, discarder_, c);
    if (r > best) best = r, who = c;
  }
  const int discarder = discarder_;
  const uint8_t tile = claim_tile_;
  if (who < 0) return DrawFor(Next(discarder), now);
  const uint32_t action = seats_[who].answer;
  // Win takes the tile from the discarder's row itself, so it must be called before the removal
  // below.
  if (action & kHu) return Win(who, discarder, tile, now);

  Seat& from = seats_[discarder];
  if (from.discard_count > 0) from.discards[--from.discard_count] = kNoTile;
  // The claimed tile has left the row, so no discard is marked as the latest.
  last_discarder_ = -1;
  Seat& s = seats_[who];
  const int k = KindOf(tile);
  Meld m;
  if (action & kKongDiscard) {
    m.type = 5, m.count = 4, m.kind = k;
    m.tiles = {tile, tile, tile, tile};
    s.hand[k] -= 3;
  } else if (action & kPeng) {
    m.type = 4, m.count = 3, m.kind = k;
    m.tiles = {tile, tile, tile, kNoTile};
    s.hand[k] -= 2;
  } else {
    // Claiming a 5 with kChiMid gives variant 1 and low 4: the meld is 4-5-6, and the hand gives
    // up the 4 and the 6. Types 1 to 3 follow the variant, and kind stays the claimed tile's, not
    // the run's first.
    const int variant = action == kChiLow ? 0 : action == kChiMid ? 1 : 2;
    const int low = k - variant;
    m.type = static_cast<uint32_t>(1 + variant), m.count = 3, m.kind = k;
    m.tiles = {CodeOf(low), CodeOf(low + 1), CodeOf(low + 2), kNoTile};
    for (int d = 0; d < 3; ++d)
      if (low + d != k) --s.hand[low + d];
  }
  s.melds[s.meld_count++] = m;
  s.drawn = kNoTile;
  for (Seat& x : seats_) x.offer = 0, x.answered = false;
  sink_.SendToTable(kMainGame, kActionType, ActionType(static_cast<uint8_t>(who), action));
  SendCombos();
  SendDiscards(false);
  SendHands();
  // After a kong the hand is a tile short, so a replacement comes before the discard; after chi or
  // peng the chair discards without drawing.
  if (action & kKongDiscard) return StartReplacement(who, now);
  BeginTurn(who, false, false, now);
}

// Lays a concealed kong or adds the fourth tile to a peng. The caller has checked the kind of
// kong. The added tile is not offered to the other chairs: the replacement follows directly.
void MahjongTable::SelfKong(int chair, uint32_t action, int k, int64_t now) {
  Seat& s = seats_[chair];
  const uint8_t tile = CodeOf(k);
  if (action == kKongConcealed) {
    Meld m;
    m.type = 6, m.count = 4, m.kind = k;
    m.tiles = {tile, tile, tile, tile};
    s.hand[k] = 0;
    s.melds[s.meld_count++] = m;
  } else {
    for (int j = 0; j < s.meld_count; ++j) {
      Meld& m = s.melds[j];
      // The peng is turned into type 7 in place, so the number of melds does not change.
      if (m.type == 4 && m.kind == k) {
        m.type = 7, m.count = 4;
        m.tiles[3] = tile;
        break;
      }
    }
    --s.hand[k];
  }
  s.drawn = kNoTile;
  s.offer = 0;
  s.may_discard = false;
  sink_.SendToTable(kMainGame, kActionType, ActionType(static_cast<uint8_t>(chair), action));
  SendCombos();
  SendHands();
  StartReplacement(chair, now);
}

void MahjongTable::StartReplacement(int chair, int64_t now) {
  Seat& s = seats_[chair];
  const int left = wall_.Remaining();
  if (left == 0) return EndDraw(now);
  if (left == 1) {
    // One tile left: nothing to choose between.
    const uint8_t t = wall_.DrawBack();
    ++s.hand[KindOf(t)];
    s.drawn = t;
    SendWall();
    SendHands();
    return BeginTurn(chair, true, true, now);
  }
  // Both tiles are out of the wall while the chair chooses; ChooseReplacement puts one of them
  // back.
  replacement_[0] = wall_.DrawBack();
  replacement_[1] = wall_.DrawBack();
  for (Seat& x : seats_) x.offer = 0, x.may_discard = x.answered = false;
  phase_ = Phase::kReplacement;
  turn_ = chair;
  phase_start_ms_ = now;
  deadline_ms_ = now + options_.replacement_clock_s * 1000LL + options_.timeout_grace_ms;
  s.offer = kReplacement;
  SendWall();
  sink_.SendToChair(chair, kMainGame, kBackTiles, BackMah(replacement_[0], replacement_[1]));
  sink_.SendToChair(chair, kMainGame, kClock,
                    GameClock(ClockType::kReplacement, Seconds(options_.replacement_clock_s),
                              static_cast<uint8_t>(chair)));
  SendOffer(chair);
}

// index is 0 or 1, so 1 - index is the tile not kept. The turn that follows counts as after a
// kong, which is worth one more fan on a self-drawn win.
void MahjongTable::ChooseReplacement(int chair, int index, int64_t now) {
  Seat& s = seats_[chair];
  const uint8_t keep = replacement_[index];
  wall_.PutBack(replacement_[1 - index]);
  replacement_ = {kNoTile, kNoTile};
  ++s.hand[KindOf(keep)];
  s.drawn = keep;
  SendWall();
  SendHands();
  BeginTurn(chair, true, true, now);
}

// Counts from 1 and adds one for each feature: self-drawn, seven pairs, all pungs, one suit, and
// self-drawn after a kong. A self-drawn win of pungs in one suit gives 1 + 1 + 1 + 1 = 4. full
// must contain the winning tile.
int MahjongTable::Fan(int winner, bool self_drawn, const Counts& full) const {
  const Seat& s = seats_[winner];
  int fan = 1;
  if (self_drawn) ++fan;
  if (s.meld_count == 0 && IsSevenPairs(full)) ++fan;
  bool all_pungs = true, pair_seen = false;
  // The concealed part may hold triplets and one pair; a single tile, a second pair or four alike
  // rules all pungs out.
  for (uint8_t v : full) {
    if (v == 0 || v == 3) continue;
    if (v == 2 && !pair_seen) pair_seen = true;
    else all_pungs = false;
  }
  for (int j = 0; j < s.meld_count; ++j) all_pungs = all_pungs && s.melds[j].type >= 4;
  if (all_pungs && pair_seen) ++fan;
  int suit = -1;
  bool one_suit = true;
  // Suit 3 rules one suit out by itself, even when no other suit occurs in the hand.
  auto note = [&](int kind) {
    const int su = SuitOfKind(kind);
    if (su == 3 || (suit >= 0 && su != suit)) one_suit = false;
    suit = su;
  };
  for (int k = 0; k < kKinds; ++k)
    if (full[k]) note(k);
  for (int j = 0; j < s.meld_count; ++j) note(KindOf(s.melds[j].tiles[0]));
  if (one_suit) ++fan;
  if (self_drawn && turn_after_kong_) ++fan;
  return fan;
}

// Settles a win. payer is -1 for a self-drawn one; otherwise it is the discarder, whose tile moves
// from the discard row into the winner's hand so that Fan and the reveal see the complete hand.
void MahjongTable::Win(int winner, int payer, uint8_t win_tile, int64_t now) {
  Seat& w = seats_[winner];
  if (payer >= 0) {
    ++w.hand[KindOf(win_tile)];
    Seat& from = seats_[payer];
    if (from.discard_count > 0) from.discards[--from.discard_count] = kNoTile;
  }
  w.drawn = win_tile;
  const bool self_drawn = payer < 0;
  RoundResult r;
  r.winner = winner;
  r.payer = payer;
  r.fan = Fan(winner, self_drawn, w.hand);
  std::vector<std::pair<int, uint8_t>> birds;
  // Birds are the next two tiles at the wall's front, looked at without being drawn; a wall with
  // fewer left gives fewer birds.
  for (int i = 0; i < 2; ++i) {
    int place;
    uint8_t tile;
    if (!wall_.PeekFront(i, &place, &tile)) break;
    birds.emplace_back(place, tile);
    ++r.birds[BirdChair(tile, banker_)];
  }
  // Each bird that points at the winner doubles the payment: base 2, fan 3 and two birds give 2 *
  // 3 * 4 = 24. Self-drawn, the three others owe that each and the winner is due 72; on a discard
  // the payer alone owes 24.
  const int64_t per = base_score_ * r.fan * (int64_t{1} << r.birds[winner]);
  for (int c = 0; c < 4; ++c) {
    if (c == winner) continue;
    if (self_drawn || c == payer) {
      r.delta[c] -= per;
      r.delta[winner] += per;
    }
  }
  r.delta = sink_.Settle(r.delta);  // what can be paid is what the table shows
  for (Seat& x : seats_) x.offer = 0;

  round_end_.clear();
  SendRoundEnd(kActionType, ActionType(static_cast<uint8_t>(winner), kHu));
  std::array<std::array<uint8_t, 14>, 4> hands{};
  std::array<uint8_t, 4> counts{};
  for (int c = 0; c < 4; ++c) {
    const Bytes h = HandFor(c);
    // The hand record starts with the four chairs' counts, one byte each; the tiles begin at byte
    // 4.
    std::copy(h.begin() + 4, h.end(), hands[c].begin());
    counts[c] = h[c];
  }
  SendRoundEnd(kReveal, MingMah(hands, counts));
  for (auto& [place, tile] : birds)
    SendRoundEnd(kOpenWall, OpenMah(static_cast<uint8_t>(place), tile));

  GameEnd e;
  e.scores = r.delta;
  e.hand_tiles = hands[winner];
  e.hand_count = counts[winner];
  for (int j = 0; j < w.meld_count; ++j) {
    e.melds[j].type = w.melds[j].type;
    e.melds[j].count = w.melds[j].count;
    e.melds[j].tiles = w.melds[j].tiles;
  }
  e.meld_count = static_cast<uint8_t>(w.meld_count);
  e.column_a[winner] = r.fan;
  for (int c = 0; c < 4; ++c) e.column_b[c] = r.birds[c];
  SendRoundEnd(kGameEnd, GameEndRecord(e));
  sink_.ApplyScores(r.delta);
  last_result_ = r;
  // The winner is banker in the next round, set after BirdChair has counted from the old one.
  banker_ = winner;
  FinishRound(now);
}

// Ends a round nobody won: hands are revealed, no scores are filled into the end record, and
// neither Settle nor ApplyScores is called.
void MahjongTable::EndDraw(int64_t now) {
  for (Seat& x : seats_) x.offer = 0;
  std::array<std::array<uint8_t, 14>, 4> hands{};
  std::array<uint8_t, 4> counts{};
  for (int c = 0; c < 4; ++c) {
    const Bytes h = HandFor(c);
    std::copy(h.begin() + 4, h.end(), hands[c].begin());
    counts[c] = h[c];
  }
  round_end_.clear();
  SendRoundEnd(kReveal, MingMah(hands, counts));
  GameEnd e;
  e.hand_tiles.fill(kNoTile);
  SendRoundEnd(kGameEnd, GameEndRecord(e));
  last_result_ = RoundResult{};
  FinishRound(now);  // the banker stays
}

// Sends to the table and keeps a copy, which Rebuild replays to a person who missed the end.
void MahjongTable::SendRoundEnd(uint16_t sub, const wire::Bytes& payload) {
  sink_.SendToTable(kMainGame, sub, payload);
  round_end_.emplace_back(sub, payload);
}

void MahjongTable::FinishRound(int64_t now) {
  // The seed and values go to everyone once nothing is left to play.
  if (shuffle_.HasReveal()) {
    SendRoundEnd(mjext::SUB_S_SHUFFLE_REVEAL, shuffle_.Reveal().Write());
    shuffle_.Cancel();
  }
  const int winner = last_result_.winner;
  phase_ = Phase::kIdle;
  ++rounds_played_;
  idle_since_ms_ = now;
  for (int c = 0; c < 4; ++c) {
    Seat& s = seats_[c];
    s.offer = 0;
    s.may_discard = s.answered = s.ready = s.trusteed = false;
    // A link that is down (or about to be found down) loses the end: kept for its return.
    s.end_kept = s.info.occupied && !s.info.computer && !s.left;
    if (s.left) {
      s.info = ChairInfo{};
      s.left = false;
      continue;
    }
    if (!s.info.occupied) continue;
    sink_.SetUserStatus(c, kStatusSit);
  }
  sink_.SetTablePlaying(false);
  for (int c = 0; c < 4; ++c) {
    Seat& s = seats_[c];
    if (!s.info.occupied || s.info.computer) continue;
    StartClock(c, now);
    // Tasks: play some rounds, win some rounds; each done task pays tickets.
    const int64_t reward = 10LL * s.task_level;
    int64_t paid = 0;
    // At level 1 the third round pays 10 and the counter starts again at 2 + 1 = 3. It restarts
    // even if the award fails, but then paid stays 0.
    if (--s.rounds_to_play <= 0) {
      if (sink_.AwardTickets(c, reward)) paid += reward;
      s.rounds_to_play = 2 + s.task_level;
    }
    if (c == winner && --s.wins_to_get <= 0) {
      if (sink_.AwardTickets(c, reward)) paid += reward;
      s.wins_to_get = 1 + s.task_level / 3;
    }
    // Two tasks done in the same round pay twice but raise the level by one.
    if (paid > 0) {
      s.tickets_awarded += paid;
      s.task_level = std::min(10, s.task_level + 1);
    }
    SendTasks(c);
  }
}

// The start clock (sub 6 type 3) for the person in the chair; with
// stand_unready the person is stood up if it runs out before the ready.
void MahjongTable::StartClock(int chair, int64_t now) {
  Seat& s = seats_[chair];
  const uint8_t secs = Seconds(options_.start_clock_s);
  // 0 stands for no limit, so the clock is then shown but StandUnready passes the chair over.
  s.start_by_ms = options_.stand_unready ? now + secs * 1000LL : 0;
  sink_.SendToChair(chair, kMainGame, kClock,
                    GameClock(ClockType::kStart, secs, static_cast<uint8_t>(chair)));
}

void MahjongTable::StandUnready(int64_t now) {
  for (int c = 0; c < 4; ++c) {
    Seat& s = seats_[c];
    if (s.start_by_ms == 0 || s.ready || now < s.start_by_ms) continue;
    s.start_by_ms = 0;
    sink_.StandUp(c);  // carried out by the room after this call
  }
}

// ---------------------------------------------------------------- messages

Bytes MahjongTable::HandFor(int chair) const {
  // The tile counts of all four chairs go into the record, the tiles of this chair alone.
  std::array<uint8_t, 4> counts{};
  for (int c = 0; c < 4; ++c) counts[c] = static_cast<uint8_t>(TileCount(seats_[c].hand));
  const Seat& s = seats_[chair];
  std::array<uint8_t, 14> tiles{};
  const int n = ListTiles(s.hand, tiles);
  // The tile just drawn goes last.
  if (s.drawn != kNoTile && n > 0) {
    // rotate moves one copy to the end and keeps the rest in order: 1 2 2 5 with a drawn 2 becomes
    // 1 2 5 2. A drawn tile no longer in the hand changes nothing.
    auto it = std::find(tiles.begin(), tiles.begin() + n, s.drawn);
    if (it != tiles.begin() + n) std::rotate(it, it + 1, tiles.begin() + n);
  }
  return HandMah(counts, std::span<const uint8_t>(tiles.data(), static_cast<size_t>(n)));
}

Bytes MahjongTable::CombosFor(int viewer) const {
  std::array<ChairMelds, 4> melds{};
  std::array<uint8_t, 4> counts{};
  for (int c = 0; c < 4; ++c) {
    const Seat& s = seats_[c];
    counts[c] = static_cast<uint8_t>(s.meld_count);
    for (int j = 0; j < s.meld_count; ++j) {
      MeldRec& r = melds[c][j];
      r.type = s.melds[j].type;
      r.count = s.melds[j].count;
      r.tiles = s.melds[j].tiles;
      // A concealed kong shows face down to the others.
      if (r.type == 6 && c != viewer) r.tiles = {kFaceDown, kFaceDown, kFaceDown, kFaceDown};
    }
  }
  return ComboMah(melds, counts);
}

Bytes MahjongTable::DiscardsRecord(bool mark_latest) const {
  std::array<std::array<uint8_t, 54>, 4> rows{}, marks{};
  std::array<uint8_t, 4> counts{};
  for (int c = 0; c < 4; ++c) {
    rows[c] = seats_[c].discards;
    counts[c] = static_cast<uint8_t>(seats_[c].discard_count);
  }
  // The mark goes on the last place of the last discarder's row; after a claim last_discarder_ is
  // -1 and nothing is marked.
  if (mark_latest && last_discarder_ >= 0 && seats_[last_discarder_].discard_count > 0)
    marks[last_discarder_][seats_[last_discarder_].discard_count - 1] = 1;
  return PlayedMah2(rows, marks, counts);
}

void MahjongTable::SendHands() {
  for (int c = 0; c < 4; ++c) sink_.SendToChair(c, kMainGame, kHand, HandFor(c));
}

void MahjongTable::SendCombos() {
  for (int c = 0; c < 4; ++c) SendCombosTo(c);
}

void MahjongTable::SendCombosTo(int viewer) {
  sink_.SendToChair(viewer, kMainGame, kCombo, CombosFor(viewer));
}

void MahjongTable::SendDiscards(bool mark_latest) {
  sink_.SendToTable(kMainGame, kDiscards, DiscardsRecord(mark_latest));
}

void MahjongTable::SendWall() {
  sink_.SendToTable(kMainGame, kWall, WallEnds(wall_.Begin(), wall_.End()));
}

void MahjongTable::SendOffer(int chair) {
  const Seat& s = seats_[chair];
  sink_.SendToChair(chair, kMainGame, kActionPower,
                    ActionPower(s.may_discard, s.offer, s.kong_tiles));
}

void MahjongTable::SendTasks(int chair) {
  const Seat& s = seats_[chair];
  sink_.SendToChair(chair, kMainGame, kTasks,
                    JiangQuan(static_cast<uint8_t>(s.task_level), static_cast<uint8_t>(s.task_level),
                              s.rounds_to_play, s.wins_to_get));
  if (s.tickets_awarded > 0)
    sink_.SendToChair(chair, kMainGame, kTaskTotals,
                      NormalJiangQuan(static_cast<int32_t>(std::min<int64_t>(s.tickets_awarded, INT32_MAX)),
                                      10 * s.task_level));
}

void MahjongTable::SendGift(int chair, int64_t now) {
  Seat& s = seats_[chair];
  const int64_t left_ms = std::max<int64_t>(0, s.gift_ready_ms - now);
  // Rounded up, so one millisecond still shows as 1 second and 0 means that the gift can be taken.
  // gift_announced at 0 keeps Tick from sending it each time.
  const int32_t secs = static_cast<int32_t>(std::min<int64_t>((left_ms + 999) / 1000, INT32_MAX));
  s.gift_announced = secs == 0;
  sink_.SendToChair(chair, kMainGame, kGiftTime, GiftTime(s.info.user_id, secs));
}

void MahjongTable::Rebuild(int chair, int64_t now) {
  Seat& me = seats_[chair];
  me.info = sink_.Chair(chair);
  // A person's message has just come in on this link, so the chair counts as connected whatever
  // the room says.
  me.connected = me.info.connected || !me.info.computer;
  const bool running = phase_ != Phase::kIdle;
  sink_.SendToChair(chair, kMainFrame, kGameStatus, GameStatus(running ? 100 : 0));
  sink_.SendToChair(chair, kMainFrame, kScene, Scene());
  sink_.SendToChair(chair, kMainGame, kBasePoint, BasePoint(static_cast<int32_t>(base_score_)));
  SendAwaySummary(chair);
  if (!running && me.end_kept) {
    // After the free scene, which clears the client's table: the result comes back on top.
    for (const auto& [sub, payload] : round_end_) sink_.SendToChair(chair, kMainGame, sub, payload);
  }
  if (!running) {
    const auto& ch = options_.base_score_choices;
    bool someone_offered = false;
    // The choice of base score is held by one person at a time, the first to ask; OnStand frees
    // it.
    for (const Seat& s : seats_) someone_offered = someone_offered || s.offered_base;
    // Offered again to the same player after a reconnect, while still open.
    if ((ch[0] | ch[1] | ch[2]) != 0 && !base_chosen_ && rounds_played_ == 0 &&
        (!someone_offered || me.offered_base)) {
      me.offered_base = true;
      sink_.SendToChair(chair, kMainFrame, kScoreChoices, ScoreChoices(ch[0], ch[1], ch[2]));
    }
    if (!me.info.computer) SendGift(chair, now);
    if (!me.info.computer && !me.ready && me.start_by_ms > now) {
      const int64_t left_s = (me.start_by_ms - now + 999) / 1000;
      sink_.SendToChair(chair, kMainGame, kClock,
                        GameClock(ClockType::kStart, Seconds(static_cast<int>(left_s)),
                                  static_cast<uint8_t>(chair)));
    }
    return;
  }
  // The grace is taken off so that the client sees the same clock as the others: with 12.5 seconds
  // left before it starts, 13 are shown. In the grace itself it shows 1.
  const int remaining_s = static_cast<int>(
      std::max<int64_t>(1, (deadline_ms_ - options_.timeout_grace_ms - now + 999) / 1000));
  sink_.SendToChair(chair, kMainGame, kBanker, wire::Banker(static_cast<uint8_t>(banker_)));
  sink_.SendToChair(chair, kMainGame, kWall, WallEnds(wall_.Begin(), wall_.End()));
  sink_.SendToChair(chair, kMainGame, kHand, HandFor(chair));
  SendCombosTo(chair);
  sink_.SendToChair(chair, kMainGame, kDiscards, DiscardsRecord(phase_ == Phase::kClaims));
  switch (phase_) {
    case Phase::kTurn:
      // Everyone sees whose turn runs; the offer goes to that chair alone, as it tells about its
      // hand.
      sink_.SendToChair(chair, kMainGame, kClock,
                        GameClock(ClockType::kDiscard, Seconds(remaining_s), static_cast<uint8_t>(turn_)));
      if (chair == turn_) SendOffer(chair);
      break;
    case Phase::kClaims:
      sink_.SendToChair(chair, kMainGame, kPlaying,
                        PlayingMah(static_cast<uint8_t>(discarder_), claim_tile_));
      // Once answered, the offer is not shown again, as a second answer would be refused.
      if (me.offer != 0 && !me.answered) {
        sink_.SendToChair(chair, kMainGame, kClock,
                          GameClock(ClockType::kClaim, Seconds(remaining_s), static_cast<uint8_t>(chair)));
        SendOffer(chair);
      }
      break;
    case Phase::kReplacement:
      if (chair == turn_) {
        sink_.SendToChair(chair, kMainGame, kBackTiles, BackMah(replacement_[0], replacement_[1]));
        sink_.SendToChair(chair, kMainGame, kClock,
                          GameClock(ClockType::kReplacement, Seconds(remaining_s), static_cast<uint8_t>(chair)));
        SendOffer(chair);
      }
      break;
    case Phase::kIdle:
      break;
  }
  if (!me.info.computer) {
    SendTasks(chair);
    SendGift(chair, now);
  }
}

// ---------------------------------------------------------------- client records

void MahjongTable::Refuse(int chair, const char* why) {
  // Counted even when the log line is held back. The limit on lines is per chair and starts afresh
  // with each round.
  ++refusals_;
  last_refusal_ = why;
  // A client that keeps sending garbage must not flood the log.
  Seat& s = seats_[chair];
  if (!options_.log || s.logged_refusals >= kLoggedRefusals) return;
  ++s.logged_refusals;
  char line[160];
  std::snprintf(line, sizeof line, "table game: refused a record from chair %d (user %" PRIu32 "): %s", chair,
                s.info.user_id, why);
  options_.log(line);
}

void MahjongTable::OnClientDiscard(int chair, std::span<const uint8_t> p, int64_t now) {
  const auto tile = ReadPlayMah(p);
  if (!tile) return Refuse(chair, "discard: size");
  if (phase_ != Phase::kTurn || chair != turn_ || !seats_[chair].may_discard)
    return Refuse(chair, "discard: not this chair's turn");
  // The code is checked first, because its kind is used as an index into the hand.
  if (!IsTileCode(*tile) || seats_[chair].hand[KindOf(*tile)] == 0)
    return Refuse(chair, "discard: tile not held");
  Discard(chair, *tile, now);
}

void MahjongTable::OnClientAction(int chair, std::span<const uint8_t> p, int64_t now) {
  const auto a = ReadAction(p);
  if (!a) return Refuse(chair, "action: size");
  Seat& s = seats_[chair];
  switch (phase_) {
    case Phase::kTurn: {
      if (chair != turn_) return Refuse(chair, "action: not this chair's turn");
      if (a->action == kPass) return;  // the client may discard instead; nothing to do
      if (a->action == kHu) {
        if (!(s.offer & kHu)) return Refuse(chair, "action: hu not offered");
        return Win(chair, -1, s.drawn, now);
      }
      if (a->action == kKongConcealed || a->action == kKongAdded) {
        if (!(s.offer & a->action)) return Refuse(chair, "action: kong not offered");
        if (std::find(s.kong_tiles.begin(), s.kong_tiles.end(), a->tile) == s.kong_tiles.end())
          return Refuse(chair, "action: not a kong tile");
        const int k = KindOf(a->tile);
        // kong_tiles mixes both sorts, so the action must also fit the hand: four copies for a
        // concealed kong, otherwise an added one.
        const bool concealed = s.hand[k] == 4;
        if (concealed != (a->action == kKongConcealed))
          return Refuse(chair, "action: wrong kong kind");
        return SelfKong(chair, a->action, k, now);
      }
      return Refuse(chair, "action: not offered");
    }
    case Phase::kClaims: {
      if (s.offer == 0) return Refuse(chair, "action: no claim offered");
      if (s.answered) return Refuse(chair, "action: already answered");
      if (a->action != kPass) {
        // Just one bit may be chosen: for 0x003, 3 & 2 is 2 and the answer is refused, even if
        // both chi were offered.
        const bool single = (a->action & (a->action - 1)) == 0;
        if (!single || !(s.offer & a->action)) return Refuse(chair, "action: not offered");
        if (a->action != kHu && a->tile != claim_tile_)
          return Refuse(chair, "action: not the discarded tile");
      }
      s.answered = true;
      s.answer = a->action;
      // The answer is kept until no open chair could outrank it; a chi may thus wait for someone's
      // peng.
      if (ClaimsSettled()) ResolveClaims(now);
      return;
    }
    case Phase::kReplacement: {
      if (chair != turn_) return Refuse(chair, "action: not this chair's choice");
      if (a->action != kReplacement) return Refuse(chair, "action: not offered");
      const int index = a->tile == replacement_[0] ? 0 : a->tile == replacement_[1] ? 1 : -1;
      if (index < 0) return Refuse(chair, "action: not a replacement tile");
      return ChooseReplacement(chair, index, now);
    }
    case Phase::kIdle:
      return Refuse(chair, "action: no round");
  }
}

void MahjongTable::OnClientTrustee(int chair, std::span<const uint8_t> p) {
  const auto t = ReadTrustee(p);
  if (!t) return Refuse(chair, "trustee: size");
  if (t->chair != static_cast<uint32_t>(chair) || t->on > 1)
    return Refuse(chair, "trustee: fields");
  seats_[chair].trusteed = t->on == 1;
}

void MahjongTable::OnClientGift(int chair, std::span<const uint8_t> p, int64_t now) {
  const auto id = ReadRequestGift(p);
  if (!id) return Refuse(chair, "gift: size");
  Seat& s = seats_[chair];
  if (!s.info.occupied || s.info.computer || *id != s.info.user_id)
    return Refuse(chair, "gift: not this chair's user");
  if (now < s.gift_ready_ms) {
    SendGift(chair, now);  // puts the client's countdown right
    return Refuse(chair, "gift: countdown not over");
  }
  // The countdown restarts after the award has gone through, so a failed one can be asked for
  // again.
  if (!sink_.AwardTickets(chair, options_.gift_tickets)) return Refuse(chair, "gift: storage");
  s.gift_ready_ms = now + options_.gift_interval_ms;
  SendGift(chair, now);
}

void MahjongTable::OnClientChat(int chair, std::span<const uint8_t> p, int64_t now) {
  auto chat = ReadChat(p);
  if (!chat) return Refuse(chair, "chat: size");
  Seat& s = seats_[chair];
  if (!s.info.occupied) return Refuse(chair, "chat: empty chair");
  switch (chat->kind) {
    case 1:
    case 2:
      if (chat->index >= static_cast<uint32_t>(chat->kind == 1 ? kQuickPhrases : kExpressions))
        return Refuse(chair, "chat: index");
      // What the sender left in the text field is not passed on with a phrase or an expression.
      chat->text.fill(0);
      break;
    case 3: {
      // Cut to the field (63 bytes and a NUL), dropping a character the cut split;
      // anything else that is not strict UTF-8 is refused, not mended.
      int n = 0;
      while (n < 63 && chat->text[n] != 0) ++n;
      n = Utf8Prefix(chat->text.data(), n, n == 63);
      if (n <= 0) return Refuse(chair, "chat: text");
      std::fill(chat->text.begin() + n, chat->text.end(), 0);
      chat->index = 0;
      break;
    }
    default:
      return Refuse(chair, "chat: kind");
  }
  // chat_times is a ring of the last five accepted messages and chat_next points at the oldest.
  // After messages at 0, 1, 2, 3 and 4 seconds, one at 9 is refused and one at 10 passes; a
  // refused one takes no place.
  int64_t& oldest = s.chat_times[s.chat_next];
  if (now - oldest < kChatWindowMs) return Refuse(chair, "chat: too many messages");
  oldest = now;
  s.chat_next = (s.chat_next + 1) % kChatBurst;
  // Overwritten by the server, so a client cannot speak for another chair.
  chat->sender_chair = static_cast<uint32_t>(chair);
  sink_.SendToTable(kMainGame, kChat, ChatRecord(*chat));
}

void MahjongTable::OnReady(int chair, int64_t now) {
  Seat& s = seats_[chair];
  s.info = sink_.Chair(chair);
  if (!s.info.occupied) return Refuse(chair, "ready: empty chair");
  if (phase_ != Phase::kIdle) return Refuse(chair, "ready: round running");
  if (s.ready) return;
  s.ready = true;
  s.end_kept = false;
  s.start_by_ms = 0;
  sink_.SetUserStatus(chair, kStatusReady);
  DealIfAllReady(now);
}

// Runs after a ready, after a shuffle value and, while something is pending, from Tick. It starts
// the round once four occupied chairs are ready, the hand tables are built and the shuffle is
// complete.
void MahjongTable::DealIfAllReady(int64_t now) {
  bool all = true;
  for (const Seat& x : seats_) all = all && x.info.occupied && x.ready;
  // The hand tables are built off the loop at start-up; a deal that comes
  // first waits for them, tick by tick, instead of holding up every room.
  deal_waiting_ = all && !HandTablesReady();
  if (!all) return shuffle_.Cancel();  // someone went: a new commitment next time
  if (deal_waiting_) return;
  if (has_rig_) return StartRound(now);
  if (!shuffle_.Collecting()) CommitShuffle(now);
  if (shuffle_.Complete(now)) StartRound(now);
}

// The commitment goes to the whole table before the deal; the people's clients answer with
// their values, each only until the time is up.
void MahjongTable::CommitShuffle(int64_t now) {
  std::array<bool, 4> person{};
  for (int c = 0; c < 4; ++c) {
    const Seat& s = seats_[c];
    // Computers, empty chairs and people whose link is down are not counted on for a value.
    person[c] = s.info.occupied && !s.info.computer && s.connected;
  }
  const mjext::ShuffleCommit commit = shuffle_.Begin(person, now + options_.shuffle_value_ms);
  sink_.SendToTable(kMainGame, mjext::SUB_S_SHUFFLE_COMMIT, commit.Write());
}

void MahjongTable::OnTableScore(int chair, std::span<const uint8_t> p) {
  const auto score = ReadTableScore(p);
  if (!score) return Refuse(chair, "table score: size");
  const auto& ch = options_.base_score_choices;
  if (!seats_[chair].offered_base || base_chosen_ || phase_ != Phase::kIdle)
    return Refuse(chair, "table score: not offered");
  // An unused choice may be 0, so the test for a positive score keeps a 0 from matching it.
  if (*score <= 0 || (*score != ch[0] && *score != ch[1] && *score != ch[2]))
    return Refuse(chair, "table score: not a choice");
  base_score_ = *score;
  base_chosen_ = true;
  sink_.SendToTable(kMainGame, kBasePoint, BasePoint(*score));
}

// ---------------------------------------------------------------- automatic play

bool MahjongTable::Automatic(int chair) const {
  const Seat& s = seats_[chair];
  return s.info.computer || !s.connected || s.left || !s.info.occupied;
}

// When the server moves for the chair. With a phase begun at 1000, a deadline of 21000 and
// away_answer_ms of 3000, an absent person is played for at 4000 and a present one at 21000. A
// computer has its own think time, which the deadline does not bound.
int64_t MahjongTable::DueAt(int chair) const {
  if (seats_[chair].info.computer) return phase_start_ms_ + options_.computer_think_ms;
  if (Automatic(chair)) return std::min(deadline_ms_, phase_start_ms_ + options_.away_answer_ms);
  return deadline_ms_;
}

bool MahjongTable::StepAutomatic(int64_t now) {
  switch (phase_) {
    case Phase::kTurn:
    case Phase::kReplacement:
      if (now < DueAt(turn_)) return false;
      PlayFor(turn_, seats_[turn_].info.computer, now);
      return true;
    case Phase::kClaims: {
      bool acted = false;
      // The phase is tested each time round, as one answer may settle the claims and start a turn.
      for (int i = 1; i < 4 && phase_ == Phase::kClaims; ++i) {
        const int c = (discarder_ + i) & 3;
        const Seat& s = seats_[c];
        if (s.offer == 0 || s.answered || now < DueAt(c)) continue;
        PlayFor(c, s.info.computer, now);
        acted = true;
      }
      return acted;
    }
    case Phase::kIdle:
      return false;
  }
  return false;
}

Counts MahjongTable::SeenBy(int chair) const {
  // Starts from the own hand and adds melds and discards. A claimed tile has left the discard row,
  // so it counts once, in its meld.
  Counts seen = seats_[chair].hand;
  for (int c = 0; c < 4; ++c) {
    const Seat& s = seats_[c];
    for (int j = 0; j < s.meld_count; ++j) {
      const Meld& m = s.melds[j];
      // Another chair's concealed kong lies face down and must not reach a computer's decision.
      if (m.type == 6 && c != chair) continue;
      for (int i = 0; i < m.count; ++i) ++seen[KindOf(m.tiles[i])];
    }
    for (int i = 0; i < s.discard_count; ++i) ++seen[KindOf(s.discards[i])];
  }
  for (uint8_t& v : seen) v = std::min<uint8_t>(v, 4);
  return seen;
}

bot::View MahjongTable::ViewFor(int chair) const {
  bot::View v;
  v.me = chair;
  v.hand = seats_[chair].hand;
  v.melds = seats_[chair].meld_count;
  v.seen = SeenBy(chair);
  for (int c = 0; c < 4; ++c) {
    if (c == chair) continue;
    const Seat& s = seats_[c];
    v.open_melds[c] = s.meld_count;
    for (int i = 0; i < s.discard_count; ++i) ++v.discarded[c][KindOf(s.discards[i])];
  }
  v.wall_left = wall_.Remaining();
  if (phase_ == Phase::kClaims) v.from = discarder_;
  // From the round's seed and the move's number only.
  uint64_t x = round_seed_ ^ (decisions_ * 0x9E3779B97F4A7C15ull) ^ (uint64_t(chair) << 56);
  // The finishing steps of SplitMix64 spread the bits, so neighbouring decision numbers give
  // unrelated rolls; unsigned overflow just wraps. The same seed and course of play give the same
  // rolls again.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  v.roll = static_cast<uint32_t>(x ^ (x >> 31));
  return v;
}

MahjongTable::ComputerMove MahjongTable::DecideFor(int chair) const {
  const Seat& s = seats_[chair];
  const bot::View v = ViewFor(chair);
  const auto level =
      static_cast<bot::Strength>(std::min<uint8_t>(options_.computer_strength[chair], 3));
  ComputerMove m;
  switch (phase_) {
    case Phase::kTurn: {
      // A win is taken without weighing it; the kongs follow in listed order, and the first one
      // wanted is declared.
      if (s.offer & kHu) {
        m.action = kHu;
        return m;
      }
      for (uint8_t t : s.kong_tiles) {
        const int k = KindOf(t);
        const bool concealed = s.hand[k] == 4;
        if (bot::WantsKong(v, k, concealed, level)) {
          m.action = concealed ? kKongConcealed : kKongAdded;
          m.tile = CodeOf(k);
          return m;
        }
      }
      m.tile = bot::ChooseDiscard(v, level);
      return m;
    }
    case Phase::kClaims: {
      if (!IsTileCode(claim_tile_)) return m;
      const int k = KindOf(claim_tile_);
      // Tried from the strongest claim down: a kong that is not wanted still leaves peng and then
      // chi to be considered.
      if (s.offer & kHu)
        m.action = kHu;
      else if ((s.offer & kKongDiscard) && bot::WantsKongOnDiscard(v, k, level))
        m.action = kKongDiscard;
      else if ((s.offer & kPeng) && bot::WantsPeng(v, k, level))
        m.action = kPeng;
      else if (s.offer & kChiAny)
        m.action = bot::ChooseChi(v, k, s.offer & kChiAny, level);
      return m;
    }
    case Phase::kReplacement:
      m.index = bot::ChooseReplacement(v, replacement_[0], replacement_[1], level);
      return m;
    case Phase::kIdle:
      break;
  }
  return m;
}

// Deals anew what the given chair cannot see: the others' hands and the tiles left in the wall are
// pooled, shuffled by seed and put back in the same numbers. Melds, discards and the chair's own
// hand stay. The filling goes over the same chairs and wall places as the gathering, so the pool
// comes out even.
void MahjongTable::ShuffleHiddenTiles(int chair, uint64_t seed) {
  if (chair < 0 || chair > 3) return;
  std::vector<uint8_t> pool;
  for (int c = 0; c < 4; ++c)
    if (c != chair)
      for (int k = 0; k < kKinds; ++k)
        for (int i = 0; i < seats_[c].hand[k]; ++i) pool.push_back(CodeOf(k));
  for (int p = 0; p < 136; ++p)
    if (wall_.Present(p)) pool.push_back(wall_.Places()[p]);
  Rng rng(seed);
  for (size_t i = pool.size(); i > 1; --i)
    std::swap(pool[i - 1], pool[rng.Below(static_cast<uint32_t>(i))]);
  size_t n = 0;
  for (int c = 0; c < 4; ++c) {
    if (c == chair) continue;
    Seat& s = seats_[c];
    const int size = TileCount(s.hand);
    s.hand = {};
    for (int i = 0; i < size; ++i) ++s.hand[KindOf(pool[n++])];
    // The drawn tile has to be one the hand holds; if it went elsewhere, the last tile dealt to
    // this hand takes its part.
    if (s.drawn != kNoTile && s.hand[KindOf(s.drawn)] == 0) s.drawn = pool[n - 1];
  }
  for (int p = 0; p < 136; ++p)
    if (wall_.Present(p)) wall_.SetTile(p, pool[n++]);
}

// Makes the move that is due, either by the computer's choice or, for a person, by the plainest
// one: discard the drawn tile, pass, or keep the first replacement.
void MahjongTable::PlayFor(int chair, bool as_computer, int64_t now) {
  Seat& s = seats_[chair];
  if (as_computer) {
    const ComputerMove m = DecideFor(chair);
    // Raised after the decision, so the next one gets another roll.
    ++decisions_;
    switch (phase_) {
      case Phase::kTurn:
        if (m.action == kHu) return Win(chair, -1, s.drawn, now);
        if (m.action == kKongConcealed || m.action == kKongAdded)
          return SelfKong(chair, m.action, KindOf(m.tile), now);
        return Discard(chair, m.tile, now);
      case Phase::kClaims:
        s.answered = true;
        s.answer = m.action;
        if (ClaimsSettled()) ResolveClaims(now);
        return;
      case Phase::kReplacement:
        return ChooseReplacement(chair, m.index, now);
      case Phase::kIdle:
        return;
    }
    return;
  }
  switch (phase_) {
    case Phase::kTurn: {
      // As on a time-out: the drawn tile, else the rightmost one.
      uint8_t t = s.drawn;
      // After a chi or peng there is no drawn tile; the highest kind in the hand goes instead.
      if (t == kNoTile || s.hand[KindOf(t)] == 0) {
        for (int k = kKinds - 1; k >= 0; --k)
          if (s.hand[k]) {
            t = CodeOf(k);
            break;
          }
      }
      NoteAway(chair, mjext::AwaySummary::kDiscard, t, 0);
      return Discard(chair, t, now);
    }
    case Phase::kClaims:
      s.answered = true;
      s.answer = kPass;
      NoteAway(chair, mjext::AwaySummary::kPass, claim_tile_, 0);
      if (ClaimsSettled()) ResolveClaims(now);
      return;
    case Phase::kReplacement:
      // Noted first, since ChooseReplacement clears replacement_.
      NoteAway(chair, mjext::AwaySummary::kClaim, replacement_[0], kReplacement);
      return ChooseReplacement(chair, 0, now);
    case Phase::kIdle:
      return;
  }
}

void MahjongTable::NoteAway(int chair, uint8_t kind, uint8_t tile, uint32_t action) {
  Seat& s = seats_[chair];
  // Only a person whose link is down: a time-out on a live link is the client's own to show.
  if (s.info.computer || s.connected || s.left || !s.info.occupied) return;
  // When full, the oldest entry makes room, so the summary shows the latest moves.
  if (s.away.size() >= mjext::AwaySummary::kMaxEntries) s.away.erase(s.away.begin());
  s.away.push_back({kind, tile, action});
}

void MahjongTable::SendAwaySummary(int chair) {
  Seat& s = seats_[chair];
  if (s.away.empty()) return;
  mjext::AwaySummary summary;
  summary.entries = std::move(s.away);
  // A moved-from vector is not sure to be empty; clearing it keeps the summary from being sent
  // twice.
  s.away.clear();
  sink_.SendToChair(chair, kMainGame, mjext::SUB_S_AWAY_SUMMARY, summary.Write());
}

}  // namespace mjserver::game

namespace mjserver {

std::unique_ptr<TableGame> MakeMahjongTable(TableSink& sink, const TableGameOptions& options) {
  return std::make_unique<game::MahjongTable>(sink, options);
}

}  // namespace mjserver
