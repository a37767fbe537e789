#pragma once
// CGameView: the mahjong table. One full-screen layer (scaled to the window) that is also
// the room's CGameFrame: it receives the game, scene and frame messages and the table's
// user events, hands the game records to its TableState (which keeps the game and decides
// what to send), draws that state under one table background, runs the one countdown
// clock's tick, takes the touches and plays the sounds.
//
// Sources: CGameView.cpp (creation and loading; dispatch; clock; faces, tip and menus),
// CGameViewTiles.cpp (tiles on the table), CGameViewPlay.cpp (player actions; round start
// and end; trusteeship), CGameViewExtras.cpp (settings and base score; tasks and gifts;
// chat), CGameViewAway.cpp (the reconnect banner, drop marks, what was played while away,
// the tile set and the announcer).
//
// A record that fails TableState's size or range checks is logged and ignored as a whole.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Classes/room/GameFrame.h"
#include "Classes/table/Announcer.h"
#include "Classes/table/AwayLog.h"
#include "Classes/table/TableHints.h"
#include "Classes/table/TableRecords.h"
#include "Classes/table/TableState.h"
#include "Classes/table/TableWindows.h"
#include "Classes/table/TileModel.h"
#include "engine/base/Types.h"
#include "engine/core/Layer.h"
#include "engine/input/Focus.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

namespace eng {
class Menu;
class MenuItem;
class Sprite;
class Touch;
}  // namespace eng
class DropMarks;
class ReconnectBanner;

enum class KeyAction;  // Classes/ui/KeyBindings.h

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
  kTagHints = 32,
};
// Tags on the view itself.
inline constexpr int kTagLoading = 10;
inline constexpr int kTagResult = 28;

