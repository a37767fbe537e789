/*
 * Keeps the table's state in d_, fed by the server's records on one side and the player's choices
 * on the other. The game record handlers share one path: Decode checks the size, range checks
 * follow, and only then is d_ changed, so a refused record leaves the stored state as it was. One
 * record prepares the next: the tile stored by OnPlayingMah is the one OnActionPower builds claims
 * on, and the may_discard set there decides what Discard and Act accept. Choices are not sent from
 * here; Send queues them in outbox_ until TakeOutbox hands them over. Along the way wall_check_ is
 * told of the wall, hand, banker and shuffle records.
 */
#include "Classes/table/TableState.h"

#include <cstring>
#include <utility>

namespace {

using Result = TableState::Result;

// Maps a size check to a result; kApplied means "decoded, go on".
Result Checked(RecordRead read) {
  switch (read) {
    case RecordRead::kOk:
      return Result::kApplied;
    case RecordRead::kNoData:
      return Result::kNothing;
    case RecordRead::kWrongSize:
      break;
  }
  return Result::kWrongSize;
}

// kApplied from here means only that the bytes were decoded; the handler must still check counts,
// places and chairs before using them as indexes or copy lengths.
template <class Record>
Result Decode(Record& rec, const void* data, std::size_t size) {
  return Checked(ReadRecord(rec, data, size));
}

bool AnyAbove(const std::uint8_t (&counts)[4], int max) {
  for (std::uint8_t n : counts)
    if (n > max) return true;
  return false;
}

}  // namespace

// The fields are single bytes, so memset can put kTileNone in every place.
TableData::TableData() {
  std::memset(hands, kTileNone, sizeof hands);
  std::memset(discards, kTileNone, sizeof discards);
}

TableState::TableState() = default;

// Hands over the queued records in the order they were queued and leaves the queue empty, so none
// is taken twice.
std::vector<TableState::OutRecord> TableState::TakeOutbox() {
  return std::exchange(outbox_, {});
}

void TableState::Send(std::uint16_t sub, std::vector<std::uint8_t> bytes) {
  outbox_.push_back(OutRecord{sub, std::move(bytes)});
}

// ==== records in =========================================================================

Result TableState::OnGameEnd(const void* data, std::size_t size, tagEndInfo& info) {
  // info is written only after both checks have passed; on other results the caller's record is
  // unchanged.
  CMD_S_GameEnd rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  if (rec.hand_count > kMaxHandTiles || rec.meld_count > kMaxMelds) return Result::kOutOfRange;
  // The round's end also ends trusteeship here, without a record to the server, and the timeouts
  // are counted afresh.
  d_.trusteed = false;
  d_.discard_timeouts = 0;
  info.reset();
  std::memcpy(info.extra_bytes, rec.extra_bytes, sizeof info.extra_bytes);
  std::memcpy(info.extra_values, rec.extra_values, sizeof info.extra_values);
  std::memcpy(info.hand_tiles, rec.hand_tiles, sizeof info.hand_tiles);
  info.hand_count = rec.hand_count;
  std::memcpy(info.melds, rec.melds, sizeof info.melds);
  info.meld_count = rec.meld_count;
  std::memcpy(info.column_a, rec.column_a, sizeof info.column_a);
  std::memcpy(info.column_b, rec.column_b, sizeof info.column_b);
  std::memcpy(info.scores, rec.scores, sizeof info.scores);
  for (int c = 0; c < 4; ++c) last_scores_[c] = info.scores[c];
  ++rounds_ended_;
  return Result::kApplied;
}

