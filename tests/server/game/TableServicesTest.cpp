// Chat relay, gifts, tasks, trusteeship and the base-score choice.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "FakeTable.h"

namespace mjtest {
namespace {

using mjserver::game::MahjongTable;
namespace wire = mjserver::game::wire;

// Fixture around one table that talks to a recording FakeSink. A test sets its options, calls
// Make(), then feeds in records and reads what the sink collected. Time is virtual: it moves only
// when a test changes now, and the table learns of it only through the next call that passes it
// on.
class TableServices : public ::testing::Test {
 protected:
  FakeSink sink;
  mjserver::TableGameOptions options;
  std::unique_ptr<MahjongTable> table;
  int64_t now = 5000;

  void SetUp() override { sink.SeatPeople(4); }
  // Kept apart from SetUp so that a test can change the options first, since the table is
  // constructed from them here. Afterwards all four chairs are seated but not ready, so no round
  // is running.
  void Make() {
    options.computer_think_ms = 0;
    options.away_answer_ms = 0;
    options.seed = 3;
    table = std::make_unique<MahjongTable>(sink, options);
    for (int c = 0; c < 4; ++c) table->OnSit(c, now);
  }
  // Builds a 76-byte chat record: kind at 0, index at 4, chair at 8 and text from 12. Just the low
  // byte of each little-endian number is written, so arguments must stay below 256.
  static std::vector<uint8_t> Chat(uint32_t kind, uint32_t index, uint32_t chair, const char* text = "") {
    std::vector<uint8_t> b(76, 0);
    b[0] = static_cast<uint8_t>(kind);
    b[4] = static_cast<uint8_t>(index);
    b[8] = static_cast<uint8_t>(chair);
    // The limit of 64 keeps the copy inside the record (12 + 64 = 76). No terminator is added, so
    // a text of 64 bytes or more fills the field to its last byte.
    std::memcpy(b.data() + 12, text, std::min<size_t>(std::strlen(text), 64));
    return b;
  }
  // Does not tick, unlike the helpers of the rules tests; a test that waits for something timed
  // has to call Tick itself.
  void Send(int chair, uint16_t sub, const std::vector<uint8_t>& b) {
    table->OnGameMessage(chair, sub, b, now);
  }
};

TEST_F(TableServices, ChatIsRelayedWithTheRealSenderChair) {
  Make();
  Send(1, wire::kChat, Chat(1, 17, 3));  // claims chair 3
  const Packet* p = sink.Last(-1, wire::kChat);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->to, -1);
  // The sender filled in chair 3, but the relayed record carries 1, the chair the message came in
  // on.
  EXPECT_EQ(Get32(p->data, 8), 1u);
  EXPECT_EQ(Get32(p->data, 4), 17u);
}

TEST_F(TableServices, ChatKindsIndexesAndTextsAreChecked) {
  Make();
  struct {
    std::vector<uint8_t> rec;
    bool relayed;
  } cases[] = {
      {Chat(1, 18, 0), false},  // quick phrases 0..17
      {Chat(2, 39, 0), true},
      {Chat(2, 40, 0), false},  // expressions 0..39
      {Chat(3, 0, 0, ""), false},
      {Chat(4, 0, 0), false},
      {Chat(3, 0, 0, "\x01hidden"), false},  // control characters
      {std::vector<uint8_t>(75, 0), false},
  };
  for (auto& c : cases) {
    const size_t before = sink.Count(wire::kChat);
    Send(0, wire::kChat, c.rec);
    EXPECT_EQ(sink.Count(wire::kChat) - before, c.relayed ? 1u : 0u);
    // Spaces the records out, so that a refusal comes from the content and not from the allowance
    // that ChatIsRateLimited exercises.
    now += 3000;
  }
}

TEST_F(TableServices, ChatTextIsCutToTheFieldWithoutSplittingACharacter) {
  Make();
  // 62 ASCII bytes, then a three-byte character the 63-byte field cuts.
  std::string text(62, 'a');
  // The text is now 68 bytes and Chat() copies 64, so the record ends in the first two bytes of a
  // character.
  text += "\xE4\xB8\xAD\xE4\xB8\xAD";
  Send(2, wire::kChat, Chat(3, 5, 2, text.c_str()));
  const auto& d = sink.Last(-1, wire::kChat)->data;
  EXPECT_EQ(Get32(d, 4), 0u);  // index is 0 for text
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 12)), std::string(62, 'a'));
  // The zeros show that no piece of the cut character is left behind, and they end the string read
  // above.
  for (int i = 12 + 62; i < 76; ++i) EXPECT_EQ(d[i], 0);
}

