// The list as a keyboard control: a row of its own for the keys, kept in view.
#include "Classes/ui/ListView.h"

void ListView::showRow(int row) {
  if (row < 0 || row >= total_rows_ || content_ == nullptr) return;
  StopScrolling();
  scroll_state_ = kIdle;
  // Build rows up to the wanted one, then move the content so that it shows whole.
  for (int guard = 0; cellAtRow(row) == nullptr && guard < total_rows_; ++guard) {
    const bool grew = row >= first_row_ + visible_count_ ? AppendBack() : AppendFront();
    if (!grew) break;
  }
  ListViewCell* cell = cellAtRow(row);
  if (cell == nullptr) return;
  const float top = CellTop(cell), bottom = CellBottom(cell);
  if (bottom < 0)
    content_->SetPosition(0, content_->PositionY() - bottom);
  else if (top > Height())
    content_->SetPosition(0, content_->PositionY() - (top - Height()));
  // Fill what came into view, then drop what left it.
  for (int guard = 0; guard < total_rows_; ++guard) {
    ListViewCell* last = cellAtRow(first_row_ + visible_count_ - 1);
    if (last == nullptr || CellBottom(last) <= 0 || !AppendBack()) break;
  }
  for (int guard = 0; guard < total_rows_; ++guard) {
    ListViewCell* first = cellAtRow(first_row_);
    if (first == nullptr || CellTop(first) >= Height() || !AppendFront()) break;
  }
  RemoveOutside();
}

void ListView::OnFocusChanged(bool focused) {
  if (!focused) return;
  if (key_row_ < first_row_ || key_row_ >= first_row_ + visible_count_ || key_row_ >= total_rows_)
    key_row_ = total_rows_ > 0 ? first_row_ : -1;
  showRow(key_row_);
}

bool ListView::OnFocusedKey(const eng::KeyPress& key) {
  if (key.code != eng::kKeyUp && key.code != eng::kKeyDown) return false;
  const int next = key_row_ + (key.code == eng::kKeyDown ? 1 : -1);
  // At either end the arrow is still the list's: the ring stays on the row.
  if (next >= 0 && next < total_rows_) {
    key_row_ = next;
    showRow(key_row_);
  }
  return true;
}

void ListView::PressFocused() {
  if (key_row_ < 0 || key_row_ >= total_rows_) return;
  showRow(key_row_);
  ListViewCell* cell = cellAtRow(key_row_);
  if (cell == nullptr) return;
  if (selected_row_ >= 0 && selected_row_ != key_row_) unselectCellAtRow(selected_row_);
  selected_row_ = key_row_;
  cell->setSelected(true);
  Notify(&ListViewDelegate::ListView_didClickCellAtRow, key_row_);
}

std::optional<eng::Rect> ListView::FocusBox() const {
  if (const ListViewCell* cell = cellAtRow(key_row_)) return cell->WorldBoundingBox();
  return std::nullopt;
}