// Only fills clock for the caller and leaves the timer fields of d_ alone; those are set by
// StartClock.
Result TableState::OnGameClock(const void* data, std::size_t size, std::int16_t me,
                               ClockStart& clock) {
  CMD_S_GameClock rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  // Zero seconds means no clock to start, and this is tested before the chair and type, so those
  // do not matter then.
  if (rec.seconds == 0) return Result::kNothing;
  if (rec.chair > 3 || rec.timer_type > 4) return Result::kOutOfRange;
  clock.chair = rec.chair;
  clock.type = rec.timer_type;
  // The own clock while trusteed is short: the server plays for the player.
  const bool own_trusteed = d_.trusteed && rec.chair == me;
  // A clock of 15 seconds for the own chair becomes 3 while trusteed, and the claim buttons are
  // then left as they are.
  clock.seconds = own_trusteed ? 3 : rec.seconds;
  clock.hide_claims = !own_trusteed;
  return Result::kApplied;
}

Result TableState::OnGiftTime(const void* data, std::size_t size, const std::uint32_t* own_user) {
  CMD_S_GiftTime rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  // The record may be about another user. A null pointer means the own user is not known, and the
  // record is ignored then too.
  if (own_user == nullptr || *own_user != rec.user_id) return Result::kNothing;
  d_.gift_seconds = rec.seconds;
  return Result::kApplied;
}

Result TableState::OnGameStart(const void* data, std::size_t size) {
  CMD_S_GameStart rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  d_.dice[0] = rec.dice[0];
  d_.dice[1] = rec.dice[1];
  return Result::kApplied;
}

Result TableState::OnWallMah(const void* data, std::size_t size) {
  CMD_S_WallMah rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  if (rec.begin >= kWallTiles || rec.end >= kWallTiles) return Result::kOutOfRange;
  d_.wall_begin = rec.begin;
  d_.wall_end = rec.end;
  wall_check_.OnWall(rec.begin, rec.end);
  // The places from begin to end (round the wall) still hold tiles, face down; the wall is
  // built in stacks of two, so an end on an upper place keeps the lower one under it.
  std::memset(d_.wall, kTileNone, sizeof d_.wall);
  const int b = d_.wall_begin, e = d_.wall_end;
  // An end one place before the begin, such as begin 10 and end 9, means an empty wall. It has to
  // be caught here, since the loop below would go all the way round and fill all 136 places.
  if (e == (b + 135) % 136) return Result::kApplied;
  // Both ends are included and the walk wraps: begin 130 and end 5 fill 130 to 135 and then 0 to
  // 5.
  for (int i = b;; i = (i + 1) % 136) {
    d_.wall[i] = kTileFaceDown;
    if (i == e) break;
  }
  // Even places are the upper ones of a stack. With begin 0 and end 134 the loop stops at 134 and
  // this adds 135, giving a full wall. With an odd end such as 51, the tile above it at 50 is
  // already gone and is cleared again.
  if (e % 2 == 0) {
    d_.wall[(e + 1) % 136] = kTileFaceDown;
  } else {
    d_.wall[e - 1] = kTileNone;
  }
  return Result::kApplied;
}

Result TableState::OnOpenMah(const void* data, std::size_t size) {
  CMD_S_OpenMah rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  // The place is used as an index into the wall on the next line.
  if (rec.place >= kWallTiles) return Result::kOutOfRange;
  d_.wall[rec.place] = rec.tile;
  wall_check_.OnBird(rec.place, rec.tile);
  return Result::kApplied;
}

Result TableState::OnHandMah(const void* data, std::size_t size, std::int16_t me) {
  CMD_S_HandMah rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  if (AnyAbove(rec.counts, kMaxHandTiles)) return Result::kOutOfRange;
  // The counts are stored for every chair, but tiles only for the own one, as the record has no
  // others. If me is not a chair, only the counts change.
  for (int chair = 0; chair < 4; ++chair) {
    d_.hand_counts[chair] = rec.counts[chair];
    if (chair == me) {
      // Clearing the row first keeps tiles of a longer earlier hand from staying behind the new
      // count.
      std::memset(d_.hands[chair], kTileNone, kMaxHandTiles);
      std::memcpy(d_.hands[chair], rec.own, rec.counts[chair]);
      wall_check_.OnOwnHand(me, {rec.own, rec.counts[chair]});
    }
  }
  return Result::kApplied;
}