TEST_F(TableServices, ChatTextMustBeStrictUtf8AndIsCutOnlyAtACharacterBoundary) {
  Make();
  // The lengths put the cut inside the last character. 60 + 4 bytes lose the fourth byte, so the
  // whole character is dropped and 60 letters remain. 61 + 3 bytes leave E0 80, which no third
  // byte could make valid, so that text is refused instead of trimmed. a60 must also outlive the
  // table of cases, which keeps a pointer into it.
  const std::string a60(60, 'a'), a61(61, 'a');
  struct {
    const char* name;
    std::string text;
    const char* relayed;  // null: refused
  } cases[] = {
      {"ascii", "hello", "hello"},
      {"two bytes", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"three bytes", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"overlong slash C0", "\xC0\xAF", nullptr},
      {"overlong C1", "\xC1\xBF", nullptr},
      {"overlong three bytes", "\xE0\x80\xAF", nullptr},
      {"overlong four bytes", "\xF0\x80\x80\xAF", nullptr},
      {"surrogate", "\xED\xA0\x80", nullptr},
      {"past U+10FFFF", "\xF4\x90\x80\x80", nullptr},
      {"lead F5", "\xF5\x80\x80\x80", nullptr},
      {"lead F7", "\xF7\xBF\xBF\xBF", nullptr},
      {"lead FF", "x\xFF", nullptr},
      {"stray continuation", "a\x80z", nullptr},
      {"missing continuation inside", "a\xE4\xB8z", nullptr},
      {"unfinished before the end of the field", "abc\xE4\xB8", nullptr},
      {"cut by the field", a60 + "\xF0\x9F\x98\x80", a60.c_str()},
      {"cut, and what is left is overlong", a61 + "\xE0\x80\x80", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = sink.Count(wire::kChat);
    Send(0, wire::kChat, Chat(3, 0, 0, c.text.c_str()));
    // Advanced before the branch, so refused cases move the clock too.
    now += 3000;
    if (c.relayed == nullptr) {
      EXPECT_EQ(sink.Count(wire::kChat), before);
      continue;
    }
    // Must stop here on failure, or the text below would be compared with an earlier case's relay.
    ASSERT_EQ(sink.Count(wire::kChat), before + 1);
    const auto& d = sink.Last(-1, wire::kChat)->data;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 12)), c.relayed);
  }
}

TEST_F(TableServices, ChatIsRateLimited) {
  Make();
  for (int i = 0; i < 7; ++i) Send(0, wire::kChat, Chat(2, 1, 0));
  // Seven records at the same instant: five pass, two are dropped.
  EXPECT_EQ(sink.Count(wire::kChat), 5u);
  // No tick is needed; the time passed with the next record is enough to let it through.
  now += 10000;
  Send(0, wire::kChat, Chat(2, 1, 0));
  EXPECT_EQ(sink.Count(wire::kChat), 6u);
  Send(1, wire::kChat, Chat(2, 1, 1));  // each chair has its own allowance
  EXPECT_EQ(sink.Count(wire::kChat), 7u);
}

TEST_F(TableServices, GiftOnlyOnceTheCountdownIsOver) {
  options.gift_interval_ms = 60000;
  options.gift_tickets = 3;
  Make();
  // Little-endian 0x03E9 is 1001.
  const std::vector<uint8_t> mine = {0xE9, 0x03, 0, 0};  // user 1001 in chair 1
  Send(1, wire::kRequestGift, mine);
  EXPECT_EQ(sink.tickets[1], 0);
  // The early request is answered with the time left.
  EXPECT_EQ(Get32(sink.Last(1, wire::kGiftTime)->data, 4), 60u);
  Send(1, wire::kRequestGift, {0xE8, 0x03, 0, 0});  // somebody else's id
  now += 60000;
  // The tick alone announces that the countdown is over: chair 1 sends nothing between the two
  // checks.
  table->Tick(now);
  EXPECT_EQ(Get32(sink.Last(1, wire::kGiftTime)->data, 4), 0u);
  Send(1, wire::kRequestGift, mine);
  EXPECT_EQ(sink.tickets[1], 3);
  EXPECT_EQ(Get32(sink.Last(1, wire::kGiftTime)->data, 0), 1001u);
  // Granting the gift restarts the countdown at the full 60 seconds.
  EXPECT_EQ(Get32(sink.Last(1, wire::kGiftTime)->data, 4), 60u);
  Send(1, wire::kRequestGift, mine);  // the next one waits again
  EXPECT_EQ(sink.tickets[1], 3);
}

