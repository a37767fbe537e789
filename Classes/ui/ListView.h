#pragma once
// A vertical scrolling list of rows of any height, fed by a delegate. Only the rows in view
// have cells: a cell is made when its row scrolls in and removed when the list comes to
// rest with the row outside. The list follows the finger, flings with an eased slow-down,
// snaps rows back to its edges, clips its drawing to its own rectangle and reports clicks
// (5-point tolerance), scroll starts and scroll ends.
//
// Geometry: the list is a layer placed by its bottom-left corner; cells are children of the
// content layer, row i + 1 directly below row i, each with its row as tag and z order.
// The delegate is not owned and must outlive the list (or be cleared with setDelegate).
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Layer.h"
#include "engine/input/Focus.h"

class ListView;

enum ListViewMode { ListViewModeHorizontal = 0, ListViewModeVertical = 1 };

// A row's cell: a colour layer (touch enabled, claiming nothing) whose content size gives
// the row height. Selecting it changes nothing visible.
class ListViewCell : public eng::LayerColor {
 public:
  ENG_CREATABLE;
  static ListViewCell* node();
  void setSelected(bool selected) { selected_ = selected; }
  bool isSelected() const { return selected_; }
  // Colour bytes and picture names the owner may keep with the cell.
  void setColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { bytes_[0] = r, bytes_[1] = g, bytes_[2] = b, bytes_[3] = a; }
  const uint8_t* colorBytes() const { return bytes_; }
  void setImageNames(std::string normal, std::string selected) {
    normal_image_ = std::move(normal);
    selected_image_ = std::move(selected);
  }
  const std::string& normalImage() const { return normal_image_; }
  const std::string& selectedImage() const { return selected_image_; }

 protected:
  ListViewCell() = default;

 private:
  bool selected_ = false;
  uint8_t bytes_[4] = {};
  std::string normal_image_, selected_image_;
};

struct ListViewProtrolData {
  uint32_t row_count = 0;
  uint32_t row = 0;
  ListViewCell* cell = nullptr;
};

class ListViewDelegate {
 public:
  virtual ~ListViewDelegate() = default;
  virtual void ListView_numberOfCells(ListView* list, ListViewProtrolData* data) = 0;
  // May leave data->cell null: the row is then skipped.
  virtual void ListView_cellForRow(ListView* list, ListViewProtrolData* data) = 0;
  virtual void ListView_didClickCellAtRow(ListView* list, ListViewProtrolData* data) = 0;
  virtual void ListView_didScrollToRow(ListView* list, ListViewProtrolData* data) = 0;
  virtual void ListView_didScrollStart(ListView* list, ListViewProtrolData* data) = 0;
};

// The list is one keyboard control (ListViewKeys.cpp): Up/Down move the ring from row to row
// (scrolling the row into view), Enter clicks the ringed row as a tap would.
class ListView : public eng::LayerColor, public eng::Focusable {
 public:
  ENG_CREATABLE;
  enum ScrollState { kIdle = 0, kTracking = 1, kFlinging = 2, kSnapping = 3 };
  enum SlideDir { kSlideNone = 0, kSlideUp = 1, kSlideDown = 2 };
  // Microseconds of a monotonic clock; by default the frame loop's clock.
  using Clock = std::function<int64_t()>;
  static constexpr int kTouchPriority = -130;

  // Only the vertical mode exists; the second argument is unused.
  static ListView* viewWithMode(int mode, int unused = 0);
  ~ListView() override;

  void setDelegate(ListViewDelegate* d) { delegate_ = d; }
  ListViewDelegate* delegate() const { return delegate_; }
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }
  void setTouchPointScale(float points) { click_tolerance_ = points; }

  void reload();
  void clear();
  ListViewCell* cellAtRow(int row) const;
  void selectCellAtRow(int row);
  void unselectCellAtRow(int row);

  eng::Layer* contentLayer() const { return content_; }
  int totalRows() const { return total_rows_; }
  int firstRow() const { return first_row_; }
  int visibleCount() const { return visible_count_; }
  int selectedRow() const { return selected_row_; }
  int touchedRow() const { return touched_row_; }
  int scrollState() const { return scroll_state_; }
  int slideDir() const { return slide_dir_; }

  void OnEnter() override;
  // A touch in flight is dropped when the list leaves the screen.
  void OnExit() override;
  bool OnTouchBegan(eng::Touch* t) override;
  void OnTouchMoved(eng::Touch* t) override;
  void OnTouchEnded(eng::Touch* t) override;
  void OnTouchCancelled(eng::Touch* t) override;

  // Focusable
  bool CanTakeFocus() const override { return enabled_ && total_rows_ > 0; }
  void PressFocused() override;
  void OnFocusChanged(bool focused) override;
  bool OnFocusedKey(const eng::KeyPress& key) override;
  std::optional<eng::Rect> FocusBox() const override;
  // The row the keyboard is on (-1 before the list had the focus).
  int keyRow() const { return key_row_; }
  // Scrolls so that the whole row shows (its cell is made if needed).
  void showRow(int row);

 protected:
  ListView();

 private:
  // Rows and edges in the list's own frame (0 at its bottom, height at its top).
  float Height() const { return ContentSize().height; }
  float CellTop(const ListViewCell* c) const;
  float CellBottom(const ListViewCell* c) const;
  ListViewCell* MakeCell(int row);
  void BuildVisibleRows(float top_in_content);
  bool AppendBack();
  bool AppendFront();
  void RemoveOutside();
  int RowForTouch(eng::Vec2 local) const;
  bool EndedOnMenuItem(ListViewCell* cell, eng::Touch* t) const;
  bool RowsFillList() const;
  void Fling(float distance);
  void OnFlingEnded(bool upward);
  void SnapFirstRow();
  void SnapLastRow();
  void Snap(float distance);
  void ComeToRest();
  void StopScrolling();
  int64_t Now() const;
  void Notify(void (ListViewDelegate::*op)(ListView*, ListViewProtrolData*), int row);

  eng::Layer* content_ = nullptr;  // retained as a child
  ListViewDelegate* delegate_ = nullptr;
  Clock clock_;
  int total_rows_ = 0;
  int first_row_ = 0;
  int visible_count_ = 0;
  int selected_row_ = -1;
  int touched_row_ = -1;
  int scroll_state_ = kIdle;
  int slide_dir_ = kSlideNone;
  bool slid_ = false;
  bool shown_once_ = false;
  bool enabled_ = true;
  int tracking_id_ = -1;
  eng::Vec2 touch_start_, touch_last_;
  float content_start_y_ = 0;
  int64_t start_time_ = 0;
  float click_tolerance_ = 5;
  int key_row_ = -1;
  float duration_ = 0.4f;
};