Result TableState::OnComboMah(const void* data, std::size_t size) {
  CMD_S_ComboMah rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  // Later readers index the melds by these counts, so a single bad count refuses the whole record.
  if (AnyAbove(rec.counts, kMaxMelds)) return Result::kOutOfRange;
  std::memcpy(d_.melds, rec.melds, sizeof d_.melds);
  std::memcpy(d_.meld_counts, rec.counts, sizeof d_.meld_counts);
  return Result::kApplied;
}

Result TableState::OnBanker(const void* data, std::size_t size) {
  CMD_S_Banker rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  if (rec.chair > 3) return Result::kOutOfRange;
  d_.banker = rec.chair;
  wall_check_.OnBanker(rec.chair);
  return Result::kApplied;
}

Result TableState::OnMingMah(const void* data, std::size_t size) {
  CMD_S_MingMah rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  if (AnyAbove(rec.counts, kMaxHandTiles)) return Result::kOutOfRange;
  // Replaces all four hands, the own one included, with the tiles and counts of the record.
  std::memcpy(d_.hands, rec.hands, sizeof d_.hands);
  std::memcpy(d_.hand_counts, rec.counts, sizeof d_.hand_counts);
  return Result::kApplied;
}

Result TableState::OnPlayedMah2(const void* data, std::size_t size) {
  CMD_S_PlayedMah2 rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  if (AnyAbove(rec.counts, kDiscardPlaces)) return Result::kOutOfRange;
  std::memcpy(d_.discards, rec.discards, sizeof d_.discards);
  std::memcpy(d_.marks, rec.marks, sizeof d_.marks);
  std::memcpy(d_.discard_counts, rec.counts, sizeof d_.discard_counts);
  return Result::kApplied;
}

Result TableState::OnBackMah(const void* data, std::size_t size) {
  CMD_S_BackMah rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  // The first of these is what Expire picks when the replacement choice runs out of time.
  d_.back_tiles[0] = rec.tiles[0];
  d_.back_tiles[1] = rec.tiles[1];
  wall_check_.OnBackTiles(rec.tiles[0], rec.tiles[1]);
  return Result::kApplied;
}

Result TableState::OnBasePoint(const void* data, std::size_t size) {
  CMD_S_BasePoint rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  d_.base_score = rec.base_score;
  return Result::kApplied;
}

