// The replay viewer against the live table: a scripted round (chi, peng, the three kong
// kinds with the replacement choice, hu) and a drawn game reach the table through the room
// with the hand history listening; played back from the history, and from its replay code,
// the same view ends in the same state (hands, melds, discards, wall, scores), step back
// rebuilds every earlier state, the keys and the bar drive it, and nothing is sent.
#include <gtest/gtest.h>

#include <cstring>

#include "Classes/table/GameResultLayer.h"
#include "Classes/table/HandHistory.h"
#include "Classes/table/ReplayButtons.h"
#include "Classes/table/ReplayCode.h"
#include "Classes/table/ReplayControlBar.h"
#include "Classes/table/ReplayScene.h"
#include "engine/input/Keys.h"
#include "engine/nodes/Label.h"
#include "engine/services/Clipboard.h"
#include "rules/FairShuffle.h"
#include "tests/common/TempDir.h"
#include "tests/table/TableViewFixture.h"

namespace tabletest {
namespace {

eng::Node* FindNamed(eng::Node* root, const std::string& name) {
  if (root == nullptr) return nullptr;
  if (root->Name() == name) return root;
  for (eng::Node* c : root->Children())
    if (eng::Node* n = FindNamed(c, name)) return n;
  return nullptr;
}

// The board a table shows, and the scores drawn at the round's end.
struct Board {
  TableData d;
  std::vector<std::string> scores;
};

std::vector<std::string> ScoresShown(CGameView* v) {
  std::vector<std::string> out;
  eng::Node* c = v->TableBackground()->GetChildByTag(kTagRoundScores);
  if (c == nullptr) return out;
  for (eng::Node* n : c->Children())
    if (auto* a = dynamic_cast<eng::CharAtlas*>(n)) out.push_back(a->String());
  return out;
}

Board BoardOf(CGameView* v) {
  return {v->Table().Data(), ScoresShown(v)};
}

#define EXPECT_SAME_ARRAY(a, b, what) \
  EXPECT_EQ(std::memcmp(&(a), &(b), sizeof(a)), 0) << what << ": " #a

void ExpectSameBoard(const Board& live, const Board& replay, const std::string& what) {
  const TableData &l = live.d, &r = replay.d;
  EXPECT_SAME_ARRAY(l.hands, r.hands, what);
  EXPECT_SAME_ARRAY(l.hand_counts, r.hand_counts, what);
  EXPECT_SAME_ARRAY(l.meld_counts, r.meld_counts, what);
  for (int c = 0; c < 4; ++c)
    for (int j = 0; j < l.meld_counts[c] && j < 4; ++j) {
      EXPECT_EQ(l.melds[c][j].type, r.melds[c][j].type) << what << " meld " << c << "/" << j;
      EXPECT_EQ(l.melds[c][j].tile_count, r.melds[c][j].tile_count)
          << what << " meld " << c << "/" << j;
      EXPECT_SAME_ARRAY(l.melds[c][j].tiles, r.melds[c][j].tiles, what);
    }
  EXPECT_SAME_ARRAY(l.discards, r.discards, what);
  EXPECT_SAME_ARRAY(l.marks, r.marks, what);
  EXPECT_SAME_ARRAY(l.discard_counts, r.discard_counts, what);
  EXPECT_SAME_ARRAY(l.wall, r.wall, what);
  EXPECT_EQ(l.wall_begin, r.wall_begin) << what;
  EXPECT_EQ(l.wall_end, r.wall_end) << what;
  EXPECT_SAME_ARRAY(l.back_tiles, r.back_tiles, what);
  EXPECT_EQ(l.banker, r.banker) << what;
  EXPECT_EQ(l.base_score, r.base_score) << what;
  EXPECT_EQ(l.current_tile, r.current_tile) << what;
  EXPECT_EQ(live.scores, replay.scores) << what;
}

// Melds of every chair at once: {chair, type, tiles}.
struct MeldAt {
  int chair;
  std::uint32_t type;
  std::initializer_list<std::uint8_t> tiles;
};
Bytes Melds(std::initializer_list<MeldAt> melds) {
  Bytes b(196, 0);
  for (const MeldAt& m : melds) {
    const std::uint8_t j = b[192 + m.chair]++;
    PutMeld(b, m.chair * 48 + j * 12, m.type, m.tiles);
  }
  return b;
}

// The discard board as a server keeps it, with the newest discard marked.
class DiscardBoard {
 public:
  DiscardBoard() : b_(Discards({0, 0, 0, 0})) {}
  Bytes Play(int chair, std::uint8_t tile) {
    std::fill(b_.begin() + 216, b_.begin() + 432, std::uint8_t{0});
    const std::uint8_t n = b_[432 + chair]++;
    b_[chair * 54 + n] = tile;
    b_[216 + chair * 54 + n] = 1;
    return b_;
  }
  // The newest discard of the chair was claimed.
  Bytes Claimed(int chair) {
    std::fill(b_.begin() + 216, b_.begin() + 432, std::uint8_t{0});
    const std::uint8_t n = --b_[432 + chair];
    b_[chair * 54 + n] = 255;
    return b_;
  }

