/*
 * Puts music, base score, tasks, gifts and chat on the table and sends the player's own choices in
 * these matters. Incoming records are read or applied to table_ first, and the widgets are then
 * updated from the result. Gift requests and chat go through table_ and leave with Flush, while a
 * chosen base score is written and sent directly. Sent and received chat meet in DrawUserMsg,
 * which fills the speaker's bubble and the history. The task panel has one toggle for opening and
 * closing, so callers check s_.task_shown before using it.
 */
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/Encoding.h"
#include "Classes/table/CGameView.h"
#include "Classes/table/GameViewParts.h"
#include "Classes/table/SettingLayer.h"
#include "engine/actions/Action.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Audio.h"

using namespace gameview;

// ==== settings and base score ============================================================

void CGameView::EnableBackMusic(bool on) {
  if (on)
    eng::Audio::Shared().PlayMusic("background.mp3", true);
  else
    eng::Audio::Shared().StopMusic();
}

bool CGameView::OnSubBasePoint(const void* data, std::uint16_t size) {
  APPLY_RECORD(table_.OnBasePoint(data, size));
  DrawBasePoint();
  return true;
}

// The cast covers both a missing label and a node of another type. The text comes from table_'s
// data, so a new score has to be applied there before this is called.
void CGameView::DrawBasePoint() {
  auto* label = dynamic_cast<eng::Label*>(base_label_);
  if (label == nullptr) return;
  char text[48];
  std::snprintf(text, sizeof text, "底注: %" PRId32, D().base_score);
  label->SetString(text);
  label->SetVisible(s_.base_label_shown);
  const float task_h = bt_task_ != nullptr ? bt_task_->ContentSize().height : 0;
  // A vertical scale of zero or less is replaced by 1, as it would otherwise put the label at or
  // below the bottom edge. With a task button 60 high the label sits at (640 - 60 - 3) * py, which
  // is 577 * py.
  const float py = CGlobalScreen::getProportionY(0) > 0 ? CGlobalScreen::getProportionY(0) : 1;
  label->SetPosition(5 * Px(), (640 - task_h - 3) * py);
}

void CGameView::OpenScoreChoice(const CMD_GF_ScoreChoice& choice) {
  // One choice at a time: a repeated record replaces the open window instead of stacking
  // another on it.
  const std::vector<eng::Node*> children = Children();
  // The loop walks a copy of the child list, because RemoveFromParent changes the real one during
  // the walk.
  for (eng::Node* c : children)
    if (dynamic_cast<SetScoreLayer*>(c) != nullptr) c->RemoveFromParent();
  if (SetScoreLayer* l = SetScoreLayer::create(this)) {
    l->SetPosition(-s_.offset_x, -s_.offset_y);
    l->SetBaseScoreInfo(choice.choices[0], choice.choices[1], choice.choices[2]);
    AddChild(l, 1);
  }
}

