#pragma once
// The table's two settings popups: the sound and dialect switches, and the base-score choice.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "Classes/shell/CGlobalSettings.h"
#include "Classes/table/TablePopup.h"
#include "Classes/table/TableWindows.h"

namespace eng {
class MenuItem;
}

// Switches below the three, one row each: its label and its stored key (a bool; true is on,
// absent is off). The owner hears of a flip through ITableSettings::SwitchChanged.
struct SettingSwitchRow {
  const char* label;
  const char* key;
};
inline constexpr SettingSwitchRow kSettingSwitchRows[] = {
    {"高对比度牌面", kSettingHighContrast},
    {"语音播报", kSettingAnnouncer},
};
inline constexpr std::size_t kSettingSwitchRowCount = std::size(kSettingSwitchRows);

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
  // The rows of kSettingSwitchRows.
  bool RowOn(std::size_t row) const { return row < kSettingSwitchRowCount && row_on_[row]; }
  eng::MenuItem* RowSwitch(std::size_t row) const {
    return row < kSettingSwitchRowCount ? row_items_[row] : nullptr;
  }
  void FlipRow(std::size_t row);

 protected:
  SettingLayer() = default;
  bool init(ITableSettings* owner);
  bool initDialog();
  void Flip(int i);
  bool BuildRows(eng::Sprite* back);
  void DrawRow(std::size_t row);
  void OnPopupTouchBegan(eng::Touch* t) override;

  ITableSettings* owner_ = nullptr;
  bool flags_[3] = {true, true, true};
  eng::MenuItem* knobs_[3] = {};
  float on_x_[3] = {}, off_x_[3] = {}, y_[3] = {};
  eng::Node* rows_panel_ = nullptr;
  bool row_on_[kSettingSwitchRowCount] = {};
  eng::MenuItem* row_items_[kSettingSwitchRowCount] = {};
  eng::Node* row_tracks_[kSettingSwitchRowCount] = {};
  eng::Node* row_knobs_[kSettingSwitchRowCount] = {};
  eng::Node* row_states_[kSettingSwitchRowCount] = {};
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