 private:
  Bytes b_;
};

class Replay : public TableViewAt {
 protected:
  void SetUp() override {
    TableViewAt::SetUp();
    history_ = std::make_unique<HandHistory>(dir_.path());
    room_->SetGameMessageTap(history_.get());
    view_->SetHandHistory(history_.get());
  }
  void TearDown() override {
    if (room_ != nullptr) room_->SetGameMessageTap(nullptr);
    replay_ = nullptr;
    TableViewAt::TearDown();
  }
  void G(std::uint16_t sub, const Bytes& b) { Deliver(100, sub, b); }

  // Chi, peng, a kong on a discard with its replacement choice, a concealed kong, an added
  // kong and the player's win. The player acts where a player would.
  void PlayRoundWithEveryClaim() {
    DiscardBoard board;
    G(41, {3, 4});
    G(47, {0});
    G(56, Int32(10));
    G(42, Wall(53, 134));
    std::vector<std::uint8_t> own = {0x11, 0x12, 0x14, 0x15, 0x23, 0x23, 0x31,
                                     0x31, 0x31, 0x35, 0x36, 0x37, 0x41};
    G(43, Hand({14, 13, 13, 13}, own));
    G(6, Clock(0, 15, 0));
    // Chair 0 plays 0x13; the player takes it with 0x14 0x15.
    G(51, PlayingMah(0, 0x13));
    G(65, board.Play(0, 0x13));
    G(43, Hand({13, 13, 13, 13}, own));
    G(50, ActionPower(false, ACTION_CHI_LOW | ACTION_CHI_HIGH));
    view_->OnAction(ACTION_CHI_LOW, 0x13);
    G(49, ActionType(1, ACTION_CHI_LOW));
    G(45, Melds({{1, MELD_CHI_LOW, {0x13, 0x14, 0x15}}}));
    G(65, board.Claimed(0));
    own = {0x11, 0x12, 0x23, 0x23, 0x31, 0x31, 0x31, 0x35, 0x36, 0x37, 0x41};
    G(43, Hand({13, 11, 13, 13}, own));
    G(50, ActionPower(true, 0));
    // The player plays 0x41; chair 2 pengs it.
    G(51, PlayingMah(1, 0x41));
    G(65, board.Play(1, 0x41));
    own.pop_back();
    G(43, Hand({13, 10, 13, 13}, own));
    G(49, ActionType(2, ACTION_PENG));
    G(45, Melds({{1, MELD_CHI_LOW, {0x13, 0x14, 0x15}}, {2, MELD_PENG, {0x41, 0x41, 0x41}}}));
    G(65, board.Claimed(1));
    G(43, Hand({13, 10, 11, 13}, own));
    // Chair 2 plays 0x31: the player's kong, then the choice of two replacement tiles.
    G(51, PlayingMah(2, 0x31));
    G(65, board.Play(2, 0x31));
    G(50, ActionPower(false, ACTION_KONG_DISCARD, {0x31}));
    view_->OnAction(ACTION_KONG_DISCARD, 0x31);
    G(49, ActionType(1, ACTION_KONG_DISCARD));
    G(45, Melds({{1, MELD_CHI_LOW, {0x13, 0x14, 0x15}},
                 {1, MELD_KONG_DISCARD, {0x31, 0x31, 0x31, 0x31}},
                 {2, MELD_PENG, {0x41, 0x41, 0x41}}}));
    G(65, board.Claimed(2));
    own = {0x11, 0x12, 0x23, 0x23, 0x35, 0x36, 0x37};
    G(43, Hand({13, 7, 11, 13}, own));
    G(55, Bytes{0x33, 0x44});
    G(50, ActionPower(false, ACTION_KONG_REPLACEMENT));
    view_->OnAction(ACTION_KONG_REPLACEMENT, 0x33);
    G(49, ActionType(1, ACTION_KONG_REPLACEMENT));
    G(42, Wall(53, 132));
    own = {0x11, 0x12, 0x23, 0x23, 0x33, 0x35, 0x36, 0x37};
    G(43, Hand({13, 8, 11, 13}, own));
    G(50, ActionPower(true, 0));
    G(51, PlayingMah(1, 0x33));
    G(65, board.Play(1, 0x33));
    own = {0x11, 0x12, 0x23, 0x23, 0x35, 0x36, 0x37};
    G(43, Hand({13, 7, 11, 13}, own));
    // Chair 3 draws and makes a concealed kong; chair 2 adds to its peng.
    G(42, Wall(54, 132));
    G(43, Hand({13, 7, 11, 14}, own));
    G(49, ActionType(3, ACTION_KONG_CONCEALED));
    G(45, Melds({{1, MELD_CHI_LOW, {0x13, 0x14, 0x15}},
                 {1, MELD_KONG_DISCARD, {0x31, 0x31, 0x31, 0x31}},
                 {2, MELD_PENG, {0x41, 0x41, 0x41}},
                 {3, MELD_KONG_CONCEALED, {0, 0, 0, 0}}}));
    G(42, Wall(54, 131));
    G(43, Hand({13, 7, 11, 11}, own));
    G(51, PlayingMah(3, 0x26));
    G(65, board.Play(3, 0x26));
    G(42, Wall(55, 131));
    G(43, Hand({14, 7, 11, 11}, own));
    G(51, PlayingMah(0, 0x19));
    G(65, board.Play(0, 0x19));
    G(42, Wall(56, 131));
    G(43, Hand({13, 7, 12, 11}, own));
    G(49, ActionType(2, ACTION_KONG_ADDED));
    G(45, Melds({{1, MELD_CHI_LOW, {0x13, 0x14, 0x15}},
                 {1, MELD_KONG_DISCARD, {0x31, 0x31, 0x31, 0x31}},
                 {2, MELD_KONG_ADDED, {0x41, 0x41, 0x41, 0x41}},
                 {3, MELD_KONG_CONCEALED, {0, 0, 0, 0}}}));
    G(42, Wall(56, 130));
    G(43, Hand({13, 7, 11, 11}, own));
    G(51, PlayingMah(2, 0x23));
    G(65, board.Play(2, 0x23));
    // The player wins on it; every hand is shown.
    G(50, ActionPower(false, ACTION_HU | ACTION_PENG));
    view_->OnAction(ACTION_HU, 0);
    G(49, ActionType(1, ACTION_HU));
    Bytes shown(220, 0);
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < 14; ++i)
        shown[c * 14 + i] = static_cast<std::uint8_t>(0x11 + (i + c) % 9);
    shown[216] = 13, shown[217] = 8, shown[218] = 11, shown[219] = 11;
    G(48, shown);
    End e;
    e.scores[0] = -10;
    e.scores[1] = 40;
    e.scores[2] = -20;
    e.scores[3] = -10;
    e.hand = {0x11, 0x12, 0x13, 0x23, 0x23, 0x23, 0x35, 0x36};
    e.meld_count = 2;
    G(2, GameEnd(e));
    G(6, Clock(3, 30, 1));
  }

