#pragma once
// The game's records on the wire, little-endian and packed, written and read
// byte by byte at the offsets the client reads (main 100 game messages, main
// 101 frame messages). Each encoder returns the exact record; each decoder
// checks the size first and fails on anything else.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mjserver::game::wire {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kMainGame = 100;
constexpr uint16_t kMainFrame = 101;

// Game sub commands (main 100).
enum GameSub : uint16_t {
  kGameEnd = 2,
  kClock = 6,
  kGiftTime = 10,
  kRequestGift = 11,
  kGameStart = 41,
  kWall = 42,
  kHand = 43,
  kCombo = 45,
  kBanker = 47,
  kReveal = 48,
  kActionType = 49,
  kActionPower = 50,
  kPlaying = 51,  // server: the tile played; client: the discard
  kAction = 52,
  kOpenWall = 54,
  kBackTiles = 55,
  kBasePoint = 56,
  kTasks = 57,
  kTaskTotals = 58,
  kTrustee = 59,
  kDiscards = 65,
  kChat = 200,
};

// Frame sub commands (main 101).
enum FrameSub : uint16_t {
  kViewReady = 1,
  kReady = 2,
  kGameStatus = 100,
  kScene = 101,
  kScoreChoices = 102,  // server: three choices; client: the chosen one
};

// Record sizes.
constexpr size_t kGameEndSize = 168, kClockSize = 3, kGiftTimeSize = 8, kGameStartSize = 2,
                 kWallSize = 2, kHandSize = 18, kComboSize = 196, kBankerSize = 1,
                 kRevealSize = 220, kActionTypeSize = 8, kActionPowerSize = 16,
                 kPlayingSize = 2, kOpenWallSize = 2, kBackTilesSize = 2, kBasePointSize = 4,
                 kTasksSize = 12, kTaskTotalsSize = 8, kDiscardsSize = 436, kChatSize = 76,
                 kMeldSize = 12, kSceneSize = 8, kScoreChoicesSize = 24;
// Client records.
constexpr size_t kPlayMahSize = 1, kActionSize = 8, kTrusteeSize = 8, kRequestGiftSize = 4,
                 kTableScoreSize = 8;
constexpr size_t kChatTextSize = 64;

// Action bits.
enum Action : uint32_t {
  kPass = 0,
  kChiLow = 0x001,
  kChiMid = 0x002,
  kChiHigh = 0x004,
  kChiAny = 0x007,
  kPeng = 0x008,
  kKongDiscard = 0x010,
  kKongConcealed = 0x020,
  kKongAdded = 0x040,
  kReplacement = 0x080,
  kHu = 0x100,
};

enum class ClockType : uint8_t { kDiscard = 0, kClaim = 1, kReplacement = 2, kStart = 3, kEnd = 4 };

struct MeldRec {
  uint32_t type = 0;  // 1..7
  uint8_t count = 0;
  std::array<uint8_t, 4> tiles{255, 255, 255, 255};
};
using ChairMelds = std::array<MeldRec, 4>;

Bytes GameClock(ClockType type, uint8_t seconds, uint8_t chair);
Bytes GiftTime(uint32_t user_id, int32_t seconds);
Bytes GameStart(uint8_t die1, uint8_t die2);
Bytes WallEnds(uint8_t begin, uint8_t end);
// counts by chair; own tiles (at most 14, the rest padded with 255).
Bytes HandMah(const std::array<uint8_t, 4>& counts, std::span<const uint8_t> own);
Bytes ComboMah(const std::array<ChairMelds, 4>& melds, const std::array<uint8_t, 4>& counts);
Bytes Banker(uint8_t chair);
Bytes MingMah(const std::array<std::array<uint8_t, 14>, 4>& hands,
              const std::array<uint8_t, 4>& counts);
Bytes ActionType(uint8_t chair, uint32_t action);
Bytes ActionPower(bool may_discard, uint32_t actions, std::span<const uint8_t> kong_tiles);
Bytes PlayingMah(uint8_t chair, uint8_t tile);
Bytes OpenMah(uint8_t place, uint8_t tile);
Bytes BackMah(uint8_t first, uint8_t second);
Bytes BasePoint(int32_t base);
Bytes JiangQuan(uint8_t task1, uint8_t task2, int32_t value1, int32_t value2);
Bytes NormalJiangQuan(int32_t value_a, int32_t value3);
Bytes PlayedMah2(const std::array<std::array<uint8_t, 54>, 4>& discards,
                 const std::array<std::array<uint8_t, 54>, 4>& marks,
                 const std::array<uint8_t, 4>& counts);

struct GameEnd {
  std::array<int64_t, 4> scores{};
  std::array<uint8_t, 14> hand_tiles{};  // unused places 255
  uint8_t hand_count = 0;
  std::array<MeldRec, 4> melds{};
  uint8_t meld_count = 0;
  std::array<int32_t, 4> column_a{};
  std::array<int32_t, 4> column_b{};
};
Bytes GameEndRecord(const GameEnd& end);

struct Chat {
  uint32_t kind = 0;
  uint32_t index = 0;
  uint32_t sender_chair = 0;
  std::array<uint8_t, kChatTextSize> text{};
};
Bytes ChatRecord(const Chat& chat);

// Frame messages.
Bytes GameStatus(uint8_t status);
Bytes Scene();  // the 8 bytes that go with either status
Bytes ScoreChoices(int32_t a, int32_t b, int32_t c);

// Client records; nullopt on a wrong size.
std::optional<uint8_t> ReadPlayMah(std::span<const uint8_t> p);
struct ActionAnswer {
  uint32_t action;
  uint8_t tile;
};
std::optional<ActionAnswer> ReadAction(std::span<const uint8_t> p);
struct Trustee {
  uint32_t chair;
  uint8_t on;
};
std::optional<Trustee> ReadTrustee(std::span<const uint8_t> p);
std::optional<uint32_t> ReadRequestGift(std::span<const uint8_t> p);
std::optional<int32_t> ReadTableScore(std::span<const uint8_t> p);
std::optional<Chat> ReadChat(std::span<const uint8_t> p);

}  // namespace mjserver::game::wire