Result TableState::OnActionPower(const void* data, std::size_t size, std::int16_t me,
                                 Offer& offer) {
  CMD_S_ActionPower rec;
  if (Result r = Decode(rec, data, size); r != Result::kApplied) return r;
  // kong_count bounds the loop over the record's four kong tiles below.
  if (rec.kong_count > 4) return Result::kOutOfRange;
  offer = Offer{};
  // Stored before the early returns, so even an offer without claims grants or withdraws the right
  // to discard.
  d_.may_discard = rec.may_discard != 0;
  d_.actions = rec.actions;
  // Compared as a whole value, not as a bit: the choice panel is meant only when this action is
  // offered alone.
  if (rec.actions == ACTION_KONG_REPLACEMENT) {
    offer.replacement_choice = true;
    return Result::kApplied;
  }
  // Any other offer means the replacement choice is over, chosen here or by the server.
  offer.ends_replacement = true;
  if (rec.actions == 0) return Result::kApplied;
  offer.new_claims = true;
  // Drops the kong of an earlier offer, so the button cannot claim a stale tile.
  d_.kong_action = 0;
  d_.kong_tile = kTileNone;
  // Comes from the last OnPlayingMah, so that record must be handled before the offer that follows
  // it.
  const std::uint8_t t = d_.current_tile;
  // The three chi variants: the claimed tile lowest, in the middle, highest.
  const struct {
    std::uint32_t bit;
    std::uint32_t type;
    int first;
  } chi[3] = {{ACTION_CHI_LOW, MELD_CHI_LOW, 0},
              {ACTION_CHI_MIDDLE, MELD_CHI_MIDDLE, -1},
              {ACTION_CHI_HIGH, MELD_CHI_HIGH, -2}};
  int n = 0;
  // The offered variants are packed from index 0. With claimed tile 5 the lowest variant gives 5 6
  // 7, the middle one 4 5 6 and the highest 3 4 5; if only the last two are offered, they take
  // indexes 0 and 1.
  for (const auto& c : chi) {
    if (!(rec.actions & c.bit)) continue;
    tagComboMahjong& m = d_.chi_melds[n];
    m = tagComboMahjong{};
    m.type = c.type;
    m.tile_count = 3;
    for (int j = 0; j < 3; ++j) m.tiles[j] = static_cast<std::uint8_t>(t + c.first + j);
    m.tiles[3] = kTileNone;
    d_.chi_bits[n] = c.bit;
    ++n;
    offer.buttons[0] = true;
  }
  // One chi goes at once from its button; two or more are chosen on a panel.
  d_.chi_count = n >= 2 ? n : 0;
  offer.chi_panel = n >= 2;
  if (rec.actions & ACTION_PENG) offer.buttons[1] = true;
  // Here the kong uses the tile just discarded. A concealed or added kong in the same offer
  // replaces it below, as there is one kong button.
  if (rec.actions & ACTION_KONG_DISCARD) {
    d_.kong_action = ACTION_KONG_DISCARD;
    d_.kong_tile = t;
    offer.buttons[2] = true;
  }
  if (rec.actions & (ACTION_KONG_CONCEALED | ACTION_KONG_ADDED)) {
    // A tile held four times is a concealed kong, else it adds to a peng; the last offered
    // tile is the one the button claims.
    for (int k = 0; k < rec.kong_count; ++k) {
      const std::uint16_t held =
          me >= 0 && me < 4
              ? logic_.GetMahCount(d_.hands[me], d_.hand_counts[me], rec.kong_tiles[k])
              : 0;
      d_.kong_action = held == 4 ? ACTION_KONG_CONCEALED : ACTION_KONG_ADDED;
      d_.kong_tile = rec.kong_tiles[k];
    }
    offer.buttons[2] = true;
  }
  if (rec.actions & ACTION_HU) {
    offer.buttons[3] = true;
    // While trusteed, the caller is told to take the win without waiting for the player.
    offer.auto_hu = d_.trusteed;
  }
  return Result::kApplied;
}

Result TableState::OnPlayingMah(const void* data, std::size_t size, CMD_S_PlayingMah& played) {
  // played is decoded before its chair is checked, so the caller may use it only when the result
  // is kApplied.
  if (Result r = Decode(played, data, size); r != Result::kApplied) return r;
  if (played.chair > 3) return Result::kOutOfRange;
  d_.current_tile = played.tile;
  return Result::kApplied;
}

// Checks the claim and passes it to the caller; nothing in d_ changes.
Result TableState::OnActionType(const void* data, std::size_t size, CMD_S_ActionType& claim) {
  if (Result r = Decode(claim, data, size); r != Result::kApplied) return r;
  if (claim.chair > 3) return Result::kOutOfRange;
  return Result::kApplied;
}

Result TableState::OnGameMsg(const void* data, std::size_t size, CMD_C_SendMsg& msg) {
  if (Result r = Decode(msg, data, size); r != Result::kApplied) return r;
  // Chairs above 3 are not chairs; the low 16 bits must not pick one.
  if (msg.sender_chair > 3) return Result::kOutOfRange;
  return Result::kApplied;
}

// ==== the player's choices ===============================================================

bool TableState::Act(std::uint32_t action, std::uint8_t tile) {
  // Passing is for claims: a player who may discard has nothing to pass.
  if (action == ACTION_PASS && d_.may_discard) return false;
  // One action uses up the turn: the discard right returns only with a later offer.
  d_.may_discard = false;
  CMD_C_Action rec;
  rec.action = action;
  rec.tile = tile;
  Send(SUB_C_ACTION, rec.Write());
  return true;
}

