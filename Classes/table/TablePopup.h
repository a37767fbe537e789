#pragma once
// The table's popup base and its two small overlays. A popup is a full-picture layer placed
// at the negated screen offset that takes every touch (below the menus' priority, so the
// table's own menus underneath get nothing) and hands touches inside its back picture to
// its own menu; a touch that begins outside the back and the back key close it unless the
// popup is modal-until-chosen.
#include <functional>
#include <string>

#include "engine/core/Layer.h"

namespace eng {
class Label;
class Menu;
class Sprite;
class Touch;
}  // namespace eng

class CTablePopup : public eng::Layer {
 public:
  ENG_CREATABLE;
  static constexpr int kTouchPriority = -129;

  // Closes the popup (it removes itself from its parent; safe inside its own callbacks).
  virtual void Close();

 protected:
  CTablePopup() = default;
  // Call once the back picture and menu exist. `closable`: outside touches and back close.
  void SetUpPopup(eng::Sprite* back, eng::Menu* menu, bool closable);

  bool OnTouchBegan(eng::Touch* t) override;
  void OnTouchMoved(eng::Touch* t) override;
  void OnTouchEnded(eng::Touch* t) override;
  void OnTouchCancelled(eng::Touch* t) override;
  void OnBackKey() override;

  eng::Sprite* back_ = nullptr;
  eng::Menu* menu_ = nullptr;
  bool closable_ = true;
  bool menu_tracking_ = false;
};

// The question box of the table: a picture, a title, a text, OK (tag 0) and Cancel (tag 1).
class CTableDialog : public CTablePopup {
 public:
  ENG_CREATABLE;
  using Callback = std::function<void(int tag)>;
  static CTableDialog* create(const std::string& title, const std::string& text, Callback cb);

 protected:
  CTableDialog() = default;
  bool init(const std::string& title, const std::string& text, Callback cb);
  Callback cb_;
};

// The loading overlay: a dark layer with the percentage; the view's loading steps count on
// `step`.
class CTableLoadingLayer : public eng::Layer {
 public:
  ENG_CREATABLE;
  static CTableLoadingLayer* create();
  void AddPercent(float p);
  float Percent() const { return percent_; }
  int step = 0;

 protected:
  CTableLoadingLayer() = default;
  eng::Label* label_ = nullptr;
  float percent_ = 0;
};
