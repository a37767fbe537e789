#pragma once
// The table's two settings popups: the sound and dialect switches, and the base-score choice.
#include <cstdint>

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

 protected:
  SettingLayer() = default;
  bool init(ITableSettings* owner);
  bool initDialog();
  void Flip(int i);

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
