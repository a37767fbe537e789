// Text boxes and the scroll view, driven through the harness.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/testing/Harness.h"
#include "engine/testing/TestPictures.h"

namespace {

struct Events : eng::TextBoxDelegate {
  std::vector<std::string> log;
  void OnTextBoxEditingBegan(eng::TextBox*) override { log.push_back("began"); }
  void OnTextBoxEditingEnded(eng::TextBox*) override { log.push_back("ended"); }
  void OnTextBoxTextChanged(eng::TextBox*, const std::string& t) override {
    log.push_back("changed:" + t);
  }
  void OnTextBoxReturn(eng::TextBox*) override { log.push_back("return"); }
};

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(eng::testing::WritePng(h_.TempDir() + "/box.png", 30, 30, {250, 250, 250, 255}));
    ASSERT_TRUE(eng::testing::WritePng(h_.TempDir() + "/tile.png", 50, 50, {0, 200, 0, 255}));
    eng::Assets::SetDirectory(h_.TempDir());
    scene_ = eng::Scene::Create();
    h_.Run(scene_);
  }
  eng::TextBox* MakeBox() {
    eng::TextBox* b = eng::TextBox::Create({260, 45}, "box.png");
    b->SetPosition(480, 320);
    b->SetDelegate(&events_);
    scene_->AddChild(b);
    return b;
  }
  Events events_;  // outlives the harness's boxes
  eng::testing::Harness h_;
  eng::Scene* scene_ = nullptr;
};

TEST_F(Controls, TextBoxEditsWithLimitInCharactersAndReportsEvents) {
  eng::TextBox* b = MakeBox();
  b->SetPlaceholder("点击输入帐号");
  b->SetMaxLength(4);
  EXPECT_EQ(b->DisplayedText(), "点击输入帐号");
  ASSERT_TRUE(h_.TypeInto(b, "麻将ab"));
  h_.Type("cd");  // over the limit: dropped
  EXPECT_EQ(b->Text(), "麻将ab");
  h_.PressBackspace();
  h_.PressBackspace();
  h_.PressBackspace();  // a whole CJK character, not a byte
  EXPECT_EQ(b->Text(), "麻");
  h_.PressReturn();
  EXPECT_FALSE(b->IsEditing());
  EXPECT_EQ(events_.log,
            (std::vector<std::string>{"began", "changed:麻将ab", "changed:麻将a", "changed:麻将",
                                      "changed:麻", "return", "ended"}));
  // A text set by the program is kept whole; typing into it still stops at the limit.
  b->SetText("abcdefgh");
  EXPECT_EQ(b->Text(), "abcdefgh");
  ASSERT_TRUE(h_.TypeInto(b, "x"));
  EXPECT_EQ(b->Text(), "abcdefgh");
  h_.PressBackspace();
  EXPECT_EQ(b->Text(), "abcdefg");
}

TEST_F(Controls, PasswordModeCompositionAndModes) {
  eng::TextBox* b = MakeBox();
  b->SetPasswordMode(true);
  ASSERT_TRUE(h_.TypeInto(b, "秘密pw"));
  EXPECT_EQ(b->DisplayedText(), "****");
  h_.Compose("ma");  // shown while the IME composes, not part of the text
  EXPECT_EQ(b->Text(), "秘密pw");
  EXPECT_EQ(b->DisplayedText(), "****ma");
  h_.Type("麻");
  EXPECT_EQ(b->Text(), "秘密pw麻");

  b->SetPasswordMode(false);
  b->SetText("");
  b->SetInputMode(eng::InputMode::Numeric);
  h_.Type("12a3.4");
  EXPECT_EQ(b->Text(), "1234");
  // A touch that begins elsewhere ends the editing.
  h_.Tap({10, 10});
  EXPECT_FALSE(b->IsEditing());
  h_.Type("5");
  EXPECT_EQ(b->Text(), "1234");
}

TEST_F(Controls, TextBoxRemovedWhileEditingLetsGoOfTheKeyboard) {
  eng::TextBox* b = MakeBox();
  ASSERT_TRUE(h_.TypeInto(b, "x"));
  EXPECT_TRUE(h_.Backend().TextInputActive());
  b->RemoveFromParent();
  h_.Step();
  EXPECT_EQ(eng::Director::Shared().GetTextInput().Focus(), nullptr);
  EXPECT_FALSE(h_.Backend().TextInputActive());
  h_.Type("ignored");  // nobody has the focus: nothing happens

  // Freed while it still has the focus (never on screen): it lets go in its destructor.
  eng::TextBox* loose = eng::TextBox::Create({100, 30}, "box.png");
  loose->SetDelegate(&events_);
  loose->BeginEditing();
  EXPECT_EQ(eng::Director::Shared().GetTextInput().Focus(), loose);
  h_.Step();  // the release pool frees it
  EXPECT_EQ(eng::Director::Shared().GetTextInput().Focus(), nullptr);
}

TEST_F(Controls, ScrollViewDragsAlongItsDirectionAndSettlesInRange) {
  eng::ScrollView* v = eng::ScrollView::Create({300, 90});
  v->SetDirection(eng::ScrollDirection::Horizontal);
  v->Container()->SetContentSize({600, 90});
  v->SetPosition(100, 100);
  scene_->AddChild(v);
  h_.Drag({200, 140}, {100, 200}, 4);
  EXPECT_NEAR(v->ContentOffset().x, -100, 0.01);
  EXPECT_NEAR(v->ContentOffset().y, 0, 0.01);
  h_.Drag({300, 140}, {0, 140}, 4);  // 400 left: past the end
  h_.Advance(0.5);
  EXPECT_NEAR(v->ContentOffset().x, -300, 0.01);  // back to the last page
  v->SetContentOffsetInDuration({0, 0}, 0.2f);
  h_.Advance(0.1);
  EXPECT_NEAR(v->ContentOffset().x, -150, 5);
  h_.Advance(0.2);
  EXPECT_EQ(v->ContentOffset(), (eng::Vec2{0, 0}));
  v->SetTouchEnabled(false);  // owners that move it themselves
  h_.Drag({200, 140}, {100, 140}, 2);
  EXPECT_EQ(v->ContentOffset(), (eng::Vec2{0, 0}));
}

TEST_F(Controls, ScrollViewClipsItsContent) {
  eng::ScrollView* v = eng::ScrollView::Create({100, 50});
  eng::Sprite* tile = eng::Sprite::Create("tile.png");
  tile->SetScale(10);
  tile->SetPosition(50, 25);
  v->Container()->AddChild(tile);
  v->SetPosition(200, 200);
  scene_->AddChild(v);
  h_.Capture();
  EXPECT_EQ(h_.Pixel(250, 415).g, 200);  // inside (y 225 from the bottom)
  EXPECT_EQ(h_.Pixel(195, 415).g, 0);
  EXPECT_EQ(h_.Pixel(250, 445).g, 0);  // just below
}

}  // namespace
