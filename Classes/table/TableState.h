#pragma once
// TableState: the table's game state without a screen. Game records go in; the state, what
// the view has to show of it and the records to send come out. It keeps the wall, hands,
// melds, discards, the offered claims and the one countdown clock, and makes the player's
// discards, claims and the time-out choices. No engine: the view draws from Data(), runs
// the clock's one-second tick and sends what TakeOutbox() hands it.
//
// Every count, place, chair and tile index of a record is range-checked before it indexes
// anything; a record that fails changes nothing (Result::kOutOfRange).
#include <array>
#include <cstdint>
#include <vector>

#include "Classes/table/Gamelogic.h"
#include "Classes/table/TableRecords.h"
#include "Classes/table/TileModel.h"
#include "Classes/table/WallCheck.h"

// The state the view draws; read-only outside TableState.
struct TableData {
  TableData();  // hands and discards start empty (kTileNone)
  // The clock: its type (0 discard, 1 claim, 2 replacement choice, 3 start, 4 end), whole
  // seconds left and the chair it runs for (-1 when stopped).
  int timer_type = 0, timer_seconds = 0;
  std::int16_t timer_chair = -1;
  bool trusteed = false;
  std::uint8_t discard_timeouts = 0;  // discard time-outs while not trusteed
  std::uint8_t wall[kWallTiles] = {};
  std::uint8_t wall_begin = 0, wall_end = 134;
  std::uint8_t hands[4][kMaxHandTiles];  // others only once shown
  std::uint8_t hand_counts[4] = {};
  std::uint8_t back_tiles[2] = {};  // the two replacement tiles offered after a kong
  std::int16_t banker = -1;
  std::int32_t base_score = 1;
  bool may_discard = false;
  std::uint32_t actions = 0;  // the claims offered last
  std::uint32_t kong_action = 0;
  std::uint8_t kong_tile = kTileNone;
  std::uint8_t current_tile = kTileNone;  // the tile played last
  // The chi choices of an offer with two or more of them (their melds and action bits).
  int chi_count = 0;
  tagComboMahjong chi_melds[3] = {};
  std::uint32_t chi_bits[3] = {};
  tagComboMahjong melds[4][4] = {};
  std::uint8_t meld_counts[4] = {};
  std::uint8_t discards[4][kDiscardPlaces];
  std::uint8_t marks[4][kDiscardPlaces] = {};
  std::uint8_t discard_counts[4] = {};
  std::uint8_t dice[2] = {};
  std::int32_t gift_seconds = 0;
};

class TableState {
 public:
  enum class Result {
    kApplied,     // the state changed: redraw what the record touches
    kNothing,     // accepted, nothing to do
    kWrongSize,   // not the record's size: log, refuse the message
    kOutOfRange,  // a count, place or chair out of range: log, ignore the record whole
  };
  // A game record (main 100) to send.
  struct OutRecord {
    std::uint16_t sub = 0;
    std::vector<std::uint8_t> bytes;
  };
  // What the view shows of a claim offer (sub 50).
  struct Offer {
    bool replacement_choice = false;  // show the two replacement tiles to choose from
    bool ends_replacement = false;    // any other offer ends that choice
    bool new_claims = false;          // hide the old claim buttons before showing these
    bool buttons[4] = {};             // chi, peng, gang, hu
    bool chi_panel = false;           // two or more chi choices: the panel of chi_melds
    bool auto_hu = false;             // trusteed: claim the win at once
  };
  // The clock a clock record starts.
  struct ClockStart {
    std::uint16_t chair = 0;
    int type = 0;
    int seconds = 0;
    bool hide_claims = false;  // the own clock while trusteed leaves the claims shown
  };
  // What a time-out asks of the view.
  struct Expiry {
    bool hide_claims = false;
    bool end_replacement = false;
    bool trustee_started = false;  // trusteeship went on (its record is in the outbox)
    bool hand_changed = false;     // the own hand lost its discard
  };
  enum class Discarded { kSent, kRefused, kNotHeld };

  TableState();

  const TableData& Data() const { return d_; }
  // Records to send, oldest first; the list is empty afterwards.
  std::vector<OutRecord> TakeOutbox();

