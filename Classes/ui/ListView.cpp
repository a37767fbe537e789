/*
 * Scrolls a vertical list that holds cells for one unbroken run of rows, given by first_row_ and
 * visible_count_. The cells hang on content_, tagged with their row; scrolling moves content_,
 * adds rows at the end coming into view, and drops those outside once it rests. A touch runs from
 * OnTouchBegan through OnTouchMoved to OnTouchEnded, which settles the click and then chooses a
 * fling, a snap or rest. Unless interrupted, these finish in ComeToRest, which tells the delegate
 * the first row.
 */
#include "Classes/ui/ListView.h"

#include <cmath>
#include <cstdlib>

#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/core/Touch.h"
#include "engine/ui/Menu.h"

namespace {
constexpr int kScrollActionTag = 0x4C56;
}

// ---- cell ----------------------------------------------------------------------------------
ListViewCell* ListViewCell::node() {
  auto* cell = eng::MakeAutoreleased<ListViewCell>();
  cell->SetColor({255, 255, 255});
  cell->SetOpacity(0);
  cell->SetContentSize({0, 0});
  cell->SetTouchEnabled(true);
  return cell;
}

// ---- list ----------------------------------------------------------------------------------
ListView::ListView() = default;
ListView::~ListView() {
  // The scroll actions capture a bare this, so they must not run on if something else still holds
  // the content layer.
  if (content_ != nullptr) content_->StopAllActions();
}

ListView* ListView::viewWithMode(int mode, int) {
  if (mode != ListViewModeVertical) return nullptr;
  auto* list = eng::MakeAutoreleased<ListView>();
  list->SetColor({255, 255, 255});
  list->SetOpacity(0);
  list->content_ = eng::Layer::Create();
  list->content_->SetPosition(0, 0);
  list->AddChild(list->content_);
  list->SetClipToBounds(true);
  list->SetTouchPriority(kTouchPriority);
  list->SetTouchSwallow(false);
  list->SetTouchEnabled(true);
  return list;
}

// Microseconds, so 1.5 seconds gives 1500000. A replacement clock_ must use the same unit, because
// OnTouchEnded divides the span by 200.
int64_t ListView::Now() const {
  if (clock_) return clock_();
  return static_cast<int64_t>(std::llround(eng::Director::Shared().TotalTime() * 1e6));
}

void ListView::Notify(void (ListViewDelegate::*op)(ListView*, ListViewProtrolData*), int row) {
  if (delegate_ == nullptr) return;
  // The delegate may release the list during the call.
  eng::Ref<ListView> keep(this);
  ListViewProtrolData data;
  data.row = static_cast<uint32_t>(row < 0 ? 0 : row);
  (delegate_->*op)(this, &data);
}

float ListView::CellTop(const ListViewCell* c) const {
  // List coordinates grow upwards from 0 at the bottom edge to Height() at the top. With the
  // content at 30, a cell at 50 that is 40 high has its bottom at 80 and its top at 120.
  return content_->PositionY() + c->PositionY() + c->ContentSize().height;
}
float ListView::CellBottom(const ListViewCell* c) const {
  return content_->PositionY() + c->PositionY();
}

ListViewCell* ListView::cellAtRow(int row) const {
  if (row < 0 || content_ == nullptr) return nullptr;
  return dynamic_cast<ListViewCell*>(content_->GetChildByTag(row));
}

void ListView::selectCellAtRow(int row) {
  if (ListViewCell* c = cellAtRow(row)) c->setSelected(true);
}
void ListView::unselectCellAtRow(int row) {
  if (ListViewCell* c = cellAtRow(row)) c->setSelected(false);
}

