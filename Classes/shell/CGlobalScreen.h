#pragma once
// Screen proportions. Layouts are designed in a 960x640 frame; the picture size (that of
// "loadMidbg.png") and the proportions derived from it are set once per process by the
// login scene, before anything is drawn. Main thread only.

class CGlobalScreen {
 public:
  static constexpr int kDesignWidth = 960;
  static constexpr int kDesignHeight = 640;

  // Each returns its stored value; while none is stored, a positive argument is stored
  // first. The first positive value wins; readers pass 0.
  static int getPicScreenWidth(int wid);
  static int getPicScreenHeight(int hei);
  static float getProportionX(float prox);
  static float getProportionY(float proy);

  // The login scene's set-up: picture size truncated to integers, proportions by integer
  // division (a picture narrower than 960 gives 0, which is not stored).
  static void SetFromPicture(float pic_width, float pic_height);

  // How a full-screen layer fits the picture-size frame to a window of that many pixels.
  struct Layout {
    float scale_x;   // window width / picture width
    float scale_y;   // window height / picture height
    float offset_x;  // (picture width - window width) / 2; popups go at (-offset_x, -offset_y)
    float offset_y;
  };
  // Before a picture size is set, the 960x640 design frame stands in for it.
  static Layout LayoutFor(int window_width, int window_height);

  // Tests only: forget every stored value.
  static void ResetForTesting();
};
