/*
 * Holds four process-wide values behind accessors that both read and set them, and derives layout
 * numbers from the picture size. SetFromPicture must run before LayoutFor if the real picture is
 * to count. Zero marks a value as unset.
 */
#include "Classes/shell/CGlobalScreen.h"

namespace {

int& PicWidth() {
  static int g_wid = 0;
  return g_wid;
}
int& PicHeight() {
  static int g_hei = 0;
  return g_hei;
}
float& ProportionX() {
  static float g_prox = 0.0f;
  return g_prox;
}
float& ProportionY() {
  static float g_proy = 0.0f;
  return g_proy;
}

template <typename T>
T SetOnce(T& stored, T value) {
  // A stored value is final, so a later argument is ignored; zero or negative arguments store
  // nothing.
  if (stored > 0) return stored;
  if (value > 0) stored = value;
  return stored;
}

}  // namespace

int CGlobalScreen::getPicScreenWidth(int wid) { return SetOnce(PicWidth(), wid); }
int CGlobalScreen::getPicScreenHeight(int hei) { return SetOnce(PicHeight(), hei); }
float CGlobalScreen::getProportionX(float prox) { return SetOnce(ProportionX(), prox); }
float CGlobalScreen::getProportionY(float proy) { return SetOnce(ProportionY(), proy); }

void CGlobalScreen::SetFromPicture(float pic_width, float pic_height) {
  const int wid = getPicScreenWidth(static_cast<int>(pic_width));
  const int hei = getPicScreenHeight(static_cast<int>(pic_height));
  // Uses the stored size, which may come from an earlier call. Both operands are integers: 1920 /
  // 960 gives 2, while 1136 / 960 gives 1.
  getProportionX(static_cast<float>(wid / kDesignWidth));
  getProportionY(static_cast<float>(hei / kDesignHeight));
}

CGlobalScreen::Layout CGlobalScreen::LayoutFor(int window_width, int window_height) {
  int wid = getPicScreenWidth(0);
  int hei = getPicScreenHeight(0);
  // Dividing by an unset size would give infinite scales.
  if (wid <= 0) wid = kDesignWidth;
  if (hei <= 0) hei = kDesignHeight;
  Layout l;
  l.scale_x = static_cast<float>(window_width) / static_cast<float>(wid);
  l.scale_y = static_cast<float>(window_height) / static_cast<float>(hei);
  // A 1280 wide picture in a 960 wide window gives 160; a window wider than the picture gives a
  // negative offset.
  l.offset_x = static_cast<float>(wid - window_width) * 0.5f;
  l.offset_y = static_cast<float>(hei - window_height) * 0.5f;
  return l;
}

void CGlobalScreen::ResetForTesting() {
  PicWidth() = 0;
  PicHeight() = 0;
  ProportionX() = 0.0f;
  ProportionY() = 0.0f;
}