  // A drawn game: nobody wins before the wall is empty.
  void PlayDrawnGame() {
    DiscardBoard board;
    G(41, {6, 6});
    G(47, {1});
    G(56, Int32(10));
    G(42, Wall(53, 134));
    const std::vector<std::uint8_t> own = {0x11, 0x14, 0x17, 0x21, 0x24, 0x27, 0x31,
                                           0x34, 0x37, 0x41, 0x42, 0x43, 0x44, 0x45};
    G(43, Hand({13, 14, 13, 13}, own));
    G(50, ActionPower(true, 0));
    G(51, PlayingMah(1, 0x45));
    G(65, board.Play(1, 0x45));
    G(43, Hand({13, 13, 13, 13}, {own.begin(), own.end() - 1}));
    G(42, Wall(134, 134));
    G(48, Bytes(220, 0x16));
    G(2, GameEnd(End{}));
  }

  // Opens the last round as the result window's button does; the viewer is paused.
  ReplayScene* OpenReplay() {
    EXPECT_TRUE(OpenLastRoundReplay(history_.get()));
    harness_->Step();
    return Viewer();
  }
  ReplayScene* Viewer() {
    eng::Scene* s = harness_->GetDirector().RunningScene();
    ReplayScene* r = nullptr;
    if (s != nullptr && !s->Children().empty())
      r = dynamic_cast<ReplayScene*>(s->Children().front());
    if (r == nullptr) return nullptr;
    replay_ref_ = eng::Ref<eng::Node>(r);
    EXPECT_TRUE(StepUntil([&] { return r->View() != nullptr; }));
    if (r->Playing()) r->TogglePlay();
    return r;
  }
  // Steps to the end, keeping the board after every step.
  std::vector<Board> PlayToTheEnd(ReplayScene* r) {
    std::vector<Board> boards{BoardOf(r->View())};
    while (r->Position() < r->StepCount()) {
      r->StepForward();
      boards.push_back(BoardOf(r->View()));
    }
    return boards;
  }

