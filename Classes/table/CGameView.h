#pragma once
// CGameView: the mahjong table. One full-screen layer (scaled to the window) that is also
// the room's CGameFrame: it receives the game, scene and frame messages and the table's
// user events, keeps the whole table state, draws it under one table background, runs the
// one countdown clock and sends the player's discards and choices.
//
// Sections of CGameView.cpp: creation and loading; dispatch; clock; faces, tip and menus;
// tiles on the table; player actions; round start and end; trusteeship; settings and base
// score; tasks and gifts; chat.
//
// Every count, index, wall place, chair and tile of a game message is range-checked at the
// handler's entry; a record that fails is logged and ignored as a whole.
#include <cstdint>
#include <string>
#include <vector>

#include "Classes/room/GameFrame.h"
#include "Classes/table/Gamelogic.h"
#include "Classes/table/TileModel.h"
#include "engine/base/Types.h"
#include "engine/core/Layer.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

namespace eng {
class Menu;
class MenuItem;
class Sprite;
class Touch;
}  // namespace eng

// Tags of the nodes under the table background.
enum TableTag : int {
  kTagFaces = 11,
  kTagWall = 12,
  kTagOwnHand = 13,
  kTagOtherHands = 14,
  kTagTwoBack = 15,
  kTagMelds = 16,
  kTagPlaying = 17,
  kTagDiscards = 18,
  kTagRevealed = 19,
  kTagChiPanel = 20,
  kTagClockBg = 21,
  kTagClockFrame = 22,
  kTagClockPointer = 23,
  kTagClockNumber = 24,
  kTagActionAni = 26,
  kTagRoundScores = 27,
  kTagDice = 29,
  kTagKongBar = 30,
  kTagTaskPicture = 31,
};
// Tags on the view itself.
inline constexpr int kTagLoading = 10;
inline constexpr int kTagResult = 28;

// The chat message (76 bytes on the wire).
struct CMD_C_SendMsg {
  std::uint32_t msg_kind = 0;   // 1 quick phrase, 2 expression, 3 free text
  std::uint32_t msg_index = 0;  // phrase row 0..17 or expression 0..39
  std::uint32_t sender_chair = 0;
  char msg_text[64] = {};  // UTF-8, NUL-terminated within the field
};
inline constexpr std::uint16_t kSendMsgSize = 76;
inline constexpr int kQuickPhraseCount = 18;
inline constexpr int kExpressionCount = 40;
// The quick phrases, GB2312 (converted on use).
const char* QuickPhraseGb(int row);

// The round-end record handed to the result window.
struct tagEndInfo {
  char names[4][32] = {};
  std::uint8_t extra_bytes[3] = {};
  std::int32_t extra_values[3] = {};
  std::uint8_t hand_tiles[14] = {};
  std::uint8_t hand_count = 0;
  tagComboMahjong melds[4] = {};
  std::uint8_t meld_count = 0;
  std::int32_t column_a[4] = {};
  std::int32_t column_b[4] = {};
  std::int64_t scores[4] = {};
  void reset();
};

class CGameView : public eng::Layer, public CGameFrame {
 public:
  ENG_CREATABLE;
  // Null when initialisation fails.
  static CGameView* create();

  // Game statuses kept by the room.
  static constexpr std::uint8_t kStatusFree = 0;
  static constexpr std::uint8_t kStatusPlaying = 100;

  // ---- CGameFrame -----------------------------------------------------------------
  bool OnGameMessage(std::uint16_t sub, const void* data, std::uint16_t size) override;
  bool OnFrameMessage(std::uint16_t sub, const void* data, std::uint16_t size) override;
  bool OnGameSceneMessage(std::uint8_t status, bool lookon, const void* data,
                          std::uint16_t size) override;
  void OnEventUserEnter(tagUserData* user, std::uint16_t chair, bool lookon) override;
  void OnEventUserLeave(tagUserData* user, std::uint16_t chair, bool lookon) override;
  void OnEventUserScore(tagUserData* user, std::uint16_t chair, bool lookon) override;
  void OnEventUserStatus(tagUserData* user, std::uint16_t chair, bool lookon) override;

  // ---- engine ------------------------------------------------------------------------
  void OnEnter() override;
  void OnExit() override;
  void OnBackKey() override;
  bool OnTouchBegan(eng::Touch* t) override;
  void OnTouchMoved(eng::Touch* t) override;
  void OnTouchEnded(eng::Touch* t) override;