// Used when a single chi is offered, as chi_count is then 0 and the bit has to come from the
// stored offer. If several bits are set the lowest variant wins, and 0 means there is no chi.
std::uint32_t TableState::SingleChi() const {
  if (d_.actions & ACTION_CHI_LOW) return ACTION_CHI_LOW;
  if (d_.actions & ACTION_CHI_MIDDLE) return ACTION_CHI_MIDDLE;
  if (d_.actions & ACTION_CHI_HIGH) return ACTION_CHI_HIGH;
  return 0;
}

TableState::Discarded TableState::Discard(std::int16_t me, std::uint8_t tile) {
  // Without the right to discard nothing is changed or queued, so a second tap after a sent
  // discard is refused.
  if (me < 0 || me > 3 || !d_.may_discard) return Discarded::kRefused;
  std::uint8_t& count = d_.hand_counts[me];
  if (count == 0 || count > kMaxHandTiles) return Discarded::kRefused;
  // Only a tile really taken out of the hand is played; the count never wraps.
  if (!logic_.DeleteMah(d_.hands[me], count, tile)) return Discarded::kNotHeld;
  d_.may_discard = false;
  // count refers to the stored hand count. A hand of 14 drops to 13, the freed place 13 is
  // cleared, and the 13 tiles left are sorted.
  --count;
  d_.hands[me][count] = kTileNone;
  logic_.SortMah(d_.hands[me], count);
  CMD_C_PlayMah rec;
  rec.tile = tile;
  Send(SUB_C_PLAY_MAH, rec.Write());
  return Discarded::kSent;
}

// Returns true only when trusteeship really starts, so a repeated call does not queue a second
// record.
bool TableState::StartTrustee(bool playing, std::uint16_t own_chair) {
  if (!playing || d_.trusteed) return false;
  d_.trusteed = true;
  CMD_C_Trustee rec;
  rec.chair = own_chair;
  rec.on = 1;
  Send(SUB_C_TRUSTEE, rec.Write());
  return true;
}

// Queues the record even if trusteeship was already off. Clearing the timeouts gives the player
// the full allowance again.
void TableState::StopTrustee(std::uint16_t own_chair) {
  d_.trusteed = false;
  d_.discard_timeouts = 0;
  CMD_C_Trustee rec;
  rec.chair = own_chair;
  rec.on = 0;
  Send(SUB_C_TRUSTEE, rec.Write());
}

bool TableState::RequestGift(std::uint32_t own_user) {
  // The server's last report still had seconds to wait, so no request is queued.
  if (d_.gift_seconds > 0) return false;
  CMD_C_RequestGift rec;
  rec.user_id = own_user;
  Send(SUB_C_REQUEST_GIFT, rec.Write());
  return true;
}

// Overwrites the sender in the caller's message too, so a chat line goes out under the own chair.
void TableState::SendChat(CMD_C_SendMsg& msg, std::uint16_t own_chair) {
  msg.sender_chair = own_chair;
  Send(SUB_GAME_MSG, msg.Write());
}

// ==== the clock ==========================================================================

bool TableState::StartClock(std::uint16_t chair, int type, int seconds) {
  // A refused start leaves a running clock untouched.
  if (chair > 3 || seconds <= 0 || type < 0 || type > 4) return false;
  d_.timer_type = type;
  d_.timer_seconds = seconds;
  d_.timer_chair = static_cast<std::int16_t>(chair);
  return true;
}

void TableState::StopClock() {
  d_.timer_type = 0;
  d_.timer_seconds = 0;
  // -1 is no chair, so the stopped clock belongs to nobody.
  d_.timer_chair = -1;
}

// Expiry comes one tick after zero is reached: from 1 second the first tick gives 0 and false, the
// second true. It stays true on later ticks until the clock is stopped or started again.
bool TableState::Tick() {
  d_.timer_seconds -= 1;
  if (d_.timer_seconds >= 0) return false;
  d_.timer_seconds = 0;
  return true;
}