  mjtest::TempDir dir_{"mj-replay"};
  std::unique_ptr<HandHistory> history_;
  ReplayScene* replay_ = nullptr;
  eng::Ref<eng::Node> replay_ref_;
};

TEST_P(Replay, ARoundWithEveryClaimEndsTheSameAndStepsBackToEveryEarlierState) {
  PlayRoundWithEveryClaim();
  const Board live = BoardOf(view_);
  ASSERT_EQ(live.scores.size(), 4u);
  ASSERT_EQ(live.d.meld_counts[1], 2);
  ASSERT_NE(history_->LastRound(), nullptr);
  // What the player sent is in the history too (chi, kong, replacement, hu).
  int sent = 0;
  for (const HistoryEvent& e : history_->LastRound()->events) sent += e.sent && e.sub == 52;
  EXPECT_EQ(sent, 4);
  Sent();

  ReplayScene* r = OpenReplay();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->View()->GetMeChairID(), kMyChair);
  EXPECT_EQ(r->View()->GetDirectionFromChair(kMyChair), 2);
  const std::vector<Board> boards = PlayToTheEnd(r);
  ExpectSameBoard(live, boards.back(), "at the end");
  harness_->Advance(1.0);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("replay-end")));

  // Back is a rebuild: every earlier state comes back exactly.
  for (std::size_t k = boards.size() - 1; k-- > 0;) {
    r->StepBack();
    ASSERT_EQ(r->Position(), k);
    ExpectSameBoard(boards[k], BoardOf(r->View()), "back to step " + std::to_string(k));
  }
  // Half way, for the picture.
  for (std::size_t k = 0; k < boards.size() * 2 / 3; ++k) r->StepForward();
  harness_->Advance(1.2);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("replay")));
  // The viewer sent nothing.
  EXPECT_TRUE(Sent().empty());
}

TEST_P(Replay, ADrawnGameEndsTheSameFromTheHistoryAndFromItsCode) {
  PlayDrawnGame();
  const Board live = BoardOf(view_);
  ReplayScene* r = OpenReplay();
  ASSERT_NE(r, nullptr);
  ExpectSameBoard(live, PlayToTheEnd(r).back(), "from the history");
  harness_->GetDirector().PopScene();
  harness_->Step();

  // The code the result window copies shows the same round.
  const std::string code = CopyLastRoundCode(history_.get());
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(eng::LastCopied(), code);
  EXPECT_LE(code.size(), kMaxCodeChars);
  ReplayRound round;
  ASSERT_EQ(DecodeReplayCode(code, &round), ReplayCodeError::kNone);
  harness_->GetDirector().PushScene(ReplayScene::scene(round));
  harness_->Step();
  r = Viewer();
  ASSERT_NE(r, nullptr);
  ExpectSameBoard(live, PlayToTheEnd(r).back(), "from the code");
}

