#pragma once
// The table's chat window: quick phrases, expressions and the history in three tabs, a text
// line and a send button. Sending closes the window (also when nothing was sent).
#include <string>

#include "Classes/table/TablePopup.h"
#include "Classes/table/TableWindows.h"

class CursorTextField;
namespace eng {
class MenuItem;
class ScrollView;
class Touch;
}  // namespace eng

class ChartLayer : public CTablePopup {
 public:
  ENG_CREATABLE;
  static ChartLayer* create(ITableChat* view);

  void menubtCommon() { SelectTab(0); }
  void menubtExpression() { SelectTab(1); }
  void menubtChartRecord() { SelectTab(2); }
  void menubtSend();
  void SendQuickMsg(int row);
  void SendExpresssionMsg(int number);

  int SelectedTab() const { return tab_; }
  CursorTextField* TextLine() const { return text_; }
  eng::MenuItem* SendButton() const { return send_; }
  eng::MenuItem* Tab(int i) const { return tabs_[i]; }
  eng::ScrollView* Panel(int i) const { return panels_[i]; }
  float ExpressionScroll() const { return GridScroll(); }
  // Rows of the history list as drawn (at least one, empty when there is no history).
  int HistoryRows() const { return history_rows_; }

 protected:
  ChartLayer() = default;
  bool init(ITableChat* view);
  void SelectTab(int tab);
  // The phrase rows and expression cells as keyboard choices.
  void AddKeyChoices();
  void ReloadHistory();
  void ClickPanel(eng::Touch* t);
  // The expression grid scrolls by its own rules (pages of two rows, back to the top after a
  // short drag) and highlights the touched cell.
  void GridBegan(eng::Touch* t);
  void GridMoved(eng::Touch* t);
  void GridEnded(eng::Touch* t, bool cancelled);
  float GridScroll() const;  // 0 at the top, growing as the grid moves up
  void SetGridScroll(float scroll, float seconds);

  bool OnTouchBegan(eng::Touch* t) override;
  void OnTouchMoved(eng::Touch* t) override;
  void OnTouchEnded(eng::Touch* t) override;
  void OnTouchCancelled(eng::Touch* t) override;

  ITableChat* view_ = nullptr;  // the table that owns the window
  int tab_ = 0;
  CursorTextField* text_ = nullptr;
  eng::MenuItem* send_ = nullptr;
  eng::MenuItem* tabs_[3] = {};
  eng::ScrollView* panels_[3] = {};  // quick phrases, expressions, history
  int history_rows_ = 0;
  float grid_start_scroll_ = 0;
  enum class Target { None, Menu, Text, Panel } target_ = Target::None;
};
