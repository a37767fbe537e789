// Replay codes: a round goes out and comes back the same; a long round fits in 2,000
// characters; hostile codes are refused with their reason, never a crash.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "Classes/table/ReplayCode.h"
#include "Classes/table/TableRecords.h"
#include "tests/table/TableRecordBytes.h"

namespace {

using namespace tabletest;

// A long round of the kind the server plays: a few hundred records, boards changing a
// little at a time.
ReplayRound LongRound(bool seeds) {
  ReplayRound r;
  // Chair 2 is the one whose turns add an action power record below, and the round trip test
  // expects this same chair back.
  r.own_chair = 2;
  auto add = [&r](std::uint16_t sub, Bytes b) {
    r.messages.push_back({0, 100, sub, std::move(b)});
  };
  add(SUB_S_GAME_START, {3, 5});
  add(SUB_S_BANKER, {0});
  add(SUB_S_BASE_POINT, Int32(10));
  // The fixed seed and the plain remainder, in place of a library distribution, give the same
  // round on every run. Seeds are drawn after the last message, so both variants carry identical
  // messages.
  std::mt19937 rng(7);
  // The board holds four rows of 54 tiles from 0, four rows of 54 marks from 216, and a discard
  // count for each chair from 432.
  Bytes board = Discards({0, 0, 0, 0});
  // The own hand, sorted, one tile changing a turn.
  std::vector<std::uint8_t> own;
  for (int i = 0; i < 13; ++i) own.push_back(static_cast<std::uint8_t>(0x11 + rng() % 9));
  std::uint8_t begin = 53;
  for (int turn = 0; turn < 70; ++turn) {
    const std::uint8_t chair = static_cast<std::uint8_t>(turn % 4);
    // The first wall message begins at 54 and the last of the 70 at 123, still short of the end at
    // 134.
    add(SUB_S_WALL_MAH, Wall(++begin, 134));
    own[rng() % 13] = static_cast<std::uint8_t>(0x11 + rng() % 9);
    std::sort(own.begin(), own.end());
    add(SUB_S_HAND_MAH, Hand({13, 13, 14, 13}, own));
    if (chair == 2) add(SUB_S_ACTION_POWER, ActionPower(true, 0));
    const std::uint8_t tile = static_cast<std::uint8_t>(0x21 + rng() % 9);
    add(SUB_S_PLAYING_MAH, PlayingMah(chair, tile));
    // As the server sends it: the newest discard marked.
    std::fill(board.begin() + 216, board.begin() + 432, std::uint8_t{0});
    // The mark goes in before the tile because the next line raises the count both use as their
    // slot. On turn 5 chair 1 has one discard, so the mark lands at 216 + 54 + 1 = 271, the tile
    // at 55, and the count becomes 2.
    board[216 + chair * 54 + board[432 + chair]] = 1;
    board[chair * 54 + board[432 + chair]++] = tile;
    add(SUB_S_PLAYED_MAH2, board);
    if (turn % 9 == 4) add(SUB_S_ACTION_TYPE, ActionType(chair, ACTION_PENG));
    if (turn % 9 == 4) add(SUB_S_COMBO_MAH, Combo(chair, 1, MELD_PENG, {tile, tile, tile}));
  }
  add(SUB_S_MING_MAH, Bytes(220, 0x15));
  End e;
  e.scores[0] = -20;
  e.scores[2] = 60;
  add(SUB_S_GAME_END, GameEnd(e));
  // Random bytes hardly compress, so the round with seeds is the harder one to fit into the length
  // limit.
  if (seeds) {
    mjext::ShuffleReveal rv;
    for (std::size_t i = 0; i < 32; ++i) rv.server_seed[i] = static_cast<std::uint8_t>(rng());
    for (auto& v : rv.values)
      for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    r.reveal = rv;
  }
  return r;
}

// Unpadded base64url. Bits left from one byte wait in acc for the next, and high bits shifted out
// of it were already written. A single byte 0xFF gives 63, then its last two bits moved up to 48,
// so "_w".
std::string Base64Url(const Bytes& in) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::uint8_t b : in) {
    acc = acc << 8 | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(a[(acc >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(a[(acc << (6 - bits)) & 63]);
  return out;
}

// A code of these record bytes, compressed as a real one is.
std::string CodeOf(const Bytes& record) {
  // n goes in as the room available and comes out as the length used; without the resize below,
  // unused zero bytes would follow the stream.
  uLongf n = compressBound(static_cast<uLong>(record.size()));
  Bytes packed(n);
  compress2(packed.data(), &n, record.data(), static_cast<uLong>(record.size()), 9);
  packed.resize(n);
  return "MJ1" + Base64Url(packed);
}

TEST(ReplayCode, ALongRoundComesBackTheSameWithinTwoThousandCharacters) {
  for (bool seeds : {false, true}) {
    const ReplayRound r = LongRound(seeds);
    std::string code;
    ASSERT_EQ(EncodeReplayCode(r, &code), ReplayCodeError::kNone);
    // The 70 boards alone are over 30,000 bytes raw, so this holds only while the repetition
    // between messages is squeezed out.
    EXPECT_LE(code.size(), kMaxCodeChars);
    std::printf("replay code of %zu messages: %zu characters\n", r.messages.size(), code.size());
    EXPECT_EQ(code.rfind("MJ1", 0), 0u);
    EXPECT_EQ(code.find_first_not_of(
                  "MJ1ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    ReplayRound back;
    ASSERT_EQ(DecodeReplayCode(code, &back), ReplayCodeError::kNone);
    EXPECT_EQ(back.own_chair, 2);
    ASSERT_EQ(back.messages.size(), r.messages.size());
    for (std::size_t i = 0; i < r.messages.size(); ++i) {
      EXPECT_EQ(back.messages[i].sub, r.messages[i].sub) << i;
      EXPECT_EQ(back.messages[i].bytes, r.messages[i].bytes) << i;
    }
    ASSERT_EQ(back.reveal.has_value(), seeds);
    if (seeds) {
      EXPECT_EQ(back.reveal->server_seed, r.reveal->server_seed);
      EXPECT_EQ(back.reveal->values, r.reveal->values);
    }
    // A code pasted with line breaks and spaces still reads.
    std::string broken = code;
    // Position 40 is well inside the packed text, so whitespace has to be skipped in the middle as
    // well as at the ends.
    broken.insert(40, "\n  ");
    EXPECT_EQ(DecodeReplayCode(" " + broken + "\n", &back), ReplayCodeError::kNone);
  }
}

TEST(ReplayCode, ChatNamesAndUnknownRecordsStayOutOfTheCode) {
  ReplayRound r;
  r.own_chair = 0;
  r.names = {"Bob", "Alice", "Carol", "Dave"};
  r.messages.push_back({0, 100, SUB_S_GAME_START, {1, 2}});
  r.messages.push_back({0, 100, SUB_GAME_MSG, ChatMsg(3, 0, 1, "secret words")});
  r.messages.push_back({0, 101, 102, Bytes(24, 1)});
  r.messages.push_back({0, 100, SUB_S_PLAYING_MAH, {7}});  // wrong size: left out
  r.messages.push_back({0, 100, SUB_S_PLAYING_MAH, {1, 0x13}});
  std::string code;
  ASSERT_EQ(EncodeReplayCode(r, &code), ReplayCodeError::kNone);
  ReplayRound back;
  ASSERT_EQ(DecodeReplayCode(code, &back), ReplayCodeError::kNone);
  // Of five messages only the game start and the well-formed play remain; dropping the others is
  // not an error.
  ASSERT_EQ(back.messages.size(), 2u);
  EXPECT_EQ(back.messages[1].bytes, (Bytes{1, 0x13}));
  for (const std::string& n : back.names) EXPECT_TRUE(n.empty());
  ReplayRound empty;
  EXPECT_EQ(EncodeReplayCode(empty, &code), ReplayCodeError::kEmpty);
}

TEST(ReplayCode, HostileCodesAreRefusedWithTheirReason) {
  // As the cases below vary them, the header bytes are the version, the own chair and the flags,
  // where 1 announces seeds.
  const Bytes header = {1, 2, 0};
  Bytes seeds_cut = {1, 2, 1};
  seeds_cut.resize(3 + 100, 0);
  Bytes cut = header;
  cut.insert(cut.end(), {SUB_S_HAND_MAH, 1, 2, 3});
  Bytes unknown = header;
  unknown.insert(unknown.end(), {99, 0});
  Bytes chat = header;
  chat.push_back(static_cast<std::uint8_t>(SUB_GAME_MSG));
  chat.resize(chat.size() + 76, 0);
  // The smallest record that decodes. The three copies each change one header byte, so nothing
  // else can be the cause of their refusal.
  Bytes ok = header;
  ok.insert(ok.end(), {SUB_S_GAME_START, 1, 2});
  Bytes version2 = ok, chair7 = ok, flags = ok;
  version2[0] = 2;
  chair7[1] = 7;
  flags[2] = 0x80;
  std::string bomb;
  {
    // Far more than any round inflates to, in a code of an allowed length.
    const Bytes zeros(1 << 20, 0);
    // A megabyte of zeros packs about a thousand to one, so the length check passes and the
    // refusal has to come from the inflated size.
    bomb = CodeOf(zeros);
  }
  std::string valid = CodeOf(ok);
  std::string trailing = valid;  // bytes past the compressed stream
  {
    uLongf n = compressBound(static_cast<uLong>(ok.size()));
    Bytes packed(n);
    compress2(packed.data(), &n, ok.data(), static_cast<uLong>(ok.size()), 9);
    packed.resize(n);
    // The extra bytes must be added before the base64 step, so CodeOf cannot be used. Three bytes
    // make exactly four characters, which leaves no lone character to be refused first.
    packed.push_back(0);
    packed.push_back(0);
    packed.push_back(0);
    trailing = "MJ1" + Base64Url(packed);
  }
  // The rows follow the order of decoding: text, compressed stream, then record. In "MJ1abcde" the
  // fifth character after the prefix carries six bits, too few for a byte. The NUL case gives its
  // length, or the string would end at the NUL.
  const struct {
    const char* what;
    std::string code;
    ReplayCodeError error;
  } cases[] = {
      {"nothing", "", ReplayCodeError::kEmpty},
      {"only spaces", " \n\t ", ReplayCodeError::kEmpty},
      {"no prefix", "hello world", ReplayCodeError::kNotACode},
      {"the prefix alone", "MJ1", ReplayCodeError::kNotACode},
      {"another version's prefix", "MJ2" + valid.substr(3), ReplayCodeError::kNotACode},
      {"not base64url", "MJ1abc+/==", ReplayCodeError::kNotACode},
      {"a lone character", "MJ1abcde", ReplayCodeError::kNotACode},
      {"NUL inside", std::string("MJ1ab\0cd", 8), ReplayCodeError::kNotACode},
      {"longer than a code", "MJ1" + std::string(3000, 'A'), ReplayCodeError::kNotACode},
      {"not zlib", "MJ1" + Base64Url(Bytes{1, 2, 3, 4, 5, 6}), ReplayCodeError::kDamaged},
      {"cut short", valid.substr(0, valid.size() - 4), ReplayCodeError::kDamaged},
      {"a zip bomb", bomb, ReplayCodeError::kDamaged},
      {"bytes after the stream", trailing, ReplayCodeError::kDamaged},
      {"an empty record", CodeOf(Bytes{}), ReplayCodeError::kBadRecord},
      {"a header only", CodeOf(header), ReplayCodeError::kBadRecord},
      {"version 2", CodeOf(version2), ReplayCodeError::kBadRecord},
      {"chair 7", CodeOf(chair7), ReplayCodeError::kBadRecord},
      {"unknown flags", CodeOf(flags), ReplayCodeError::kBadRecord},
      {"seeds cut short", CodeOf(seeds_cut), ReplayCodeError::kBadRecord},
      {"a record cut short", CodeOf(cut), ReplayCodeError::kBadRecord},
      {"an unknown sub", CodeOf(unknown), ReplayCodeError::kBadRecord},
      {"a chat line", CodeOf(chat), ReplayCodeError::kBadRecord},
  };
  for (const auto& c : cases) {
    ReplayRound r;
    // The records above name chair 2 or 7, so a 3 still here afterwards shows that a failed decode
    // wrote no chair.
    r.own_chair = 3;
    EXPECT_EQ(DecodeReplayCode(c.code, &r), c.error) << c.what;
    EXPECT_EQ(r.own_chair, 3) << c.what << ": a refused code changes nothing";
    EXPECT_STRNE(ReplayCodeErrorText(c.error), "") << c.what;
  }
  ReplayRound r;
  // The unaltered code must pass, or the refusals above could come from the way this test builds
  // its codes.
  EXPECT_EQ(DecodeReplayCode(valid, &r), ReplayCodeError::kNone);
}

}  // namespace
