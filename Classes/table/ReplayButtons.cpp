/*
 * Turns the last round of the hand history into a replay scene or a replay code. Both button
 * actions fetch the round through LastRound, which also tells the player when there is none, so
 * they just return on failure. The round is looked up when a button is pressed, not when the
 * buttons are made.
 */
#include "Classes/table/ReplayButtons.h"

#include "Classes/table/HandHistory.h"
#include "Classes/table/ReplayCode.h"
#include "Classes/table/ReplayRound.h"
#include "Classes/table/ReplayScene.h"
#include "engine/core/Layer.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/services/Clipboard.h"
#include "engine/ui/Menu.h"

namespace {

bool LastRound(const HandHistory* h, ReplayRound* round) {
  const HistoryRound* last = h != nullptr ? h->LastRound() : nullptr;
  // The reason is not shown: a missing round and one that cannot be converted give the same
  // message.
  std::string why;
  if (last == nullptr || !ReplayFromHistory(*last, round, &why)) {
    eng::ShowMessageBox("没有可以回放的牌局", "提示");
    return false;
  }
  return true;
}

eng::Node* ButtonFace(const char* text, float w, float h, eng::Color4 color) {
  eng::LayerColor* strip = eng::LayerColor::Create(color, w, h);
  if (strip == nullptr) return nullptr;
  if (eng::Label* l = eng::Label::Create(text, "simhei", 22)) {
    l->SetColor({255, 240, 200});
    l->SetPosition(w / 2, h / 2);
    strip->AddChild(l);
  }
  return strip;
}

}  // namespace

eng::MenuItem* TextButton(const char* text, float width, float height, std::function<void()> cb) {
  // Each state gets its own face, because a node can have only one parent.
  eng::Node* normal = ButtonFace(text, width, height, {70, 40, 20, 230});
  eng::Node* selected = ButtonFace(text, width, height, {120, 70, 30, 240});
  if (normal == nullptr || selected == nullptr) return nullptr;
  return eng::MenuItemSprite::Create(normal, selected, nullptr,
                                     [cb = std::move(cb)](eng::Node*) { cb(); });
}

void AddReplayButtons(eng::Menu* menu, float px, float y, const HandHistory* history) {
  if (menu == nullptr) return;
  // The callbacks hold the bare history pointer, so the history must live as long as the menu's
  // buttons. A null history is allowed and ends in LastRound's message.
  if (eng::MenuItem* replay =
          TextButton("回放", 100, 44, [history] { OpenLastRoundReplay(history); })) {
    // Only x is scaled by px here; y is used as it comes.
    replay->SetPosition(680 * px, y);
    replay->SetName("replay");
    menu->AddChild(replay);
  }
  if (eng::MenuItem* copy =
          TextButton("复制回放码", 150, 44, [history] { CopyLastRoundCode(history); })) {
    copy->SetPosition(830 * px, y);
    copy->SetName("replay-code");
    menu->AddChild(copy);
  }
}

bool OpenLastRoundReplay(const HandHistory* history) {
  ReplayRound round;
  if (!LastRound(history, &round)) return false;
  eng::Scene* s = ReplayScene::scene(std::move(round));
  if (s == nullptr) {
    eng::ShowMessageBox("这一局无法回放", "提示");
    return false;
  }
  // Pushed, not replaced, so the scene with the result window is there again when the replay is
  // popped.
  eng::Director::Shared().PushScene(s);
  return true;
}

std::string CopyLastRoundCode(const HandHistory* history) {
  ReplayRound round;
  if (!LastRound(history, &round)) return {};
  std::string code;
  const ReplayCodeError e = EncodeReplayCode(round, &code);
  if (e != ReplayCodeError::kNone) {
    eng::ShowMessageBox(ReplayCodeErrorText(e), "提示");
    return {};
  }
  // A failed copy is no error: the box then leaves out the clipboard, and the code is still
  // returned.
  const bool copied = eng::CopyToClipboard(code);
  // The whole code is too long for a box: its start, and where it went.
  const std::string shown = code.size() > 40 ? code.substr(0, 40) + "…" : code;
  eng::ShowMessageBox((copied ? "回放码已复制到剪贴板:\n" : "回放码:\n") + shown, "提示");
  return code;
}
