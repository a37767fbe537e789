/*
 * Packs the table's outgoing records into byte vectors and unpacks the client's incoming ones.
 * Wider integers travel lowest byte first, whatever the host's own order. The larger builders
 * start from a buffer of the record's fixed size and write at fixed offsets, so bytes they skip
 * keep the fill value. The readers demand the exact record size before touching a byte and return
 * nullopt otherwise; they do not check the values, so ranges of tiles, actions and chairs are left
 * to the caller.
 */
#include "server/game/Wire.h"

#include <algorithm>

namespace mjserver::game::wire {
namespace {

// None of the Put helpers checks bounds: the whole field must fit in the buffer at the given
// offset.
void Put8(Bytes& b, size_t at, uint8_t v) { b[at] = v; }
void Put32(Bytes& b, size_t at, uint32_t v) {
  // 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(Bytes& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(std::span<const uint8_t> p, size_t at) {
  // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
         static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}
// Writes 9 bytes. Callers place melds 12 bytes apart, so three fill bytes follow each one.
void PutMeld(Bytes& b, size_t at, const MeldRec& m) {
  Put32(b, at, m.type);
  Put8(b, at + 4, m.count);
  for (int i = 0; i < 4; ++i) Put8(b, at + 5 + i, m.tiles[i]);
}

}  // namespace

Bytes GameClock(ClockType type, uint8_t seconds, uint8_t chair) {
  return Bytes{static_cast<uint8_t>(type), seconds, chair};
}

Bytes GiftTime(uint32_t user_id, int32_t seconds) {
  Bytes b(kGiftTimeSize, 0);
  Put32(b, 0, user_id);
  // The cast keeps the bit pattern of a negative number, so -1 goes out as four FF bytes.
  Put32(b, 4, static_cast<uint32_t>(seconds));
  return b;
}

Bytes GameStart(uint8_t die1, uint8_t die2) { return Bytes{die1, die2}; }
Bytes WallEnds(uint8_t begin, uint8_t end) { return Bytes{begin, end}; }

Bytes HandMah(const std::array<uint8_t, 4>& counts, std::span<const uint8_t> own) {
  // 255 stands in each place without a tile: with 13 own tiles, bytes 4 to 16 are filled and byte
  // 17 stays 255.
  Bytes b(kHandSize, 255);
  for (int c = 0; c < 4; ++c) b[c] = counts[c];
  // Tiles past the fourteenth are dropped without an error.
  const size_t n = std::min<size_t>(own.size(), 14);
  for (size_t i = 0; i < n; ++i) b[4 + i] = own[i];
  return b;
}

Bytes ComboMah(const std::array<ChairMelds, 4>& melds, const std::array<uint8_t, 4>& counts) {
  Bytes b(kComboSize, 0);
  // Each chair has 48 bytes, four melds of 12: chair 2's meld 1 starts at 2 * 48 + 12 = 108. The
  // four blocks end at 192, where the counts begin.
  for (int c = 0; c < 4; ++c)
    for (int j = 0; j < 4; ++j) PutMeld(b, static_cast<size_t>(c * 48 + j * 12), melds[c][j]);
  for (int c = 0; c < 4; ++c) b[192 + c] = counts[c];
  return b;
}

Bytes Banker(uint8_t chair) { return Bytes{chair}; }

Bytes MingMah(const std::array<std::array<uint8_t, 14>, 4>& hands,
              const std::array<uint8_t, 4>& counts) {
  Bytes b(kRevealSize, 0);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 14; ++i) b[c * 14 + i] = hands[c][i];
  for (int c = 0; c < 4; ++c) b[216 + c] = counts[c];
  return b;
}

Bytes ActionType(uint8_t chair, uint32_t action) {
  Bytes b(kActionTypeSize, 0);
  b[0] = chair;
  // Bytes 1 to 3 stay zero, which puts the action on a four-byte boundary.
  Put32(b, 4, action);
  return b;
}

Bytes ActionPower(bool may_discard, uint32_t actions, std::span<const uint8_t> kong_tiles) {
  Bytes b(kActionPowerSize, 0);
  b[0] = may_discard ? 1 : 0;
  Put32(b, 4, actions);
  // At most four kong tiles fit. The count in byte 12 is taken after this cut, so it agrees with
  // the places filled; unused places hold 255.
  const size_t n = std::min<size_t>(kong_tiles.size(), 4);
  for (size_t i = 0; i < 4; ++i) b[8 + i] = i < n ? kong_tiles[i] : 255;
  b[12] = static_cast<uint8_t>(n);
  return b;
}

Bytes PlayingMah(uint8_t chair, uint8_t tile) { return Bytes{chair, tile}; }
Bytes OpenMah(uint8_t place, uint8_t tile) { return Bytes{place, tile}; }
Bytes BackMah(uint8_t first, uint8_t second) { return Bytes{first, second}; }

Bytes BasePoint(int32_t base) {
  Bytes b(kBasePointSize, 0);
  Put32(b, 0, static_cast<uint32_t>(base));
  return b;
}