TEST_F(TableServices, TrusteeshipIsRecordedOnlyForTheSendersChair) {
  Make();
  // Two little-endian numbers: the chair, then 1 for on or 0 for off.
  Send(2, wire::kTrustee, {2, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_TRUE(table->Trusteed(2));
  Send(2, wire::kTrustee, {3, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_FALSE(table->Trusteed(3));
  Send(2, wire::kTrustee, {2, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(table->Trusteed(2));
  // The one refusal is chair 2's attempt to switch chair 3.
  EXPECT_EQ(table->Refusals(), 1);
}

TEST_F(TableServices, BaseScoreChoiceGoesToTheFirstPlayerAndIsConfirmedToTheTable) {
  options.base_score_choices = {1, 5, 10};
  Make();
  // Chair 2 reports its view first, which makes it the chooser although it is not the lowest
  // chair.
  table->OnFrameMessage(2, wire::kViewReady, std::vector<uint8_t>{0}, now);
  const Packet* offer = sink.Last(2, wire::kScoreChoices, 101);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->data.size(), 24u);
  EXPECT_EQ(Get32(offer->data, 4), 5u);
  table->OnFrameMessage(3, wire::kViewReady, std::vector<uint8_t>{0}, now);
  EXPECT_EQ(sink.Count(wire::kScoreChoices, 101), 1u);  // only the first
  // The chosen score travels in the second 32-bit number.
  const std::vector<uint8_t> pick7 = {0, 0, 0, 0, 7, 0, 0, 0}, pick5 = {0, 0, 0, 0, 5, 0, 0, 0};
  table->OnFrameMessage(3, wire::kScoreChoices, pick5, now);  // not offered to chair 3
  table->OnFrameMessage(2, wire::kScoreChoices, pick7, now);  // not a choice
  EXPECT_EQ(table->BaseScore(), 1);
  table->OnFrameMessage(2, wire::kScoreChoices, pick5, now);
  EXPECT_EQ(table->BaseScore(), 5);
  EXPECT_EQ(sink.Last(-1, wire::kBasePoint)->data, (std::vector<uint8_t>{5, 0, 0, 0}));
  table->OnFrameMessage(2, wire::kScoreChoices, pick5, now);  // only once
  // Chair 3's pick, the 7 and the repeated 5.
  EXPECT_EQ(table->Refusals(), 3);
}

TEST_F(TableServices, AnOpenBaseScoreChoiceReturnsAfterAReconnectAndPassesOnWhenTheChooserStands) {
  options.base_score_choices = {1, 5, 10};
  Make();
  const std::vector<uint8_t> ready = {0};
  table->OnFrameMessage(2, wire::kViewReady, ready, now);
  table->OnFrameMessage(2, wire::kViewReady, ready, now);  // the same player's view again
  // Repeating the offer to the same chooser is what restores an open choice after a reconnect.
  EXPECT_EQ(sink.Count(wire::kScoreChoices, 101), 2u);
  table->OnStand(2, now);
  sink.chairs[2] = {};
  table->OnFrameMessage(3, wire::kViewReady, ready, now);
  ASSERT_EQ(sink.Count(wire::kScoreChoices, 101), 3u);
  EXPECT_NE(sink.Last(3, wire::kScoreChoices, 101), nullptr) << "the next player chooses";
}

TEST_F(TableServices, ViewReadyBetweenRoundsSendsAFreeScene) {
  Make();
  table->OnFrameMessage(0, wire::kViewReady, std::vector<uint8_t>{0}, now);
  ASSERT_GE(sink.packets.size(), 3u);
  EXPECT_EQ(sink.packets[0].main, 101);
  // During a round the first byte is 100 instead, as the reconnect test of the rules shows.
  EXPECT_EQ(sink.packets[0].data, (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(sink.packets[1].sub, wire::kScene);
  EXPECT_EQ(sink.packets[1].data.size(), 8u);
}

TEST_F(TableServices, ReadyStatusesAndTaskProgress) {
  Make();
  // The fourth ready starts the round by itself, without a tick.
  for (int c = 0; c < 4; ++c) table->OnFrameMessage(c, wire::kReady, {}, now);
  ASSERT_TRUE(table->Playing());
  // READY for each, then PLAYING for all and the table playing.
  std::vector<uint8_t> st;
  for (auto& s : sink.statuses) st.push_back(s.second);
  EXPECT_EQ(st, (std::vector<uint8_t>{3, 3, 3, 3, 5, 5, 5, 5}));
  EXPECT_EQ(sink.playing_flags, std::vector<bool>{true});
  table->OnFrameMessage(0, wire::kReady, {}, now);  // a ready during the round is refused
  EXPECT_EQ(table->Refusals(), 1);
  const auto& tasks = sink.Last(0, wire::kTasks)->data;
  EXPECT_EQ(tasks[0], 1);
  EXPECT_EQ(Get32(tasks, 4), 3u);  // three rounds to play
  // Let the server play the round out on time-outs.
  for (int i = 0; i < 5000 && table->Playing(); ++i) table->Tick(now += 5000);
  // The loop above gives up after 5000 ticks, so a round that never ends fails here instead of
  // hanging.
  ASSERT_FALSE(table->Playing());
  EXPECT_EQ(sink.statuses.back().second, 2);
  // One round played takes the remaining count from 3 to 2.
  EXPECT_EQ(Get32(sink.Last(0, wire::kTasks)->data, 4), 2u);
  EXPECT_EQ(sink.Last(0, wire::kClock)->data[0], 3);  // the start clock after the round
}

TEST_F(TableServices, StandingUpMidRoundIsPlayedForAndFreesTheSeatAfter) {
  Make();
  for (int c = 0; c < 4; ++c) table->OnFrameMessage(c, wire::kReady, {}, now);
  table->OnStand(3, now);
  sink.chairs[3] = {};
  for (int i = 0; i < 5000 && table->Playing(); ++i) table->Tick(now += 5000);
  ASSERT_FALSE(table->Playing());
  // No SIT for the chair that left; the others are back to SIT.
  for (auto it = sink.statuses.end() - 3; it != sink.statuses.end(); ++it) EXPECT_NE(it->first, 3);
}

}  // namespace
}  // namespace mjtest