// Makes the choice the player did not make in time, by clock type, and reports what the caller has
// to update on screen. Trusteeship is started before the choice is made, so its record is queued
// ahead of the action or tile.
TableState::Expiry TableState::Expire(int type, std::int16_t me, bool playing,
                                      std::uint16_t own_chair) {
  Expiry e;
  switch (type) {
    case 0:
      if (!d_.trusteed) {
        ++d_.discard_timeouts;
        // The third missed discard starts trusteeship, and only if the player could have
        // discarded.
        if (d_.discard_timeouts > 2 && d_.may_discard)
          e.trustee_started = StartTrustee(playing, own_chair);
      }
      if (me >= 0 && me < 4) {
        // The last tile of the hand is played. Discard itself refuses if it is not the player's
        // turn.
        const std::uint8_t n = d_.hand_counts[me];
        if (n > 0 && n <= kMaxHandTiles)
          e.hand_changed = Discard(me, d_.hands[me][n - 1]) == Discarded::kSent;
      }
      break;
    case 1:
      e.hide_claims = true;
      // While teaching_ is set a missed claim is passed without handing the game over.
      if (!d_.trusteed && !teaching_) e.trustee_started = StartTrustee(playing, own_chair);
      Act(ACTION_PASS, 0);
      break;
    case 2:
      e.end_replacement = true;
      if (!d_.trusteed) {
        e.trustee_started = StartTrustee(playing, own_chair);
        e.hide_claims = true;
      }
      // Takes the first of the two replacement tiles for the player.
      Act(ACTION_KONG_REPLACEMENT, d_.back_tiles[0]);
      break;
    // StartClock also accepts types 3 and 4; their expiry makes no choice.
    default:
      break;
  }
  return e;
}

Result TableState::OnShuffleCommit(const void* data, std::size_t size) {
  mjext::ShuffleCommit rec;
  // Read checks the size itself. Missing data counts as a wrong size here, where the other records
  // report kNothing.
  if (data == nullptr || !rec.Read({static_cast<const std::uint8_t*>(data), size}))
    return Result::kWrongSize;
  mjext::ShuffleValue answer;
  // wall_check_ takes the commitment and supplies the value for the reply, which is queued at
  // once.
  answer.value = wall_check_.OnCommit(rec);
  Send(mjext::SUB_C_SHUFFLE_VALUE, answer.Write());
  return Result::kApplied;
}

Result TableState::OnShuffleReveal(const void* data, std::size_t size) {
  mjext::ShuffleReveal rec;
  if (data == nullptr || !rec.Read({static_cast<const std::uint8_t*>(data), size}))
    return Result::kWrongSize;
  // Only wall_check_ takes the reveal; no reply is queued and d_ stays as it is.
  wall_check_.OnReveal(rec);
  return Result::kApplied;
}

// Puts the table back to its state before a deal. The dice, the gift wait, the last scores and the
// outbox are kept, so records queued earlier can still be taken.
void TableState::Reset() {
  d_.trusteed = false;
  d_.discard_timeouts = 0;
  std::memset(d_.wall, kTileFaceDown, sizeof d_.wall);
  d_.wall_begin = 0;
  // Begin 0 and end 134 describe a full wall in the same way as OnWallMah, matching the 136
  // face-down places set above.
  d_.wall_end = 134;
  d_.timer_chair = -1;
  d_.banker = -1;
  d_.base_score = 1;
  d_.may_discard = false;
  d_.actions = 0;
  d_.current_tile = kTileNone;
  d_.chi_count = 0;
  std::memset(d_.hands, kTileNone, sizeof d_.hands);
  std::memset(d_.hand_counts, 0, sizeof d_.hand_counts);
  d_.back_tiles[0] = d_.back_tiles[1] = 0;
  std::memset(d_.melds, 0, sizeof d_.melds);
  std::memset(d_.meld_counts, 0, sizeof d_.meld_counts);
  std::memset(d_.discards, kTileNone, sizeof d_.discards);
  std::memset(d_.marks, 0, sizeof d_.marks);
  std::memset(d_.discard_counts, 0, sizeof d_.discard_counts);
}