  // ---- operations other parts of the table use ------------------------------------
  // -1 while the own chair is unknown; chairs above 3 also give -1.
  int GetDirectionFromChair(std::uint16_t chair) const;
  bool SetGameTimer(std::uint16_t chair, int type, int seconds);
  bool KillGameTimer(int type);
  void OnAction(std::uint32_t action, std::uint8_t tile);
  void OnTuoGuanAction(std::uint32_t action, std::uint8_t tile);
  void OnTuoGuanMahClick(std::uint8_t tile);
  void AutoTrusteeship();
  void menubtTrusteeship();
  void menubtActionCancelTuoGuan();
  void menubtGameStart();
  void ResetTable();
  void EnableBackMusic(bool on);
  void SetBaseScore(std::int32_t score);
  void SendGameMsgByQuick(int row);
  void SendGameMsgByExpression(int number);
  void SendGameMsgBySelf(const char* text);
  void DrawUserMsg(const CMD_C_SendMsg& msg);
  void ShowBtMenu(bool open);
  void menubtChart();
  void menubtSetting();
  void menubtChangeTable();
  void menubtQuitGame();
  void menuRequestGift();
  void menubtShowJiangQuan();

  // ---- state, read-only (tests and popups) --------------------------------------------
  struct State {
    float offset_x = 0, offset_y = 0;
    int timer_type = 0, timer_seconds = 0;
    std::int16_t timer_chair = -1;
    bool trusteed = false;
    std::uint8_t discard_timeouts = 0;
    std::uint8_t wall[kWallTiles] = {};
    std::uint8_t wall_begin = 0, wall_end = 134;
    std::uint8_t hands[4][kMaxHandTiles];
    std::uint8_t hand_counts[4] = {};
    int raised = -1, dragged = -1;
    std::uint8_t back_tiles[2] = {};
    std::int16_t banker = -1;
    std::int32_t base_score = 1;
    bool may_discard = false;
    std::uint32_t actions = 0;
    std::uint32_t kong_action = 0;
    std::uint8_t kong_tile = kTileNone;
    std::uint8_t current_tile = kTileNone;
    bool chi_panel_open = false;
    int chi_count = 0;
    std::uint32_t chi_bits[3] = {};
    eng::Rect chi_rects[3];
    eng::Rect back_rects[2];
    tagComboMahjong melds[4][4] = {};
    std::uint8_t meld_counts[4] = {};
    std::uint8_t discards[4][kDiscardPlaces];
    std::uint8_t marks[4][kDiscardPlaces] = {};
    std::uint8_t discard_counts[4] = {};
    std::uint8_t dice[2] = {};
    std::int32_t gift_seconds = 0;
    bool task_shown = false;
    bool music_on = true, effects_on = true, dialect_on = true;
    bool base_label_shown = false;
    eng::Rect face_rects[4];
  };
  const State& GetState() const { return s_; }
  const std::vector<std::string>& ChatHistory() const { return chat_history_; }
  eng::Sprite* TableBackground() const { return bg_; }
  // The own hand's tile bodies, in hand order.
  const std::vector<eng::Sprite*>& OwnHandPictures() const { return own_pictures_; }
  bool LoadingFinished() const { return loaded_; }
  // Settings window switches reach the view through these.
  void SetMusicOn(bool on) { s_.music_on = on; }
  void SetEffectsOn(bool on) { s_.effects_on = on; }
  void SetDialectOn(bool on) { s_.dialect_on = on; }

  // Named buttons (tests tap them).
  eng::MenuItem* StartButton() const { return bt_start_; }
  eng::MenuItem* MenuButton() const { return bt_menu_; }
  eng::MenuItem* ClaimButton(int i) const { return claim_[i]; }  // chi peng gang hu pass
  eng::MenuItem* ChiCancelButton() const { return bt_chi_cancel_; }
  eng::MenuItem* DropButton(int i) const { return drop_[i]; }  // quit chat trustee change set
  eng::MenuItem* CancelTrusteeButton() const { return bt_cancel_tuoguan_; }
  eng::MenuItem* GiftButton() const { return bt_gift_; }
  eng::MenuItem* GiftReadyButton() const { return bt_gift_ready_; }
  eng::MenuItem* TaskButton() const { return bt_task_; }
  eng::Menu* ClaimMenu() const { return claim_menu_; }
  eng::Node* TrusteeBar() const { return tuoguan_bar_; }
  eng::Node* ChatBubble(int view) const { return bubbles_[view]; }
  eng::Node* BaseLabel() const { return base_label_; }
  eng::Node* TaskPanel() const { return task_panel_; }
  eng::Node* GiftCountdown() const { return gift_countdown_; }
  eng::Node* UserTip() const { return user_tip_; }
  eng::Node* QuitQuestion() const { return quit_box_.get(); }

 protected:
  CGameView();
  ~CGameView() override;
  bool init();