ListViewCell* ListView::MakeCell(int row) {
  ListViewProtrolData data;
  data.row = static_cast<uint32_t>(row);
  if (delegate_ != nullptr) delegate_->ListView_cellForRow(this, &data);
  ListViewCell* cell = data.cell;
  // The placeholder has no height, so it takes no room and RowForTouch passes over it, but it
  // keeps the run unbroken for the rows placed next to it.
  if (cell == nullptr || cell->Parent() != nullptr) cell = ListViewCell::node();  // a skipped row
  cell->SetContentSize({ContentSize().width, cell->ContentSize().height});
  cell->SetPosition(0, 0);
  content_->AddChild(cell, row, row);
  return cell;
}

void ListView::BuildVisibleRows(float top_in_content) {
  float y = top_in_content;
  const float stop = top_in_content - Height();
  visible_count_ = 0;
  // With a height of 300, a top of 300 and rows of 80, y runs 300, 220, 140, 60, -20 and four rows
  // are built. Rows of no height leave y unchanged, so the loop goes on past them.
  for (int row = first_row_; row < total_rows_ && y > stop; ++row) {
    ListViewCell* cell = cellAtRow(row);
    if (cell == nullptr) cell = MakeCell(row);
    cell->SetPosition(0, y - cell->ContentSize().height);
    y -= cell->ContentSize().height;
    ++visible_count_;
  }
}

void ListView::OnEnter() {
  eng::LayerColor::OnEnter();
  if (!shown_once_) {
    shown_once_ = true;
    // The first load waits for the list to enter the scene, so the delegate can be set after
    // creation; rows built by an earlier reload are kept.
    if (visible_count_ == 0) {
      content_->SetContentSize(ContentSize());
      reload();
    }
  }
}

void ListView::OnExit() {
  if (tracking_id_ != -1) {
    // The dispatcher forgets the touch: without this no later touch would ever be claimed.
    tracking_id_ = -1;
    if (scroll_state_ == kTracking) scroll_state_ = kIdle;
  }
  eng::LayerColor::OnExit();
}

void ListView::reload() {
  // The top is read before the cells are removed, so a reload keeps the scroll position. Without a
  // first cell the rows start at the list's top edge: height 300 with the content at 40 gives 260.
  float top = Height() - content_->PositionY();
  if (ListViewCell* first = cellAtRow(first_row_); first != nullptr && visible_count_ > 0)
    top = first->PositionY() + first->ContentSize().height;
  content_->RemoveAllChildren();
  visible_count_ = 0;
  ListViewProtrolData data;
  if (delegate_ != nullptr) delegate_->ListView_numberOfCells(this, &data);
  // Rows are indexed as int; a count beyond that is cut rather than wrapped.
  total_rows_ = data.row_count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(data.row_count);
  // If the list shrank, the run is pulled back inside it: first row 8 with a new total of 5
  // becomes 4.
  if (first_row_ >= total_rows_) first_row_ = total_rows_ > 0 ? total_rows_ - 1 : 0;
  if (selected_row_ >= total_rows_) selected_row_ = -1;
  touched_row_ = -1;
  BuildVisibleRows(top);
}

void ListView::clear() {
  // Stopped first, so that a fling's callback does not arrive for rows that are gone.
  content_->StopAllActions();
  content_->RemoveAllChildren();
  total_rows_ = 0;
  first_row_ = 0;
  visible_count_ = 0;
  selected_row_ = touched_row_ = -1;
  scroll_state_ = kIdle;
  tracking_id_ = -1;
  content_->SetPosition(0, 0);
}

// Adds one row below the run. False means there is nothing to add, which ends the callers' loops.
bool ListView::AppendBack() {
  const int last = first_row_ + visible_count_ - 1;
  if (visible_count_ == 0 || last + 1 >= total_rows_) return false;
  ListViewCell* prev = cellAtRow(last);
  ListViewCell* cell = MakeCell(last + 1);
  cell->SetPosition(0, prev->PositionY() - cell->ContentSize().height);
  ++visible_count_;
  return true;
}

bool ListView::AppendFront() {
  if (visible_count_ == 0 || first_row_ <= 0) return false;
  ListViewCell* next = cellAtRow(first_row_);
  ListViewCell* cell = MakeCell(first_row_ - 1);
  // The new row is stacked above the others, which keep their positions, so nothing on screen
  // jumps.
  cell->SetPosition(0, next->PositionY() + next->ContentSize().height);
  --first_row_;
  ++visible_count_;
  return true;
}

