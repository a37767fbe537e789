// The back key on every popup: the shown popup takes it, so it never reaches the screen
// below; it closes the popup as its close button does, except where the popup stays until a
// choice is made.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Classes/lobby/BankLayer.h"
#include "Classes/lobby/GameRankLayer.h"
#include "Classes/lobby/GameShopLayer.h"
#include "Classes/lobby/ModifyLayer.h"
#include "Classes/lobby/ModifyUserInfoLayer.h"
#include "Classes/lobby/TipModifyLayer.h"
#include "Classes/lobby/UserInfoLayer.h"
#include "Classes/login/RegisterLayer.h"
#include "Classes/room/PrivateTablePopups.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/ChartLayer.h"
#include "Classes/table/GameResultLayer.h"
#include "Classes/table/SettingLayer.h"
#include "engine/director/Director.h"
#include "engine/core/Layer.h"
#include "engine/testing/Harness.h"
#include "tests/common/GlobalUnitsReset.h"

namespace {

struct Case {
  const char* name;
  std::function<eng::Node*()> make;
  bool closes;
};

TEST(PopupBackKey, TheShownPopupTakesTheBackKeyAndClosesAsItsCloseButtonDoes) {
  const Case cases[] = {
      {"RegisterLayer", [] { return RegisterLayer::create(nullptr); }, true},
      {"ModifyLayer", [] { return ModifyLayer::create(nullptr); }, true},
      {"ModifyUserInfoLayer", [] { return ModifyUserInfoLayer::create(nullptr); }, true},
      {"TipModifyLayer", [] { return TipModifyLayer::create(nullptr); }, true},
      {"UserInfoLayer", [] { return UserInfoLayer::create(nullptr); }, true},
      {"BankLayer", [] { return BankLayer::create(nullptr); }, true},
      {"GameRankLayer", [] { return GameRankLayer::create(nullptr); }, true},
      {"GameShopLayer", [] { return GameShopLayer::create(nullptr); }, true},
      {"PopCreateLayer", [] { return PopCreateLayer::create(nullptr); }, true},
      {"EnterPassLayer", [] { return EnterPassLayer::create(nullptr); }, true},
      {"SettingLayer", [] { return SettingLayer::create(nullptr); }, true},
      {"ChartLayer", [] { return ChartLayer::create(nullptr); }, true},
      {"GameResultLayer", [] { return GameResultLayer::create(nullptr); }, true},
      {"SetScoreLayer", [] { return SetScoreLayer::create(nullptr); }, false},
  };
  CGlobalScreen::ResetForTesting();
  CGlobalScreen::SetFromPicture(960, 640);
  g_GlobalUnits.user_id = 4242;  // the account dialogs are built for a logged-on user
  CGlobalUnits::CopyText(g_GlobalUnits.account, "guest1234");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::testing::Harness h({.width = 960, .height = 640, .asset_dir = MJ_SOURCE_DIR "/assets"});
    // The screen below, with a back key of its own (the lobby's logs out, the login's asks
    // whether to quit).
    int below = 0;
    eng::Scene* scene = eng::Scene::Create();
    eng::Layer* screen = eng::Layer::Create();
    screen->SetBackKeyCallback([&below] { ++below; });
    screen->SetBackKeyEnabled(true);
    scene->AddChild(screen);
    h.Run(scene);
    eng::Ref<eng::Node> popup(c.make());
    ASSERT_TRUE(popup);
    screen->AddChild(popup.get());
    h.Step();

    EXPECT_TRUE(h.PressBack());
    h.Step();
    EXPECT_EQ(below, 0);
    EXPECT_EQ(popup->Parent() != nullptr, !c.closes);
    if (c.closes) {
      // Gone with it: the next press is the screen's again.
      h.PressBack();
      EXPECT_EQ(below, 1);
    }
  }
  mjtest::ResetGlobalUnits();
  CGlobalScreen::ResetForTesting();
}

}  // namespace