Bytes JiangQuan(uint8_t task1, uint8_t task2, int32_t value1, int32_t value2) {
  Bytes b(kTasksSize, 0);
  b[0] = task1;
  b[1] = task2;
  Put32(b, 4, static_cast<uint32_t>(value1));
  Put32(b, 8, static_cast<uint32_t>(value2));
  return b;
}

Bytes NormalJiangQuan(int32_t value_a, int32_t value3) {
  Bytes b(kTaskTotalsSize, 0);
  Put32(b, 0, static_cast<uint32_t>(value_a));
  Put32(b, 4, static_cast<uint32_t>(value3));
  return b;
}

Bytes PlayedMah2(const std::array<std::array<uint8_t, 54>, 4>& discards,
                 const std::array<std::array<uint8_t, 54>, 4>& marks,
                 const std::array<uint8_t, 4>& counts) {
  Bytes b(kDiscardsSize, 0);
  // Two blocks of 4 * 54 = 216 bytes run in parallel, discards first and marks second. Chair 1's
  // discard 3 is at byte 57 and its mark at byte 273.
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 54; ++i) {
      b[c * 54 + i] = discards[c][i];
      b[216 + c * 54 + i] = marks[c][i];
    }
  for (int c = 0; c < 4; ++c) b[432 + c] = counts[c];
  return b;
}

Bytes GameEndRecord(const GameEnd& e) {
  Bytes b(kGameEndSize, 0);
  // The four 64-bit scores end at byte 31; bytes 32 to 47 are not written and stay zero.
  for (int c = 0; c < 4; ++c) Put64(b, static_cast<size_t>(c * 8), static_cast<uint64_t>(e.scores[c]));
  for (int i = 0; i < 14; ++i) b[48 + i] = e.hand_tiles[i];
  b[62] = e.hand_count;
  // The melds take bytes 64 to 111, just ahead of their count at 112. Byte 63 is left as padding
  // after the hand count.
  for (int j = 0; j < 4; ++j) PutMeld(b, static_cast<size_t>(64 + j * 12), e.melds[j]);
  b[112] = e.meld_count;
  // The columns are stored one after the other, not interleaved by chair: chair 1 has column_a at
  // 120 and column_b at 136.
  for (int c = 0; c < 4; ++c) {
    Put32(b, static_cast<size_t>(116 + c * 4), static_cast<uint32_t>(e.column_a[c]));
    Put32(b, static_cast<size_t>(132 + c * 4), static_cast<uint32_t>(e.column_b[c]));
  }
  return b;
}

Bytes ChatRecord(const Chat& chat) {
  Bytes b(kChatSize, 0);
  Put32(b, 0, chat.kind);
  Put32(b, 4, chat.index);
  Put32(b, 8, chat.sender_chair);
  // The whole text array is copied, unused bytes included, so its length must fit the record
  // behind the 12-byte header.
  std::copy(chat.text.begin(), chat.text.end(), b.begin() + 12);
  return b;
}

Bytes GameStatus(uint8_t status) { return Bytes{status, 0}; }
Bytes Scene() { return Bytes(kSceneSize, 0); }

Bytes ScoreChoices(int32_t a, int32_t b2, int32_t c) {
  Bytes b(kScoreChoicesSize, 0);
  Put32(b, 0, static_cast<uint32_t>(a));
  Put32(b, 4, static_cast<uint32_t>(b2));
  Put32(b, 8, static_cast<uint32_t>(c));
  return b;
}

std::optional<uint8_t> ReadPlayMah(std::span<const uint8_t> p) {
  if (p.size() != kPlayMahSize) return std::nullopt;
  return p[0];
}

std::optional<ActionAnswer> ReadAction(std::span<const uint8_t> p) {
  if (p.size() != kActionSize) return std::nullopt;
  return ActionAnswer{Get32(p, 0), p[4]};
}

std::optional<Trustee> ReadTrustee(std::span<const uint8_t> p) {
  if (p.size() != kTrusteeSize) return std::nullopt;
  return Trustee{Get32(p, 0), p[4]};
}

std::optional<uint32_t> ReadRequestGift(std::span<const uint8_t> p) {
  if (p.size() != kRequestGiftSize) return std::nullopt;
  return Get32(p, 0);
}

std::optional<int32_t> ReadTableScore(std::span<const uint8_t> p) {
  if (p.size() != kTableScoreSize) return std::nullopt;
  // The first four bytes are ignored. The cast restores the sign, so a client may deliver a
  // negative score here.
  return static_cast<int32_t>(Get32(p, 4));
}

std::optional<Chat> ReadChat(std::span<const uint8_t> p) {
  if (p.size() != kChatSize) return std::nullopt;
  Chat c;
  c.kind = Get32(p, 0);
  c.index = Get32(p, 4);
  c.sender_chair = Get32(p, 8);
  // Bytes 12 to 75 are 64 bytes of text, copied as they came: a reader must not count on a
  // terminating zero.
  std::copy(p.begin() + 12, p.begin() + 76, c.text.begin());
  return c;
}

}  // namespace mjserver::game::wire