void ListView::RemoveOutside() {
  // One cell is kept in any case, since snapping and appending measure from a cell that exists.
  while (visible_count_ > 1) {
    ListViewCell* c = cellAtRow(first_row_);
    if (c == nullptr || CellBottom(c) < Height()) break;
    content_->RemoveChild(c);
    ++first_row_;
    --visible_count_;
  }
  while (visible_count_ > 1) {
    ListViewCell* c = cellAtRow(first_row_ + visible_count_ - 1);
    if (c == nullptr || CellTop(c) > 0) break;
    content_->RemoveChild(c);
    --visible_count_;
  }
}

int ListView::RowForTouch(eng::Vec2 local) const {
  for (int row = first_row_; row < first_row_ + visible_count_; ++row) {
    const ListViewCell* c = cellAtRow(row);
    if (c == nullptr || c->ContentSize().height <= 0) continue;
    // Both edges count, so a touch exactly between two rows goes to the upper one, which is tried
    // first.
    if (local.y >= CellBottom(c) && local.y <= CellTop(c) && local.x >= 0 &&
        local.x <= ContentSize().width)
      return row;
  }
  return -1;
}

// Tells whether the built rows can cover the list; if not, it is lined up by its first row instead
// of its last.
bool ListView::RowsFillList() const {
  float sum = 0;
  for (int row = first_row_; row < first_row_ + visible_count_; ++row)
    if (const ListViewCell* c = cellAtRow(row)) sum += c->ContentSize().height;
  return sum >= Height();
}

bool ListView::EndedOnMenuItem(ListViewCell* cell, eng::Touch* t) const {
  std::vector<eng::Node*> stack(cell->Children().begin(), cell->Children().end());
  while (!stack.empty()) {
    eng::Node* n = stack.back();
    stack.pop_back();
    if (auto* menu = dynamic_cast<eng::Menu*>(n); menu && menu->ItemForTouch(t)) return true;
    stack.insert(stack.end(), n->Children().begin(), n->Children().end());
  }
  return false;
}

void ListView::StopScrolling() { content_->StopActionByTag(kScrollActionTag); }

bool ListView::OnTouchBegan(eng::Touch* t) {
  // One finger is followed at a time; a second is refused until the first ends, is cancelled or
  // the list leaves the scene.
  if (!IsVisibleInTree() || !enabled_ || tracking_id_ != -1) return false;
  if (total_rows_ == 0 || visible_count_ == 0) return false;
  const eng::Vec2 local = ConvertToNodeSpace(t->Location());
  if (local.x < 0 || local.y < 0 || local.x > ContentSize().width || local.y > Height()) return false;
  const int row = RowForTouch(local);
  if (row < 0) return false;
  tracking_id_ = t->Id();
  touch_start_ = touch_last_ = local;
  content_start_y_ = content_->PositionY();
  start_time_ = Now();
  touched_row_ = row;
  slid_ = false;
  slide_dir_ = kSlideNone;
  // A touch during a fling or snap halts the content where it is, and the drag goes on from there.
  StopScrolling();
  scroll_state_ = kTracking;
  Notify(&ListViewDelegate::ListView_didScrollStart, first_row_);
  return true;
}