class CGameView : public eng::Layer,
                  public CGameFrame,
                  public ITableSettings,
                  public ITableRound,
                  public ITableChat,
                  public eng::KeyListener {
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
  // The table's keys (CGameViewKeys.cpp).
  bool OnKeyPressed(const eng::KeyPress& key) override;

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
  void menubtGameStart() override;
  const HandHistory* History() const override { return history_; }
  // The hand history this table records into (its room's tap), for the result window.
  void SetHandHistory(const HandHistory* history) { history_ = history; }
  void ResetTable();
  void EnableBackMusic(bool on) override;
  void SetBaseScore(std::int32_t score) override;
  void SendGameMsgByQuick(int row) override;
  void SendGameMsgByExpression(int number) override;
  void SendGameMsgBySelf(const char* text) override;
  void DrawUserMsg(const CMD_C_SendMsg& msg);
  void ShowBtMenu(bool open);
  void menubtChart();
  void menubtSetting();
  void menubtChangeTable();
  void menubtQuitGame();
  void menuRequestGift();
  void menubtShowJiangQuan();

  // ---- away, reconnect, reading aloud (CGameViewAway.cpp) ------------------------------
  void AwaySwitchChanged(const char* key, bool on);
  // Speaks the own hand, tile by tile (the R key).
  void ReadHandAloud();
  // A plain key while the table is on screen; false when it means nothing here.
  // The list of what was played for the player, if anything was; the log is then cleared.
  void ShowAwayList();
  ReconnectBanner* Banner() const { return banner_; }
  DropMarks* Marks() const { return drop_marks_; }
  const AwayLog& Away() const { return away_log_; }
  const Announcer& Voice() const { return announcer_; }

  // ---- state, read-only (tests and popups) --------------------------------------------
  // What only the view keeps; the game itself is Table().Data().
  struct State {
    float offset_x = 0, offset_y = 0;
    int raised = -1, dragged = -1;  // own hand places raised / being dragged
    bool chi_panel_open = false;
    eng::Rect chi_rects[3];
    eng::Rect back_rects[2];
    bool task_shown = false;
    bool music_on = true, effects_on = true, dialect_on = true;
    bool base_label_shown = false;
    eng::Rect face_rects[4];
  };
  const State& GetState() const { return s_; }
  const TableState& Table() const { return table_; }
  // The chat history keeps the newest lines, at most this many.
  static constexpr std::size_t kMaxChatHistory = 500;
  const std::vector<std::string>& ChatHistory() const override { return chat_history_; }
  eng::Sprite* TableBackground() const { return bg_; }
  // The own hand's tile bodies, in hand order.
  const std::vector<eng::Sprite*>& OwnHandPictures() const { return own_pictures_; }
  bool LoadingFinished() const { return loaded_; }
  // The replay viewer drives this view: no clock runs out, the back key goes to `on_back`
  // instead of the quit question and the keys to `on_key` (the view has the keyboard, as
  // the back key's owner).
  void SetReplayMode(std::function<void()> on_back,
                     std::function<bool(const eng::KeyPress&)> on_key = nullptr) {
    replay_ = true;
    replay_back_ = std::move(on_back);
    replay_keys_ = std::move(on_key);
  }
  bool InReplay() const { return replay_; }
  // Settings window switches reach the view through these.
  void SetMusicOn(bool on) override { s_.music_on = on; }
  void SetEffectsOn(bool on) override { s_.effects_on = on; }
  void SetDialectOn(bool on) override { s_.dialect_on = on; }

  // Hints (CGameViewHints.cpp): on by the settings switch, and always in the teaching
  // room, which the server list marks (never guessed from the room's name).
  bool HintsOn() const { return hints_on_ || table_.TeachingRoom(); }
  void SetHintsOn(bool on) {
    hints_on_ = on;
    UpdateHints();
  }
  void OnSwitchChanged(const char* key, bool on) override;
  // Redraws the hint from the table's state (nothing while hints are off).
  void UpdateHints();
  eng::Node* HintLayer() const;
  const TableHint& Hint() const { return hint_; }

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
  bool LoadTable();
  bool LoadMenus();
  bool LoadClaimButtons();
  bool LoadTipsAndBars();
  bool LoadTasks();
  bool LoadBubbles();
  bool LoadVoices();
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
  // The fair shuffle (CGameViewFair.cpp).
  bool OnSubShuffleCommit(const void* data, std::uint16_t size);
  bool OnSubShuffleReveal(const void* data, std::uint16_t size);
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
  // Hides the claim menu and the chi-cancel button, closes the chi panel and forgets its
  // choices.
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
  void OpenScoreChoice(const CMD_GF_ScoreChoice& choice);
  void HideTaskTime();
  // chat
  void SendChat(CMD_C_SendMsg& msg);

  // keys
  void AddKeyHint(eng::Node* on, KeyAction action);
  void AddClaimKeyHints();
  // The key of chi variant / replacement tile `choice` (0-2) on its bar, at `at`.
  void AddChoiceKeyHint(eng::Node* bar, int choice, eng::Vec2 at);
  // Lowers the raised tile and raises the one at `place` (none when out of range).
  void RaiseTile(int place);

  float Px() const;  // the horizontal proportion (1 until the login scene sets it)
  std::int16_t MeChair() const;
  const TableData& D() const { return table_.Data(); }

  // The hint switch and the teaching room's mark.
  void LoadHintSettings();
  // Sends what the table state has queued.
  void Flush();
  // Hides the claim menu, the chi-cancel button and the chi panel (its choices stay).
  void HideClaimNodes();
  // Draws what a time-out did.
  void ShowExpiry(const TableState::Expiry& e);
  // away, reconnect, reading aloud
  void LoadAway();
  bool OnSubSeatLink(const void* data, std::uint16_t size);
  bool OnSubAwaySummary(const void* data, std::uint16_t size);
  bool AnnouncerOn() const;
  // The claim's voice, after the claimer's seat word.
  void AnnounceClaim(std::uint16_t chair, const char* number);
  // The own hand had `before` tiles: a draw is spoken.
  void AnnounceDraw(int before);
  void RedrawFaces();

  State s_;
  TableState table_;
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
  bool replay_ = false;
  std::function<void()> replay_back_;
  const HandHistory* history_ = nullptr;
  std::function<bool(const eng::KeyPress&)> replay_keys_;
  bool hints_on_ = false;
  TableHint hint_;
  ReconnectBanner* banner_ = nullptr;
  DropMarks* drop_marks_ = nullptr;
  AwayLog away_log_;
  bool auto_play_ = false;  // what goes out now was chosen by trusteeship or a time-out
  Announcer announcer_;
};
