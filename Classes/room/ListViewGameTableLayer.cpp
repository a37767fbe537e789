/*
 * Shows the private tables as a scrolling list and turns a click on a row into a request to enter
 * that table. The layer acts as delegate of its child list view, which asks it for the row count
 * and then for cells one at a time. Both answers are read from the shared list at the moment of
 * the call and nothing is cached here, so row numbers are meaningful only while that list stays
 * unchanged. Clicks are passed up to the enclosing window, which decides what entering means.
 */
#include "Classes/room/ListViewGameTableLayer.h"

#include <cinttypes>
#include <cstdio>

#include "Classes/room/PrivateRoomLayer.h"
#include "Classes/room/PrivateTableList.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/Encoding.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"

namespace {

// Falls back to 1 when the screen proportion is not positive, since a zero factor would collapse
// the sizes and positions computed from it.
float Prox() {
  const float p = CGlobalScreen::getProportionX(0);
  return p > 0 ? p : 1;
}

// x is in design points and is scaled here. mid_y comes from the row background's content size and
// is used as it is.
eng::Label* RowLabel(const std::string& text, float box_width, float x, float mid_y) {
  eng::Label* label = eng::Label::Create(text, "simhei", 24, {box_width, 30},
                                         eng::HAlign::Center, eng::VAlign::Center);
  label->SetColor({255, 255, 255});
  label->SetPosition(x * Prox(), mid_y);
  return label;
}

}  // namespace

ListViewGameTableLayer* ListViewGameTableLayer::create() {
  auto* layer = eng::MakeAutoreleased<ListViewGameTableLayer>();
  return layer->init() ? layer : nullptr;
}

ListViewGameTableLayer::~ListViewGameTableLayer() {
  // The list view holds a plain pointer to this layer, so it is cleared in case the list outlives
  // its delegate.
  if (list_ != nullptr) list_->setDelegate(nullptr);
}

bool ListViewGameTableLayer::init() {
  const float prox = Prox();
  SetContentSize({kDesignWidth * prox, kDesignHeight * prox});
  list_ = ListView::viewWithMode(ListViewModeVertical, 0);
  if (list_ == nullptr) return false;
  list_->SetContentSize({kDesignWidth * prox, kDesignHeight * prox});
  list_->SetOpacity(0);
  list_->SetPosition(0, 0);
  list_->setDelegate(this);
  AddChild(list_, 3);
  return true;
}

void ListViewGameTableLayer::ListView_numberOfCells(ListView*, ListViewProtrolData* data) {
  data->row_count = static_cast<std::uint32_t>(privtab::List().size());
}

void ListViewGameTableLayer::ListView_cellForRow(ListView* list, ListViewProtrolData* data) {
  const auto& tables = privtab::List();
  // On this return and the next one data->cell is left untouched; it is set only once the cell is
  // complete.
  if (data->row >= tables.size()) return;  // the list changed under us: no cell
  const CMD_GR_CreateTableInfo& table = *tables[data->row];

  eng::Sprite* bg = eng::Sprite::Create("TableListbg.png");
  if (bg == nullptr) return;
  ListViewCell* cell = ListViewCell::node();
  const eng::Size bg_size = bg->ContentSize();
  cell->SetContentSize({list->ContentSize().width, bg_size.height});
  cell->SetOpacity(0);
  const float mid = bg_size.height / 2;
  bg->SetPosition(list->ContentSize().width / 2, mid);
  cell->AddChild(bg);

  char text[32];
  // Players see table_id + 1, the same number that the search compares with. Widening to 64 bits
  // first makes the id 4294967295 show as 4294967296 instead of wrapping to 0.
  std::snprintf(text, sizeof text, "%" PRIu64, std::uint64_t{table.table_id} + 1);
  cell->AddChild(RowLabel(text, 30, 60, mid));
  cell->AddChild(RowLabel(a2u(table.table_name), 350, 320, mid));
  std::snprintf(text, sizeof text, "%" PRId32, table.shown_value_2);
  cell->AddChild(RowLabel(text, 165, 585, mid));
  std::snprintf(text, sizeof text, "%" PRId32, table.shown_value_1);
  cell->AddChild(RowLabel(text, 150, 750, mid));
  if (table.has_password != 0) {
    if (eng::Sprite* lock = eng::Sprite::Create("lock.png")) {
      lock->SetPosition(893 * Prox(), mid);
      cell->AddChild(lock);
    }
  }
  data->cell = cell;
}

void ListViewGameTableLayer::ListView_didClickCellAtRow(ListView*, ListViewProtrolData* data) {
  // The window is the list layer's parent's parent (the layer sits on its background).
  eng::Node* background = Parent();
  // The cast gives null when the layer sits under some other kind of parent, and the click is then
  // dropped. The row needs no check here because EnterTable tests its range.
  auto* window = background != nullptr ? dynamic_cast<PrivateRoomLayer*>(background->Parent())
                                       : nullptr;
  if (window != nullptr) window->EnterTable(static_cast<int>(data->row));
}