// A score of zero or less is sent as 10. The label is redrawn here only when the table already
// holds this score; otherwise OnSubBasePoint draws it once the new value has been applied, and
// base_label_shown, set above, makes it visible then.
void CGameView::SetBaseScore(std::int32_t score) {
  s_.base_label_shown = true;
  if (score <= 0) score = 10;
  CMD_GF_SetTableScore rec;
  rec.base_score = score;
  const std::vector<std::uint8_t> bytes = rec.Write();
  SendSetTableScore(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  if (score == D().base_score) DrawBasePoint();
}

// ==== tasks and gifts ====================================================================

void CGameView::menubtShowJiangQuan() {
  // Toggles the panel between two places above and below the line y = 640. For a height of 200 the
  // hidden centre is at 740 and the shown one at 540, so the open panel's top edge lies exactly on
  // the line. A slide still running is stopped first, so that two moves do not pull on the panel
  // together.
  if (task_panel_ == nullptr) return;
  const eng::Size s = task_panel_->ContentSize();
  const float px = Px();
  task_panel_->StopAllActions();
  if (s_.task_shown) {
    task_panel_->RunAction(
        eng::MoveTo::Create(0.3f, {s.width / 2 * px, (640 + s.height / 2) * px}));
    s_.task_shown = false;
    Unschedule("HideTaskTime");
  } else {
    task_panel_->RunAction(
        eng::MoveTo::Create(0.3f, {s.width / 2 * px, (640 - s.height / 2) * px}));
    s_.task_shown = true;
    // The open panel closes itself after five seconds through HideTaskTime; closing it by hand
    // takes this timer away.
    Schedule(
        "HideTaskTime", [this](float) { HideTaskTime(); }, 5.0f);
  }
}

// The flag must be tested because the call below is a toggle: on a hidden panel it would open it
// again.
void CGameView::HideTaskTime() {
  if (s_.task_shown)
    menubtShowJiangQuan();
  else
    Unschedule("HideTaskTime");
}

bool CGameView::OnSubJiangQuan(const void* data, std::uint16_t size) {
  CMD_S_JiangQuan rec;
  READ_RECORD(rec);
  if (task_panel_ == nullptr) return false;
  const std::uint8_t t1 = rec.task[0], t2 = rec.task[1];
  const std::int32_t v1 = rec.values[0], v2 = rec.values[1];
  // Both task pictures carry the same tag, so one removal is not enough; the loop runs until none
  // is left.
  while (eng::Node* old = task_panel_->GetChildByTag(kTagTaskPicture)) {
    old->SetVisible(false);
    old->RemoveFromParent();
  }
  const float h = task_panel_->ContentSize().height;
  char name[24];
  // Pictures exist by name for tasks 1 to 10 here, so 3 loads task_1_3.png and a number outside
  // the range leaves its row without a picture.
  if (t1 >= 1 && t1 <= 10) {
    std::snprintf(name, sizeof name, "task_1_%d.png", t1);
    if (eng::Sprite* s = eng::Sprite::Create(name)) {
      s->SetAnchorPoint({0, 1});
      s->SetPosition(18, h - 7);
      task_panel_->AddChild(s, 1, kTagTaskPicture);
    }
  }
  if (t2 >= 1 && t2 <= 10) {
    std::snprintf(name, sizeof name, "task_2_%d.png", t2);
    if (eng::Sprite* s = eng::Sprite::Create(name)) {
      s->SetAnchorPoint({0, 1});
      s->SetPosition(18, h - 37);
      task_panel_->AddChild(s, 1, kTagTaskPicture);
    }
  }
  // Sixteen bytes hold the longest 32-bit number, 11 characters with its sign, and the terminator.
  // A value of zero or less keeps the number shown before.
  char text[16];
  if (v1 > 0 && panel_num_[0]) {
    std::snprintf(text, sizeof text, "%" PRId32, v1);
    static_cast<eng::CharAtlas*>(panel_num_[0])->SetString(text);
  }
  if (v2 > 0 && panel_num_[1]) {
    std::snprintf(text, sizeof text, "%" PRId32, v2);
    static_cast<eng::CharAtlas*>(panel_num_[1])->SetString(text);
  }
  if (bt_task_ && !bt_task_->IsVisible()) bt_task_->SetVisible(true);
  // Called only for a closed panel, since the toggle would shut an open one.
  if (!s_.task_shown) menubtShowJiangQuan();
  return true;
}

bool CGameView::OnSubNormalJiangQuan(const void* data, std::uint16_t size) {
  CMD_S_NormalJiangQuan rec;
  READ_RECORD(rec);
  const std::int32_t a = rec.tickets, b = rec.value;
  // A record without tickets is accepted but leaves both numbers as they were.
  if (a <= 0) return true;
  char text[16];
  if (panel_a_) {
    std::snprintf(text, sizeof text, "%" PRId32, a);
    static_cast<eng::CharAtlas*>(panel_a_)->SetString(text);
  }
  if (panel_num_[2]) {
    std::snprintf(text, sizeof text, "%" PRId32, b);
    static_cast<eng::CharAtlas*>(panel_num_[2])->SetString(text);
  }
  return true;
}

bool CGameView::OnSubGiftTime(const void* data, std::uint16_t size) {
  // The user may not be known yet; table_ is then given a null pointer in place of the id.
  const tagUserData* me = GetUserData(GetMeChairID());
  APPLY_RECORD(table_.OnGiftTime(data, size, me != nullptr ? &me->user_id : nullptr));
  const std::int32_t seconds = D().gift_seconds;
  // Less than one second left means the gift can be fetched, so the two buttons change places and
  // the countdown text is left alone.
  if (seconds < 1) {
    if (bt_gift_ready_) bt_gift_ready_->SetVisible(true);
    if (bt_gift_) bt_gift_->SetVisible(false);
    return true;
  }
  if (bt_gift_) bt_gift_->SetVisible(true);
  if (bt_gift_ready_) bt_gift_ready_->SetVisible(false);
  char text[24];
  // Minutes are not split into hours: 125 seconds read 02:05 and 3600 read 60:00.
  std::snprintf(text, sizeof text, "%02" PRId32 ":%02" PRId32, seconds / 60, seconds % 60);
  if (auto* a = dynamic_cast<eng::CharAtlas*>(gift_countdown_)) a->SetString(text);
  return true;
}

// The request is only queued by table_ and goes out with Flush; when table_ refuses it, nothing is
// sent.
void CGameView::menuRequestGift() {
  const tagUserData* me = GetUserData(GetMeChairID());
  if (me == nullptr || !table_.RequestGift(me->user_id)) return;
  Flush();
}

// ==== chat ===============================================================================

void CGameView::SendChat(CMD_C_SendMsg& msg) {
  // The order matters: DrawUserMsg picks the bubble by msg.sender_chair, which the SendGameMsg
  // methods leave unset, so it relies on table_.SendChat having had the message and the chair
  // first. The own message is drawn here because OnGameMsg skips it.
  table_.SendChat(msg, GetMeChairID());
  Flush();
  DrawUserMsg(msg);
}

void CGameView::SendGameMsgByQuick(int row) {
  CMD_C_SendMsg msg;
  msg.msg_kind = kMsgQuickPhrase;
  msg.msg_index = static_cast<std::uint32_t>(row);
  SendChat(msg);
}

void CGameView::SendGameMsgByExpression(int number) {
  CMD_C_SendMsg msg;
  msg.msg_kind = kMsgExpression;
  msg.msg_index = static_cast<std::uint32_t>(number);
  SendChat(msg);
}

void CGameView::SendGameMsgBySelf(const char* text) {
  if (text == nullptr) return;
  CMD_C_SendMsg msg;
  msg.msg_kind = kMsgText;
  // Cut before a character, never inside one: the sender's bubble and history then read
  // what the others are shown.
  const std::size_t n = Utf8Prefix(text, sizeof msg.msg_text - 1);
  if (n == 0) return;
  std::memcpy(msg.msg_text, text, n);
  msg.msg_text[n] = '\0';
  SendChat(msg);
}

bool CGameView::OnGameMsg(const void* data, std::uint16_t size) {
  CMD_C_SendMsg msg;
  APPLY_RECORD(table_.OnGameMsg(data, size, msg));
  // The player's own message coming back was already drawn by SendChat; drawing it again would
  // enter it twice in the history.
  if (msg.sender_chair == GetMeChairID()) return true;
  DrawUserMsg(msg);
  return true;
}

void CGameView::DrawUserMsg(const CMD_C_SendMsg& msg) {
  // The chair is checked at its full width before the cast to 16 bits, so a large value cannot
  // wrap round into a valid seat.
  if (msg.sender_chair > 3) return;
  const std::uint16_t view = SwitchViewChairID(static_cast<std::uint16_t>(msg.sender_chair));
  if (view > 3 || bubbles_[view] == nullptr) return;
  eng::Sprite* bubble = bubbles_[view];
  // The previous message may still be waiting or fading. Its actions must stop, or their last step
  // would clear the new content, and the opacity must be restored because the fade leaves it at 0.
  // The bubble stays hidden until the content is known to be good, so each early return below
  // leaves it out of sight.
  bubble->StopAllActions();
  bubble->SetVisible(false);
  bubble->SetOpacity(255);
  bubble->RemoveAllChildren();
  const float bh = bubble->ContentSize().height;
  std::string recorded;
  switch (msg.msg_kind) {
    case kMsgQuickPhrase: {
      if (msg.msg_index >= kQuickPhraseCount) return;
      const std::string phrase = a2u(QuickPhraseGb(static_cast<int>(msg.msg_index)));
      if (phrase.empty()) return;
      recorded = phrase;
      break;
    }
    case kMsgExpression: {
      if (msg.msg_index >= kExpressionCount) return;
      char name[40];
      // The index counts from 0 and the pictures from 1: index 0 loads expression/face_1.png.
      std::snprintf(name, sizeof name, "expression/face_%" PRIu32 ".png", msg.msg_index + 1);
      eng::Sprite* face = eng::Sprite::Create(name);
      if (face == nullptr) return;
      face->SetAnchorPoint({0, 1});
      face->SetPosition(24, bh - 18);
      bubble->AddChild(face);
      break;
    }
    case kMsgText: {
      char text[64];
      // The last byte is forced to zero because a received text may come without a terminator.
      std::memcpy(text, msg.msg_text, 64);
      text[63] = '\0';
      if (text[0] == '\0') return;
      recorded = text;
      break;
    }
    default:
      return;
  }
  if (!recorded.empty()) {
    if (auto* l = eng::Label::Create(recorded, "simhei", 20, {230, 75}, eng::HAlign::Left,
                                     eng::VAlign::Top)) {
      l->SetAnchorPoint({0, 1});
      l->SetPosition(24, bh - 18);
      l->SetColor(kChatColor);
      bubble->AddChild(l);
    }
  }
  bubble->SetVisible(true);
  // The message stands for three seconds, fades during one more, and its children are then
  // removed.
  bubble->RunAction(
      eng::Sequence::Create({eng::DelayTime::Create(3.0f), eng::FadeOut::Create(1.0f),
                             eng::CallFunc::Create([bubble] { bubble->RemoveAllChildren(); })}));
  // Only phrases and typed text set this string, so expressions show in the bubble but stay out of
  // the history.
  if (!recorded.empty()) {
    if (const tagUserData* u = GetUserData(static_cast<std::uint16_t>(msg.sender_chair))) {
      char nick[33];
      // The extra byte in the buffer gives a terminator even to a nickname that fills all 32
      // bytes.
      std::memcpy(nick, u->nickname, 32);
      nick[32] = '\0';
      // Nickname (GB2312) converted on its own; the text is already UTF-8.
      chat_history_.push_back(a2u(nick) + ":" + recorded);
      // A table that never stops talking must not grow the client without end.
      if (chat_history_.size() > kMaxChatHistory)
        chat_history_.erase(chat_history_.begin(),
                            chat_history_.begin() + (chat_history_.size() - kMaxChatHistory));
    }
  }
}
