/*
 * Exercises the client-side packet data classes: extension blocks, the ring queue, MD5 and
 * fixed-width text fields. The block tests write with a send helper and walk the same bytes with a
 * receive helper, so both must agree on a four-byte descriptor of size then type. The queue tests
 * insert numbered records whose bytes can be recomputed from their number, then take them out and
 * compare order, type and content. The last queue test does the same against a std::deque under
 * random operations. The MD5 and text tests compare against fixed expected bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "Classes/net/DataQueue.h"
#include "Classes/net/MD5Encrypt.h"
#include "Classes/net/PacketHelper.h"
#include "Classes/net/TextField.h"

namespace {
using Bytes = std::vector<uint8_t>;
}

// ---- extension blocks ----

TEST(PayloadBlocks, TwoBlocksTakeFortySevenBytesInOrder) {
  uint8_t buf[64];
  // The 0xCC fill makes any write past the last block visible at buf[47].
  std::memset(buf, 0xCC, sizeof buf);
  CSendPacketHelper send(buf, sizeof buf);
  const char nick[6] = {'a', 'b', 'c', 'd', 'e', 0};
  char serial[33];
  std::memset(serial, 'S', 32);
  serial[32] = 0;
  ASSERT_TRUE(send.AddPacket(nick, 6, DTP_NICKNAME));
  ASSERT_TRUE(send.AddPacket(serial, 33, DTP_CLIENT_SERIAL));
  // Each block costs a 4-byte descriptor plus its data: (4 + 6) + (4 + 33) = 47. The second
  // descriptor therefore starts at 10 and its data at 14, and its type bytes EB 03 are 1003 in
  // little-endian order.
  EXPECT_EQ(send.GetDataSize(), 47);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{6, 0, 3, 0}));
  EXPECT_EQ(Bytes(buf + 10, buf + 14), (Bytes{33, 0, 0xEB, 0x03}));
  EXPECT_EQ(buf[47], 0xCC) << "nothing written behind the blocks";

  CRecvPacketHelper recv(buf, send.GetDataSize());
  tagDataDescribe d;
  const void* p = recv.GetData(d);
  EXPECT_EQ(d.type, DTP_NICKNAME);
  EXPECT_EQ(d.size, 6);
  // The returned pointer points into the packet buffer and is not a copy, so the buffer must
  // outlive its use.
  EXPECT_EQ(p, buf + 4);
  p = recv.GetData(d);
  EXPECT_EQ(d.type, DTP_CLIENT_SERIAL);
  EXPECT_EQ(p, buf + 14);
  // Running out of blocks shows both as a null pointer and as type DTP_NULL; the walk in the
  // malformed-list test relies on the type alone.
  EXPECT_EQ(recv.GetData(d), nullptr);
  EXPECT_EQ(d.type, DTP_NULL);
}

TEST(PayloadBlocks, BlockThatWouldOverflowIsRefusedAndNothingWritten) {
  uint8_t buf[20] = {};
  CSendPacketHelper send(buf, 14);
  uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_TRUE(send.AddPacket(data, 10, 9));  // exactly fills 14
  // Even an empty block needs its 4-byte descriptor, and 4 + 10 has already used all 14 bytes.
  EXPECT_FALSE(send.AddPacket(data, 0, 9));
  EXPECT_EQ(send.GetDataSize(), 14);
  CSendPacketHelper other(buf + 14, 6);
  // Three data bytes need 7 with the descriptor and only 6 are there. The check on buf[14] shows
  // that the descriptor is not written ahead of the refusal either.
  EXPECT_FALSE(other.AddPacket(data, 3, 9));
  EXPECT_EQ(buf[14], 0);
}

// Sizes come from the wire, so each one must be checked against the bytes left. In the third case
// the second block claims 9 bytes with one present, so only type 3 is seen. An empty block does
// not end the walk: 33 01 reads as type 307 and the next block still follows.
TEST(PayloadBlocks, MalformedListsEndTheWalkWithoutReadingOutside) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<uint16_t> types;  // blocks read before the walk ends
  } cases[] = {
      {"no blocks", {}, {}},
      {"fewer than a descriptor", {1, 0, 3}, {}},
      {"size runs past the end", {2, 0, 3, 0, 'x', 'y', 9, 0, 4, 0, 'z'}, {3}},
      {"empty block", {0, 0, 0x33, 0x01, 1, 0, 3, 0, 'q'}, {307, 3}},
      {"size 0xFFFF", {0xFF, 0xFF, 3, 0, 1, 2}, {}},
  };
  for (const auto& tc : cases) {
    // A heap copy of exactly the bytes, so a read behind them is caught by ASan.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[tc.bytes.size() + 1]);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!tc.bytes.empty()) std::memcpy(exact.get(), tc.bytes.data(), tc.bytes.size());
    CRecvPacketHelper recv(exact.get(), static_cast<uint16_t>(tc.bytes.size()));
    std::vector<uint16_t> seen;
    tagDataDescribe d;
    // Type 0 is the end signal, so the loop tests the descriptor and not the pointer.
    for (recv.GetData(d); d.type != 0; recv.GetData(d)) seen.push_back(d.type);
    EXPECT_EQ(seen, tc.types) << tc.name;
    EXPECT_EQ(d.size, 0) << tc.name;
  }
}

// ---- ring queue ----

namespace {
struct Record {
  uint16_t type;
  Bytes data;
};

// Contents depend on the tag, so a record delivered in the wrong place fails on its bytes as well
// as its type. Tag 2 with size 3 gives 62, 63, 64.
Bytes Fill(uint16_t size, uint32_t tag) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(tag * 31 + i);
  return b;
}

// Takes one record and compares it. An ASSERT here returns only from this helper, so the calling
// test carries on after a failure. Records passed through it must fit the 1024-byte buffer.
void ExpectNext(CDataQueue& q, uint16_t type, const Bytes& data) {
  tagDataHead head;
  uint8_t out[1024];
  ASSERT_TRUE(q.DistillData(head, out, sizeof out));
  EXPECT_EQ(head.type, type);
  ASSERT_EQ(head.size, data.size());
  EXPECT_EQ(Bytes(out, out + head.size), data);
}
}  // namespace

// The literal insert rule wrote record 20 at data_end, ahead of records 10-19.
TEST(PayloadQueue, FourHundredByteRingKeepsInsertionOrder) {
  CDataQueue q;
  uint16_t n = 0;
  // A record occupies its data plus a 4-byte head, so nine of 36 bytes take 360 and the one of 16
  // brings the total to 380 of 400.
  for (int i = 0; i < 9; ++i, ++n) ASSERT_TRUE(q.InsertData(n, Fill(36, n).data(), 36));
  ASSERT_TRUE(q.InsertData(n, Fill(16, n).data(), 16));
  ++n;
  ASSERT_EQ(q.GetBufferSize(), 400u);
  for (uint16_t i = 0; i < 10; ++i) ExpectNext(q, i, Fill(i < 9 ? 36 : 16, i));
  // Nine records of 40 bytes and two of 20 fill the emptied ring to exactly 400. The unchanged
  // buffer size below proves that they fitted without growth, which is the case where a full ring
  // is easily mistaken for another state.
  for (int i = 0; i < 9; ++i, ++n) ASSERT_TRUE(q.InsertData(n, Fill(36, n).data(), 36));
  for (int i = 0; i < 2; ++i, ++n) ASSERT_TRUE(q.InsertData(n, Fill(16, n).data(), 16));
  EXPECT_EQ(q.GetBufferSize(), 400u);
  EXPECT_EQ(q.GetPacketCount(), 11u);
  for (uint16_t i = 10; i < 21; ++i) ExpectNext(q, i, Fill(i < 19 ? 36 : 16, i));
  EXPECT_EQ(q.GetPacketCount(), 0u);
}

// The same shape with records left in the first stretch while the ring wraps.
TEST(PayloadQueue, WrappedRingThatReachesItsHeadStillKeepsOrder) {
  CDataQueue q;
  uint16_t in = 0, out = 0;
  auto put = [&](uint16_t size) {
    ASSERT_TRUE(q.InsertData(in, Fill(size, in).data(), size));
    ++in;
  };
  // Remembers every size by record number, so that take can rebuild the expected bytes.
  std::vector<uint16_t> sizes;
  auto put_sized = [&](uint16_t size) {
    sizes.push_back(size);
    put(size);
  };
  auto take = [&] {
    ExpectNext(q, out, Fill(sizes[out], out));
    ++out;
  };
  for (int i = 0; i < 9; ++i) put_sized(36);
  put_sized(16);
  for (int i = 0; i < 9; ++i) take();  // record 9 (16 bytes) stays in the first stretch
  // Record 9 still holds 20 bytes while these nine add 360, so 380 are in use. Taking record 9
  // leaves 360, and the two 16-byte records then bring the ring to exactly 400.
  for (int i = 0; i < 9; ++i) put_sized(36);
  take();  // first stretch used up
  put_sized(16);
  put_sized(16);
  while (out < in) take();
  // The values 7 and 9 are markers: a failed DistillData must return false without changing the
  // head or the buffer.
  tagDataHead head{7, 7};
  uint8_t buf[4] = {9, 9, 9, 9};
  EXPECT_FALSE(q.DistillData(head, buf, sizeof buf));
  EXPECT_EQ(head.size, 7);
  EXPECT_EQ(buf[0], 9) << "an empty queue leaves the output untouched";
}

TEST(PayloadQueue, GrowingAWrappedRingKeepsOrder) {
  CDataQueue q;
  uint16_t in = 0, out = 0;
  std::vector<uint16_t> sizes;
  auto put = [&](uint16_t size) {
    sizes.push_back(size);
    ASSERT_TRUE(q.InsertData(in, Fill(size, in).data(), size));
    ++in;
  };
  auto take = [&] {
    ExpectNext(q, out, Fill(sizes[out], out));
    ++out;
  };
  for (int i = 0; i < 9; ++i) put(36);
  // Frees five records of 40 bytes at the front and leaves four, 160 bytes, behind them.
  for (int i = 0; i < 5; ++i) take();
  for (int i = 0; i < 4; ++i) put(36);  // wrapped to the front
  ASSERT_EQ(q.GetBufferSize(), 400u);
  // Eight records hold 320 bytes, so 80 are free and this one needs 304. Growing must put the
  // older stretch ahead of the wrapped one, or the records come out in the wrong order.
  put(300);  // no room anywhere: grows with both stretches held
  EXPECT_GT(q.GetBufferSize(), 400u);
  put(5);
  while (out < in) take();
  EXPECT_EQ(q.GetDataSize(), 0u);
}

TEST(PayloadQueue, RecordTooLargeForTheCallerIsDroppedAndRemoved) {
  CDataQueue q;
  ASSERT_TRUE(q.InsertData(1, Fill(10, 1).data(), 10));
  ASSERT_TRUE(q.InsertData(2, Fill(3, 2).data(), 3));
  // A record without data may have a null pointer. It still counts as a record and is delivered in
  // its turn.
  ASSERT_TRUE(q.InsertData(3, nullptr, 0));
  tagDataHead head;
  uint8_t out[8] = {};
  // The 10-byte record does not fit in 8. The call still succeeds and keeps the type, but reports
  // size 0, copies nothing and removes the record, so the next call moves on to record 2.
  ASSERT_TRUE(q.DistillData(head, out, 8));
  EXPECT_EQ(head.type, 1);
  EXPECT_EQ(head.size, 0);
  EXPECT_EQ(out[0], 0);
  ExpectNext(q, 2, Fill(3, 2));
  ExpectNext(q, 3, {});
  EXPECT_EQ(q.GetDataSize(), 0u);
}

// Against a plain FIFO over many random operations, with growth, wrapping and drops.
TEST(PayloadQueue, MatchesAModelQueueOverRandomOperations) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    CDataQueue q;
    std::deque<Record> model;
    uint32_t tag = 0;
    // Bytes the queue should hold, heads included. It decides when odd seeds must stop inserting.
    uint32_t held = 0;
    int run = 0;
    bool filling = false;
    for (int op = 0; op < 4000; ++op) {
      // Odd seeds fill and drain a 400-byte ring in runs, with a few sizes, so the positions
      // often meet exactly (head = end = insert); even seeds grow it with all sizes.
      if (run-- <= 0) {
        run = static_cast<int>(rng() % 12);
        filling = !filling;
      }
      // An empty model forces an insert, so every DistillData below has a record to return. For
      // odd seeds 40 is the largest record with its head, which keeps held at or below 400. Even
      // seeds insert about 60% of the time for 300 operations and then 40%, so the queue swells
      // and shrinks.
      const bool insert = model.empty() || (seed % 2 ? filling && held + 40 <= 400
                                                     : rng() % 100 < (op % 600 < 300 ? 60u : 40u));
      if (insert) {
        // Odd seeds use a few sizes only, so positions meet exactly (head = end = insert).
        static constexpr uint16_t kFew[] = {36, 16, 12};
        // The first record of an odd seed is always 36 bytes. Even seeds draw up to 599 bytes
        // about one time in eight and otherwise up to 59.
        const uint16_t size = seed % 2         ? kFew[tag == 0 ? 0 : rng() % 3]
                              : rng() % 8 == 0 ? static_cast<uint16_t>(rng() % 600)
                                               : static_cast<uint16_t>(rng() % 60);
        const Bytes data = Fill(size, ++tag);
        const uint16_t type = static_cast<uint16_t>(tag);
        ASSERT_TRUE(q.InsertData(type, data.data(), size));
        model.push_back({type, data});
        held += size + 4u;
      } else {
        tagDataHead head;
        uint8_t out[700];
        // About one call in twenty offers only 16 bytes, which provokes drops. The full 700 bytes
        // hold any record drawn above.
        const uint16_t out_size = rng() % 20 == 0 ? 16 : sizeof out;
        ASSERT_TRUE(q.DistillData(head, out, out_size));
        // Copied, because pop_front destroys the element.
        const Record want = model.front();
        model.pop_front();
        held -= static_cast<uint32_t>(want.data.size()) + 4u;
        ASSERT_EQ(head.type, want.type) << "seed " << seed << " op " << op;
        // A record of exactly out_size bytes still fits; only a larger one is dropped.
        if (want.data.size() > out_size) {
          ASSERT_EQ(head.size, 0);
        } else {
          ASSERT_EQ(Bytes(out, out + head.size), want.data) << "seed " << seed << " op " << op;
        }
      }
      ASSERT_EQ(q.GetPacketCount(), model.size());
    }
  }
}

// ---- MD5 ----

TEST(PayloadMd5, Rfc1321TestSuite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& tc : cases) {
    // The digest is 32 hex digits and a NUL. The 34th byte is a guard that must keep its X.
    char out[34];
    std::memset(out, 'X', sizeof out);
    CMD5Encrypt::EncryptData(tc.text, out);
    EXPECT_STREQ(out, tc.digest) << '"' << tc.text << '"';
    EXPECT_EQ(out[33], 'X') << "exactly 33 bytes written";
  }
}

TEST(PayloadMd5, IncrementalUpdatesAcrossBlockEdgesMatchOneUpdate) {
  std::string text(200, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  // MD5 works on 64-byte blocks and ends with a 0x80 byte and an 8-byte length. 55 + 1 + 8 is
  // exactly 64, while 56 needs another block; 119 and 120 are the same edge one block later.
  for (size_t len : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 200u}) {
    uint8_t one[16], parts[16];
    CMD5 a;
    a.MD5Update(text.data(), len);
    a.MD5Final(one);
    CMD5 b;
    // Seven does not divide 64, so pieces straddle block edges and the carried partial block is
    // exercised. The last piece is shorter, for example 6 bytes when len is 55.
    for (size_t i = 0; i < len; i += 7) b.MD5Update(text.data() + i, std::min<size_t>(7, len - i));
    b.MD5Final(parts);
    EXPECT_EQ(0, std::memcmp(one, parts, 16)) << len;
  }
}

// ---- text fields ----

TEST(PayloadText, FieldsAreCutAtTheFieldAndAlwaysTerminated) {
  const char full[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};  // no NUL inside
  char dst[16];
  std::memset(dst, 'X', sizeof dst);
  // The returned length excludes the NUL. Eight characters fit in 16 bytes, but a destination of 4
  // keeps three and gives its last byte to the NUL.
  EXPECT_EQ(CopyTextField(dst, sizeof dst, full, sizeof full), 8u);
  EXPECT_STREQ(dst, "abcdefgh");
  EXPECT_EQ(CopyTextField(dst, 4, full, sizeof full), 3u);
  EXPECT_STREQ(dst, "abc");
  const char early[8] = {'h', 'i', 0, 'z', 'z', 'z', 'z', 'z'};
  // Text ends at the first NUL, so bytes left behind it in the field never show.
  EXPECT_EQ(TextFieldRaw(early, sizeof early), "hi");
  EXPECT_EQ(TextFieldUtf8(full), "abcdefgh");
  // "中文" in GB2312, filling its field.
  const char gb[4] = {'\xD6', '\xD0', '\xCE', '\xC4'};
  EXPECT_EQ(TextFieldUtf8(gb), "\xE4\xB8\xAD\xE6\x96\x87");
  CWireReader r(gb, sizeof gb);
  EXPECT_EQ(ReadTextUtf8(r, 4), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_TRUE(r.ok());
  // The field above used all four bytes, so one more runs past the end: the text is empty and ok()
  // turns false.
  EXPECT_EQ(r.Text(1), "");
  EXPECT_FALSE(r.ok());
}

// A NUL forced over a field's last byte may cut its last GB2312 character in half: the
// whole characters before it are still shown.
TEST(PayloadText, Utf8StopsAtTheLastWholeCharacter) {
  // Only an incomplete character at the very end is dropped. A bad byte with more text behind it
  // makes the whole result empty, as the last case shows. The case with a NUL inside needs an
  // explicit length, because a plain literal would stop at that NUL.
  struct Case {
    std::string field;  // "中" D6 D0, "文" CE C4
    std::string utf8;
  } cases[] = {
      {"\xD6\xD0\xCE", "\xE4\xB8\xAD"},                    // "中" and half of "文"
      {std::string("\xD6\xD0\xCE\0", 4), "\xE4\xB8\xAD"},  // the same, NUL inside
      {"ab\xD6", "ab"},
      {"\xD6", ""},
      {"\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},  // whole: unchanged
      {"a\xD6\xD0\x62\xCE", "a\xE4\xB8\xAD\x62"},        // "a中b" and half of "文"
      {"ab\x80\x63\x64", ""},                            // not GB2312 inside: still nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextFieldUtf8(c.field.data(), c.field.size()), c.utf8) << c.field;
}