TEST_P(Replay, KeysAndTheBarDriveTheViewerAndEscapeLeavesIt) {
  PlayDrawnGame();
  ReplayScene* r = OpenReplay();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Position(), 0u);
  EXPECT_TRUE(harness_->PressKey(eng::kKeyRight));
  EXPECT_EQ(r->Position(), 1u);
  EXPECT_TRUE(harness_->PressKey(eng::kKeyRight));
  EXPECT_TRUE(harness_->PressKey(eng::kKeyLeft));
  EXPECT_EQ(r->Position(), 1u);
  EXPECT_TRUE(harness_->PressKey(eng::kKeyUp));
  EXPECT_TRUE(harness_->PressKey(eng::kKeyUp));
  EXPECT_TRUE(harness_->PressKey(eng::kKeyUp));
  EXPECT_EQ(r->Speed(), 4);
  EXPECT_TRUE(harness_->PressKey(eng::kKeyDown));
  EXPECT_EQ(r->Speed(), 2);
  EXPECT_EQ(r->Bar()->ButtonText(ReplayControlBar::kSpeed), "x2");
  // Playing at x2: a step every half second.
  EXPECT_TRUE(harness_->PressKey(eng::kKeySpace));
  EXPECT_TRUE(r->Playing());
  EXPECT_EQ(r->Bar()->ButtonText(ReplayControlBar::kPlay), "暂停");
  harness_->Advance(1.05);
  EXPECT_EQ(r->Position(), 3u);
  // The bar's buttons, tapped; a touch on the table does nothing.
  harness_->Tap(r->Bar()->ButtonRect(ReplayControlBar::kPlay).origin + eng::Vec2{10, 10});
  EXPECT_FALSE(r->Playing());
  const std::size_t at = r->Position();
  harness_->Tap(r->Bar()->ButtonRect(ReplayControlBar::kBack).origin + eng::Vec2{10, 10});
  EXPECT_EQ(r->Position(), at - 1);
  harness_->Tap(r->Bar()->ButtonRect(ReplayControlBar::kForward).origin + eng::Vec2{10, 10});
  EXPECT_EQ(r->Position(), at);
  harness_->TapDesign({480, 60});
  EXPECT_EQ(r->Position(), at);
  EXPECT_EQ(r->Bar()->StatusText(), std::to_string(at) + "/" + std::to_string(r->StepCount()));
  // Escape leaves to the table; the keys are nobody's then.
  EXPECT_TRUE(harness_->PressBack());
  harness_->Step();
  EXPECT_EQ(harness_->GetDirector().RunningScene(), room_->Parent());
  harness_->PressKey(eng::kKeyRight);  // the live table's now: it raises a tile, sends nothing
  EXPECT_TRUE(Sent().empty());
}

TEST_P(Replay, TheResultWindowOffersTheReplayAndItsCode) {
  PlayDrawnGame();
  harness_->Advance(3.5);
  auto* result = dynamic_cast<GameResultLayer*>(view_->GetChildByTag(kTagResult));
  ASSERT_NE(result, nullptr);
  ASSERT_TRUE(result->IsVisible());
  eng::Node* replay = FindNamed(result, "replay");
  eng::Node* code = FindNamed(result, "replay-code");
  ASSERT_NE(replay, nullptr);
  ASSERT_NE(code, nullptr);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("replay-result-buttons")));
  harness_->TapNode(code);
  harness_->Step();
  ASSERT_FALSE(harness_->MessageBoxes().empty());
  EXPECT_NE(harness_->MessageBoxes().back().text.find("MJ1"), std::string::npos);
  EXPECT_EQ(eng::LastCopied().rfind("MJ1", 0), 0u);
  harness_->PressBack();  // the message box
  harness_->Step();
  harness_->TapNode(replay);
  harness_->Step();
  EXPECT_NE(Viewer(), nullptr);
}

