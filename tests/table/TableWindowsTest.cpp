// The table's windows without the table: each talks to its own narrow interface, so a
// stand-in sees every request a window makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/shell/CGlobalScreen.h"
#include "Classes/table/ChartLayer.h"
#include "Classes/table/GameResultLayer.h"
#include "Classes/table/SettingLayer.h"
#include "engine/core/Layer.h"
#include "engine/testing/Harness.h"

namespace {

// Every request lands in one shared log as a short string, so a single comparison checks what each
// window asked for and in which order, across all windows.
struct Table : ITableSettings, ITableRound, ITableChat {
  std::vector<std::string> calls;
  std::vector<std::string> history{"Bob:hi"};
  void SetMusicOn(bool on) override { calls.push_back(on ? "music on" : "music off"); }
  void SetEffectsOn(bool on) override { calls.push_back(on ? "effects on" : "effects off"); }
  void SetDialectOn(bool on) override { calls.push_back(on ? "dialect on" : "dialect off"); }
  void EnableBackMusic(bool on) override { calls.push_back(on ? "play" : "stop"); }
  void SetBaseScore(std::int32_t s) override { calls.push_back("base " + std::to_string(s)); }
  void menubtGameStart() override { calls.push_back("start"); }
  const std::vector<std::string>& ChatHistory() const override { return history; }
  void SendGameMsgByQuick(int row) override { calls.push_back("quick " + std::to_string(row)); }
  void SendGameMsgByExpression(int n) override { calls.push_back("face " + std::to_string(n)); }
  void SendGameMsgBySelf(const char* text) override { calls.push_back(std::string("say ") + text); }
};

class TableWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The screen metrics are static and outlive a test, so they are cleared before being set to
    // the same 960 by 640 as the harness window.
    CGlobalScreen::ResetForTesting();
    CGlobalScreen::SetFromPicture(960, 640);
    harness_.Run(eng::Scene::Create());
    screen_ = eng::Layer::Create();
    harness_.GetDirector().RunningScene()->AddChild(screen_);
  }
  // Uses EXPECT_NE because gtest's fatal assertions only compile in functions that return void.
  // The step runs a frame with the window attached before the caller presses anything.
  template <class W>
  W* Show(W* w) {
    EXPECT_NE(w, nullptr);
    if (w != nullptr) screen_->AddChild(w);
    harness_.Step();
    return w;
  }

  eng::testing::Harness harness_{
      {.width = 960, .height = 640, .asset_dir = MJ_SOURCE_DIR "/assets"}};
  eng::Layer* screen_ = nullptr;
  Table table_;
};

// The switches start out on, so the first press of each one logs "off". Music makes two requests
// per press, the setting and then the playback: "music off", "stop", and on the second press
// "music on", "play".
TEST_F(TableWindows, EachWindowAsksTheTableThroughItsInterface) {
  SettingLayer* settings = Show(SettingLayer::create(&table_));
  settings->menubtSound();
  settings->menubtEffect();
  settings->menubtDialect();
  settings->menubtSound();
  SetScoreLayer* score = Show(SetScoreLayer::create(&table_));
  // The three arguments are the scores offered by the three buttons; the second button therefore
  // logs "base 10".
  score->SetBaseScoreInfo(5, 10, 20);
  score->menubt2();
  // The start button takes the window off its parent, so this reference keeps the node alive for
  // the Parent() check that follows.
  eng::Ref<eng::Node> result(Show(GameResultLayer::create(&table_)));
  static_cast<GameResultLayer*>(result.get())->menubtStart();
  EXPECT_EQ(result->Parent(), nullptr);  // the start closes the window
  Show(ChartLayer::create(&table_))->SendQuickMsg(4);
  Show(ChartLayer::create(&table_))->SendExpresssionMsg(7);
  harness_.Step();
  EXPECT_EQ(table_.calls,
            (std::vector<std::string>{"music off", "stop", "effects off", "dialect off", "music on",
                                      "play", "base 10", "start", "quick 4", "face 7"}));
}

}  // namespace