void ListView::OnTouchMoved(eng::Touch* t) {
  if (tracking_id_ != t->Id() || scroll_state_ != kTracking) return;
  const eng::Vec2 local = ConvertToNodeSpace(t->Location());
  if (local.x < 0 || local.y < 0 || local.x > ContentSize().width || local.y > Height()) return;
  // A slide needs one percent of the window height, 7.2 for 720. It is measured from the start of
  // the touch, so coming back near it resets the direction to none, while slid_ stays true for the
  // click test.
  const float threshold = eng::Director::Shared().WinSize().height / 100.0f;
  const float dy_world = t->Location().y - t->StartLocation().y;
  slide_dir_ = dy_world >= threshold ? kSlideUp : dy_world <= -threshold ? kSlideDown : kSlideNone;
  touch_last_ = local;
  if (slide_dir_ == kSlideNone) return;
  slid_ = true;
  // Worked out from the start rather than added up: content at 100 and a finger going from 50 to
  // 90 gives 140.
  content_->SetPosition(content_->PositionX(), content_start_y_ + (local.y - touch_start_.y));
  if (slide_dir_ == kSlideUp) {
    while (visible_count_ > 0 && CellBottom(cellAtRow(first_row_ + visible_count_ - 1)) >= 0 &&
           AppendBack()) {
    }
  } else {
    while (visible_count_ > 0 && CellTop(cellAtRow(first_row_)) <= Height() && AppendFront()) {
    }
  }
  if (touched_row_ != selected_row_) unselectCellAtRow(touched_row_);
}

void ListView::OnTouchEnded(eng::Touch* t) {
  if (tracking_id_ != t->Id()) return;
  tracking_id_ = -1;
  // The click below may make the delegate let go of the list, and the scrolling choice after it
  // still uses members.
  eng::Ref<ListView> keep(this);
  duration_ = 0.4f;
  const eng::Vec2 local = ConvertToNodeSpace(t->Location());
  const bool inside =
      local.x >= 0 && local.y >= 0 && local.x <= ContentSize().width && local.y <= Height();

  // The click is decided on the rows as they stand under the finger now.
  const int end_row = inside ? RowForTouch(local) : -1;
  if (end_row >= 0 && end_row == touched_row_) {
    const eng::Vec2 moved = t->Location() - t->StartLocation();
    // A finger that slid but came back within the tolerance on both axes still clicks.
    const bool near = std::fabs(moved.x) <= click_tolerance_ && std::fabs(moved.y) <= click_tolerance_;
    if (!slid_ || near) {
      if (selected_row_ >= 0 && selected_row_ != end_row) unselectCellAtRow(selected_row_);
      selected_row_ = end_row;
      ListViewCell* cell = cellAtRow(end_row);
      // When the touch ends on a menu item in the cell, the row is remembered as selected but not
      // reported as clicked.
      if (cell != nullptr && !EndedOnMenuItem(cell, t)) {
        cell->setSelected(true);
        Notify(&ListViewDelegate::ListView_didClickCellAtRow, end_row);
      }
    } else if (touched_row_ != selected_row_) {
      unselectCellAtRow(touched_row_);
    }
  } else {
    if (touched_row_ != selected_row_) unselectCellAtRow(touched_row_);
    touched_row_ = -1;
  }

  // Integer units of 200 microseconds; a zero span never divides.
  const int64_t units = (Now() - start_time_) / 200;
  const float d = touch_last_.y - touch_start_.y;
  // A fling needs at least 300 units (60 ms) and more than 0.1 points per unit. A drag of 100
  // points in 100 ms is 500 units at 0.2 and flings by 300; over 400 ms it is 0.05 and snaps.
  if (slide_dir_ == kSlideNone) {
    ComeToRest();
  } else if (units >= 300 && std::fabs(d / static_cast<float>(units)) > 0.1f) {
    Fling(3 * d);
  } else if (slide_dir_ == kSlideUp && RowsFillList()) {
    SnapLastRow();
  } else {
    SnapFirstRow();
  }
}

void ListView::OnTouchCancelled(eng::Touch* t) {
  if (tracking_id_ != t->Id()) return;
  tracking_id_ = -1;
  if (touched_row_ != selected_row_) unselectCellAtRow(touched_row_);
  touched_row_ = -1;
  // No click, fling or snap follows a cancelled touch; the content stays where the drag left it.
  ComeToRest();
}