 private:
  // loading
  void Loading(float dt);
  bool LoadStep(int step);
  void LoadingOver();
  // dispatch
  bool OnSubGameEnd(const void* data, std::uint16_t size);
  bool OnSubGameClock(const void* data, std::uint16_t size);
  bool OnSubGiftTime(const void* data, std::uint16_t size);
  bool OnSubGameStart(const void* data, std::uint16_t size);
  bool OnSubWallMah(const void* data, std::uint16_t size);
  bool OnSubHandMah(const void* data, std::uint16_t size);
  bool OnSubComboMah(const void* data, std::uint16_t size);
  bool OnSubBanker(const void* data, std::uint16_t size);
  bool OnSubMingMah(const void* data, std::uint16_t size);
  bool OnSubActionType(const void* data, std::uint16_t size);
  bool OnSubActionPower(const void* data, std::uint16_t size);
  bool OnSubPlayingMah(const void* data, std::uint16_t size);
  bool OnSubOpenMah(const void* data, std::uint16_t size);
  bool OnSubBackMah(const void* data, std::uint16_t size);
  bool OnSubPlayedMah2(const void* data, std::uint16_t size);
  bool OnSubBasePoint(const void* data, std::uint16_t size);
  bool OnSubJiangQuan(const void* data, std::uint16_t size);
  bool OnSubNormalJiangQuan(const void* data, std::uint16_t size);
  bool OnGameMsg(const void* data, std::uint16_t size);
  // clock
  void TimerTick(int type);
  void TimeOut(int type);
  void UpdateTime();
  void DrawGameTime(std::uint16_t chair, int seconds);
  // faces
  void StoreUser(tagUserData* user, std::uint16_t chair, bool lookon);
  int UsersAtTable() const;
  void DrawUserFace();
  void DrawUserTip(int view);
  void ShowMessageBox(const std::string& title, const std::string& text);
  // tiles
  eng::Node* NewContainer(int tag, int z);
  void UpdateWall();
  void DrawWallMah();
  void SetMahs(eng::Node* c, int seat, const std::uint8_t* places);
  void DrawHandMah();
  void SetHandMahs(eng::Node* c, const std::uint8_t* tiles, int n);
  void DrawOtherUserHandMah();
  void SetOtherHandMahs(eng::Node* c, int chair);
  void DrawTwoBackMahs();
  void DrawComboMahs();
  void SetComboMahs(eng::Node* c, int chair);
  void DrawPlayingMahs(std::uint16_t chair, std::uint8_t tile);
  void DrawPlayedMahs();
  void SetPlayedMahs(eng::Node* c, int chair);
  void DrawMingMahs();
  void SetMingMahs(eng::Node* c, int chair);
  void DrawKongBu(const std::uint8_t* tiles);
  void DrawOperatePanl(const tagComboMahjong* candidates, int n);
  void DrawActionAni(std::uint16_t chair, std::uint32_t action);
  void RemoveDice();
  // actions
  void HideClaimButtons();
  // Hides the claim menu and the chi-cancel button and closes the chi panel.
  void HideClaimMenu();
  // Removes the two replacement tiles and their choice bar.
  void EndReplacementOffer();
  void OnChiButton();
  void OnChiCancel();
  bool HandTouchAllowed() const;
  float RestY() const;
  int TileUnder(eng::Vec2 p) const;
  void PlayVoice(std::uint16_t chair, const char* number);
  // round
  void DrawSezi();
  void DrawUserWinScore(const std::int64_t* scores);
  void ShowGameResult();
  // settings and tasks
  void DrawBasePoint();
  void OpenScoreChoice(const void* data);
  void HideTaskTime();
  // chat
  void SendChat(CMD_C_SendMsg& msg);
  void SendTrustee(bool on);

  float Px() const;  // the horizontal proportion (1 until the login scene sets it)
  std::int16_t MeChair() const;

  State s_;
  Gamelogic logic_;
  bool loaded_ = false;
  eng::Sprite* bg_ = nullptr;
  std::vector<eng::Sprite*> own_pictures_;
  std::vector<std::string> chat_history_;
  int sezi_c1_ = 0, sezi_c2_ = 0;

  eng::Sprite* clock_bg_ = nullptr;
  eng::Sprite* drop_back_ = nullptr;
  eng::MenuItem* bt_menu_ = nullptr;
  eng::MenuItem* drop_[5] = {};
  eng::MenuItem* bt_start_ = nullptr;
  eng::MenuItem* bt_chi_cancel_ = nullptr;
  eng::MenuItem* claim_[5] = {};
  eng::Menu* claim_menu_ = nullptr;
  eng::Menu* main_menu_ = nullptr;
  eng::Sprite* user_tip_ = nullptr;
  eng::Node* base_label_ = nullptr;
  eng::Sprite* action_back_ = nullptr;
  eng::Sprite* tuoguan_bar_ = nullptr;
  eng::MenuItem* bt_cancel_tuoguan_ = nullptr;
  eng::MenuItem* bt_gift_ = nullptr;
  eng::MenuItem* bt_gift_ready_ = nullptr;
  eng::Node* gift_countdown_ = nullptr;
  eng::Sprite* task_panel_ = nullptr;
  eng::MenuItem* bt_task_ = nullptr;
  eng::Node* panel_a_ = nullptr;
  eng::Node* panel_num_[3] = {};
  eng::Sprite* bubbles_[4] = {};
  bool dice_texture_ok_ = false;
  eng::Ref<eng::Node> quit_box_;  // the quit question while it is shown
};
