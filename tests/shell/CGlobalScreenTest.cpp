/*
 * Checks the process-wide picture size and proportions, and the window layout worked out from
 * them. Each getter is also the setter: a positive argument is stored if nothing positive is there
 * yet, and the stored value is returned, so the tests pass 0 to read without storing.
 * SetFromPicture fills all four values at once and LayoutFor turns a window size into scales and
 * offsets. The values are static and outlive a test, so the fixture resets them before and after
 * each one.
 */
#include "Classes/shell/CGlobalScreen.h"

#include <gtest/gtest.h>

namespace {

class CGlobalScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { CGlobalScreen::ResetForTesting(); }
  void TearDown() override { CGlobalScreen::ResetForTesting(); }
};

TEST_F(CGlobalScreenTest, NothingStoredReadsZero) {
  EXPECT_EQ(CGlobalScreen::getPicScreenWidth(0), 0);
  EXPECT_EQ(CGlobalScreen::getPicScreenHeight(0), 0);
  EXPECT_EQ(CGlobalScreen::getProportionX(0), 0.0f);
  EXPECT_EQ(CGlobalScreen::getProportionY(0), 0.0f);
  // Non-positive values are never stored.
  EXPECT_EQ(CGlobalScreen::getPicScreenWidth(-5), 0);
  EXPECT_EQ(CGlobalScreen::getProportionY(-1.0f), 0.0f);
}

TEST_F(CGlobalScreenTest, FirstPositiveValueWins) {
  EXPECT_EQ(CGlobalScreen::getPicScreenWidth(960), 960);
  EXPECT_EQ(CGlobalScreen::getPicScreenWidth(1280), 960);
  EXPECT_EQ(CGlobalScreen::getPicScreenWidth(0), 960);
  EXPECT_EQ(CGlobalScreen::getPicScreenHeight(640), 640);
  EXPECT_EQ(CGlobalScreen::getPicScreenHeight(720), 640);
  EXPECT_EQ(CGlobalScreen::getProportionX(1.0f), 1.0f);
  EXPECT_EQ(CGlobalScreen::getProportionX(2.0f), 1.0f);
  EXPECT_EQ(CGlobalScreen::getProportionY(1.5f), 1.5f);
  EXPECT_EQ(CGlobalScreen::getProportionY(0), 1.5f);
  // Each static is its own: setting one leaves the others.
  CGlobalScreen::ResetForTesting();
  // Called only to store the 3.0; the two reads below must still find nothing.
  CGlobalScreen::getProportionX(3.0f);
  EXPECT_EQ(CGlobalScreen::getProportionY(0), 0.0f);
  EXPECT_EQ(CGlobalScreen::getPicScreenWidth(0), 0);
}

TEST_F(CGlobalScreenTest, PictureSizeGivesIntegerProportions) {
  // The proportion is the truncated size divided by 960 or 640 as integers: 1919 / 960 gives 1
  // while 1280 / 640 gives 2, and 800 / 960 gives 0.
  const struct {
    float w, h;
    int wid, hei;
    float prox, proy;
  } cases[] = {
      {960.0f, 640.0f, 960, 640, 1.0f, 1.0f},
      {960.9f, 640.7f, 960, 640, 1.0f, 1.0f},     // sizes truncate
      {1919.0f, 1280.0f, 1919, 1280, 1.0f, 2.0f},  // proportions divide on integers
      {800.0f, 600.0f, 800, 600, 0.0f, 0.0f},      // narrower than the design frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    // Without this reset the first case's 960 by 640 would stay, as the first positive value wins.
    CGlobalScreen::ResetForTesting();
    CGlobalScreen::SetFromPicture(c.w, c.h);
    EXPECT_EQ(CGlobalScreen::getPicScreenWidth(0), c.wid);
    EXPECT_EQ(CGlobalScreen::getPicScreenHeight(0), c.hei);
    EXPECT_EQ(CGlobalScreen::getProportionX(0), c.prox);
    EXPECT_EQ(CGlobalScreen::getProportionY(0), c.proy);
  }
}

// A proportion of 0, here from 800 / 960, counts as not yet stored, so the next positive value is
// still taken and then kept.
TEST_F(CGlobalScreenTest, ZeroProportionKeepsWaitingForAPositiveOne) {
  CGlobalScreen::SetFromPicture(800.0f, 600.0f);
  ASSERT_EQ(CGlobalScreen::getProportionX(0), 0.0f);
  EXPECT_EQ(CGlobalScreen::getProportionX(1.0f), 1.0f);
  EXPECT_EQ(CGlobalScreen::getProportionX(2.0f), 1.0f);
}

TEST_F(CGlobalScreenTest, LayoutFitsThePictureToTheWindow) {
  CGlobalScreen::SetFromPicture(960.0f, 640.0f);
  // Scale is window over picture, and offset is half of picture minus window. For 1280 by 720 that
  // is 720 / 640 = 1.125 and (960 - 1280) / 2 = -160; a window smaller than the picture gives
  // positive offsets, such as (960 - 800) / 2 = 80.
  const struct {
    int w, h;
    float sx, sy, ox, oy;
  } cases[] = {
      {1280, 720, 1280.0f / 960.0f, 1.125f, -160.0f, -40.0f},
      {960, 640, 1.0f, 1.0f, 0.0f, 0.0f},
      {800, 480, 800.0f / 960.0f, 0.75f, 80.0f, 80.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    const auto l = CGlobalScreen::LayoutFor(c.w, c.h);
    EXPECT_FLOAT_EQ(l.scale_x, c.sx);
    EXPECT_FLOAT_EQ(l.scale_y, c.sy);
    EXPECT_FLOAT_EQ(l.offset_x, c.ox);
    EXPECT_FLOAT_EQ(l.offset_y, c.oy);
  }
  EXPECT_NEAR(CGlobalScreen::LayoutFor(1280, 720).scale_x, 1.333f, 0.001f);
}

// With no picture stored, LayoutFor falls back to 960 by 640: the expected 1.125 is 720 / 640 and
// -160 is (960 - 1280) / 2.
TEST_F(CGlobalScreenTest, LayoutBeforeAPictureUsesTheDesignFrame) {
  const auto l = CGlobalScreen::LayoutFor(1280, 720);
  EXPECT_FLOAT_EQ(l.scale_y, 1.125f);
  EXPECT_FLOAT_EQ(l.offset_x, -160.0f);
}

}  // namespace