  // ---- records in; `me` is the own chair (0..3) or -1 while it is unknown ---------------
  Result OnGameEnd(const void* data, std::size_t size, tagEndInfo& info);
  Result OnGameClock(const void* data, std::size_t size, std::int16_t me, ClockStart& clock);
  // `own_user` is the own user id, null while the own chair has no user.
  Result OnGiftTime(const void* data, std::size_t size, const std::uint32_t* own_user);
  Result OnGameStart(const void* data, std::size_t size);
  Result OnWallMah(const void* data, std::size_t size);
  Result OnOpenMah(const void* data, std::size_t size);
  Result OnHandMah(const void* data, std::size_t size, std::int16_t me);
  Result OnComboMah(const void* data, std::size_t size);
  Result OnBanker(const void* data, std::size_t size);
  Result OnMingMah(const void* data, std::size_t size);
  Result OnPlayedMah2(const void* data, std::size_t size);
  Result OnBackMah(const void* data, std::size_t size);
  Result OnBasePoint(const void* data, std::size_t size);
  Result OnActionPower(const void* data, std::size_t size, std::int16_t me, Offer& offer);
  Result OnPlayingMah(const void* data, std::size_t size, CMD_S_PlayingMah& played);
  Result OnActionType(const void* data, std::size_t size, CMD_S_ActionType& claim);
  // A chat line (sub 200); the sender must be a chair.
  Result OnGameMsg(const void* data, std::size_t size, CMD_C_SendMsg& msg);
  // The fair shuffle's commitment (answered with the own value, in the outbox) and reveal.
  Result OnShuffleCommit(const void* data, std::size_t size);
  Result OnShuffleReveal(const void* data, std::size_t size);
  const WallCheck& wall_check() const { return wall_check_; }
  WallCheck& wall_check() { return wall_check_; }
  // Game ends taken so far and the last one's scores by chair (what autoplay tallies).
  int RoundsEnded() const { return rounds_ended_; }
  const std::array<std::int64_t, 4>& LastScores() const { return last_scores_; }

  // ---- the player's choices ---------------------------------------------------------------
  // Answers an offer with one action (or ACTION_PASS); false, nothing sent, for a pass while
  // the player may discard.
  bool Act(std::uint32_t action, std::uint8_t tile);
  // The chi to send at once when the offer has no chi panel: the lowest offered; 0 when no
  // chi is offered.
  std::uint32_t SingleChi() const;
  // Forgets the chi choices (their panel went away).
  void ClearChiChoices() { d_.chi_count = 0; }
  // Discards a tile of the own hand: refused when the player may not discard, kNotHeld
  // (nothing changed) for a tile the hand does not hold.
  Discarded Discard(std::int16_t me, std::uint8_t tile);
  // Trusteeship on (only while `playing` and not yet on) or off; the record goes out.
  bool StartTrustee(bool playing, std::uint16_t own_chair);
  void StopTrustee(std::uint16_t own_chair);
  // Asks for the gift when its countdown is over; false while it runs.
  bool RequestGift(std::uint32_t own_user);
  // A chat line from the player (sender chair filled in).
  void SendChat(CMD_C_SendMsg& msg, std::uint16_t own_chair);

  // ---- the clock -------------------------------------------------------------------------
  // False for a chair above 3, seconds <= 0 or a type above 4.
  bool StartClock(std::uint16_t chair, int type, int seconds);
  void StopClock();
  // One second passed; true when the clock ran out (its seconds went below 0, so a clock of
  // n seconds runs out on its (n+1)-th tick).
  bool Tick();
  // What running out of a clock of `type` does: the discard clock plays the last tile of the
  // hand (and the third one while not trusteed starts trusteeship), the claim clock passes,
  // the replacement clock takes the first tile.
  Expiry Expire(int type, std::int16_t me, bool playing, std::uint16_t own_chair);

  // A new round: the state of a fresh table (the kong choice, dice, gift time and the wall
  // check stay).
  void Reset();

  // The teaching room (marked so in the server list): a missed claim clock passes
  // without starting trusteeship there.
  void SetTeachingRoom(bool on) { teaching_ = on; }
  bool TeachingRoom() const { return teaching_; }

 private:
  void Send(std::uint16_t sub, std::vector<std::uint8_t> bytes);

  TableData d_;
  Gamelogic logic_;
  WallCheck wall_check_;
  int rounds_ended_ = 0;
  std::array<std::int64_t, 4> last_scores_{};
  std::vector<OutRecord> outbox_;
  bool teaching_ = false;
};