// A round dealt from a fair wall: deal, then each chair draws from the front and plays its
// oldest tile. With its seeds every hand shows face up as the wall tells it; with a seed
// changed the seeds do not fit and only the player's own hand is known.
ReplayRound FairRound(const mjrules::FairBytes& seed, const mjrules::FairValues& values,
                      std::array<std::vector<std::uint8_t>, 4>* hands) {
  ReplayRound r;
  r.own_chair = kMyChair;
  auto add = [&r](std::uint16_t sub, Bytes b) {
    r.messages.push_back({0, 100, sub, std::move(b)});
  };
  mjrules::FairDeal deal = mjrules::DealFairWall(mjrules::BuildFairWall(seed, values), 0);
  auto& h = deal.hands;
  auto counts = [&h] {
    return std::array<std::uint8_t, 4>{
        static_cast<std::uint8_t>(h[0].size()), static_cast<std::uint8_t>(h[1].size()),
        static_cast<std::uint8_t>(h[2].size()), static_cast<std::uint8_t>(h[3].size())};
  };
  DiscardBoard board;
  add(41, {2, 5});
  add(47, {0});
  add(42, Wall(deal.rest.Begin(), deal.rest.End()));
  add(43, Hand(counts(), h[kMyChair]));
  for (int turn = 0; turn < 9; ++turn) {
    const int c = turn % 4;
    if (turn > 0) {
      h[c].push_back(deal.rest.DrawFront());
      add(42, Wall(deal.rest.Begin(), deal.rest.End()));
      add(43, Hand(counts(), h[kMyChair]));
    }
    const std::uint8_t t = h[c].front();
    h[c].erase(h[c].begin());
    add(51, PlayingMah(static_cast<std::uint8_t>(c), t));
    add(65, board.Play(c, t));
    add(43, Hand(counts(), h[kMyChair]));
  }
  mjext::ShuffleReveal rv;
  std::copy(seed.begin(), seed.end(), rv.server_seed.begin());
  for (int c = 0; c < 4; ++c) std::copy(values[c].begin(), values[c].end(), rv.values[c].begin());
  r.reveal = rv;
  for (auto& t : h) std::sort(t.begin(), t.end());
  *hands = h;
  return r;
}

TEST_P(Replay, WithItsSeedsEveryHandShowsFaceUpAsTheWallTellsIt) {
  mjrules::FairBytes seed{};
  mjrules::FairValues values{};
  for (int i = 0; i < 32; ++i) seed[i] = static_cast<std::uint8_t>(i * 7 + 1);
  for (int c = 0; c < 4; ++c) values[c].fill(static_cast<std::uint8_t>(0x30 + c));
  std::array<std::vector<std::uint8_t>, 4> hands;
  const ReplayRound round = FairRound(seed, values, &hands);
  harness_->GetDirector().PushScene(ReplayScene::scene(round));
  harness_->Step();
  ReplayScene* r = Viewer();
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->FaceUp());
  EXPECT_NE(r->Bar()->StatusText().find("明牌"), std::string::npos);
  PlayToTheEnd(r);
  const TableData& d = r->View()->Table().Data();
  for (int c = 0; c < 4; ++c) {
    if (c == kMyChair) continue;
    ASSERT_EQ(d.hand_counts[c], hands[c].size()) << c;
    EXPECT_EQ(std::vector<std::uint8_t>(d.hands[c], d.hands[c] + d.hand_counts[c]), hands[c]) << c;
  }
  EXPECT_NE(r->View()->TableBackground()->GetChildByTag(kTagRevealed), nullptr);
  harness_->Advance(0.5);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("replay-face-up")));
  // Back again: still face up, as it stood then.
  r->StepBack();
  EXPECT_NE(d.hands[0][0], kTileNone);
  harness_->GetDirector().PopScene();
  harness_->Step();

  // One byte of the seed changed: the seeds do not fit; the others stay face down.
  ReplayRound tampered = round;
  tampered.reveal->server_seed[5] ^= 1;
  harness_->GetDirector().PushScene(ReplayScene::scene(tampered));
  harness_->Step();
  r = Viewer();
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->FaceUp());
  EXPECT_NE(r->Bar()->StatusText().find("种子不符"), std::string::npos) << r->Bar()->StatusText();
  PlayToTheEnd(r);
  EXPECT_EQ(r->View()->Table().Data().hands[0][0], kTileNone);
  EXPECT_EQ(r->View()->TableBackground()->GetChildByTag(kTagRevealed), nullptr);
}

TABLE_AT_BOTH_SIZES(Replay);

}  // namespace
}  // namespace tabletest
