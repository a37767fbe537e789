#pragma once
// The table's two settings popups: the sound and dialect switches, and the base-score choice.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Classes/table/TablePopup.h"
#include "Classes/table/TableWindows.h"

namespace eng {
class MenuItem;
}

class SettingLayer : public CTablePopup {
 public:
  ENG_CREATABLE;
  static SettingLayer* create(ITableSettings* owner);
  void menubtSound();
  void menubtEffect();
  void menubtDialect();
  bool MusicOn() const { return flags_[0]; }
  bool EffectsOn() const { return flags_[1]; }
  bool DialectOn() const { return flags_[2]; }
  eng::MenuItem* Knob(int i) const { return knobs_[i]; }
  // The extra switches of SettingSwitches.h, in table order.
  void FlipExtra(std::size_t i);
  bool ExtraOn(std::size_t i) const { return i < extra_.size() && extra_[i].on; }
  eng::MenuItem* ExtraKnob(std::size_t i) const {
    return i < extra_.size() ? extra_[i].knob : nullptr;
  }

 protected:
  SettingLayer() = default;
  bool init(ITableSettings* owner);
  bool initDialog();
  void Flip(int i);
  bool AddExtraSwitches(eng::Node* back, eng::Menu* menu);
  // The strip of extra switches counts as inside the popup.
  void OnPopupTouchBegan(eng::Touch* t) override;
  eng::Node* strip_ = nullptr;

  struct Extra {
    bool on = false;
    eng::MenuItem* knob = nullptr;
    eng::Node* track = nullptr;
    eng::Node* state = nullptr;  // "开" / "关" on the track
    float on_x = 0, off_x = 0, y = 0;
  };
  std::vector<Extra> extra_;
  void ShowExtra(Extra& e);

  ITableSettings* owner_ = nullptr;
  bool flags_[3] = {true, true, true};
  eng::MenuItem* knobs_[3] = {};
  float on_x_[3] = {}, off_x_[3] = {}, y_[3] = {};
};

// Stays until a choice is made: the back key and outside touches do nothing.
class SetScoreLayer : public CTablePopup {
 public:
  ENG_CREATABLE;
  static SetScoreLayer* create(ITableSettings* owner);
  void SetBaseScoreInfo(std::int32_t a, std::int32_t b, std::int32_t c);
  void menubt1() { Choose(0); }
  void menubt2() { Choose(1); }
  void menubt3() { Choose(2); }
  eng::MenuItem* Button(int i) const { return buttons_[i]; }

 protected:
  SetScoreLayer() = default;
  bool init(ITableSettings* owner);
  bool initDialog();
  void Choose(int i);

  ITableSettings* owner_ = nullptr;
  std::int32_t choices_[3] = {};
  eng::MenuItem* buttons_[3] = {};
  eng::Node* labels_[3] = {};
};