void ListView::Fling(float distance) {
  scroll_state_ = kFlinging;
  const bool upward = distance > 0;
  if (upward) {
    int r = first_row_ + visible_count_ - 1;
    // Rows for the whole distance are built beforehand, because none are added while the action
    // runs. For a distance of 300, rows are appended until the last bottom is at -300 or lower.
    while (r < total_rows_ - 1 && distance > -CellBottom(cellAtRow(r))) {
      if (!AppendBack()) break;
      r = first_row_ + visible_count_ - 1;
    }
    if (r == total_rows_ - 1) {
      // The member is halved, not a copy, so a snap back from OnFlingEnded also takes 0.2 instead
      // of 0.4 seconds.
      duration_ /= 2;
      const ListViewCell* c = cellAtRow(r);
      // Leaves a fifth of the last row in view at the top. With height 300, a row of 50 and its
      // bottom at -100 the limit is 390, which puts the bottom at 290.
      const float limit = Height() - c->ContentSize().height / 5 - CellBottom(c);
      if (distance > limit) distance = limit;
    }
  } else {
    int f = first_row_;
    while (f > 0 && -distance > Height() - CellTop(cellAtRow(f))) {
      if (!AppendFront()) break;
      f = first_row_;
    }
    if (f == 0) {
      duration_ /= 2;
      const ListViewCell* c = cellAtRow(0);
      // The mirror case: a fifth of row 0 stays in view at the bottom. A row of 50 with its top at
      // 300 gives -290, so the top ends at 10.
      const float limit = c->ContentSize().height / 5 - CellTop(c);
      if (distance < limit) distance = limit;
    }
  }
  // The action lives on our own content layer, which never outlives the list's actions.
  auto* move = eng::EaseOut(eng::MoveBy::Create(duration_, {0, distance}), 3);
  auto* seq = eng::Sequence::Create(
      {move, eng::CallFunc::Create([this, upward] { OnFlingEnded(upward); })});
  // The tag lets StopScrolling end this action when a new touch begins.
  seq->SetTag(kScrollActionTag);
  content_->RunAction(seq);
}

void ListView::OnFlingEnded(bool upward) {
  const bool fills = RowsFillList();
  if (upward && fills) {
    const ListViewCell* last = cellAtRow(total_rows_ - 1);
    // A bottom above 0 means the fling overshot and left a gap below the last row; a null cell
    // means the end was not reached.
    if (last != nullptr && CellBottom(last) > 0) {
      SnapLastRow();
      return;
    }
    ComeToRest();
    return;
  }
  const ListViewCell* row0 = cellAtRow(0);
  // Either there is a gap above row 0, or the rows are too few to fill the list and belong at the
  // top.
  if ((row0 != nullptr && CellTop(row0) < Height()) || !fills) {
    SnapFirstRow();
    return;
  }
  ComeToRest();
}

void ListView::SnapFirstRow() {
  const int row = first_row_;
  const ListViewCell* c = cellAtRow(row);
  if (c == nullptr) return ComeToRest();
  // A top at 280 in a height of 300 moves the content up by 20; a top at 320 moves it down by 20.
  Snap(Height() - CellTop(c));
}

void ListView::SnapLastRow() {
  const int row = first_row_ + visible_count_ - 1;
  const ListViewCell* c = cellAtRow(row);
  if (c == nullptr) return ComeToRest();
  Snap(-CellBottom(c));
}

void ListView::Snap(float distance) {
  scroll_state_ = kSnapping;
  auto* move = eng::EaseInOut(eng::MoveBy::Create(duration_, {0, distance}), 2);
  auto* seq = eng::Sequence::Create({move, eng::CallFunc::Create([this] { ComeToRest(); })});
  seq->SetTag(kScrollActionTag);
  content_->RunAction(seq);
}

void ListView::ComeToRest() {
  scroll_state_ = kIdle;
  // Rows outside go first, so the row reported below is the topmost one left in view.
  RemoveOutside();
  slide_dir_ = kSlideNone;
  Notify(&ListViewDelegate::ListView_didScrollToRow, first_row_);
}
