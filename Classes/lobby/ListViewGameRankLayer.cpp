/*
 * Fills the rank list's rows from g_GlobalUnits.rank_list and moves a scroll marker beside them.
 * The first Draw schedules a single reload, on which the list asks this delegate for the row count
 * and then for cells. The count callback also works out scroll_range_, which the timer started in
 * init uses to turn the list's scroll position into a marker position. The two scroll callbacks
 * only fade the marker in and out, so its placing and its visibility are handled apart.
 */
#include "Classes/lobby/ListViewGameRankLayer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "Classes/lobby/LobbyDialogLayer.h"
#include "Classes/lobby/ToolServerRecords.h"
#include "Classes/net/TextField.h"
#include "Classes/shell/CGlobalUnits.h"
#include "engine/actions/Action.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"

ListViewGameRankLayer* ListViewGameRankLayer::create() {
  auto* layer = eng::MakeAutoreleased<ListViewGameRankLayer>();
  return layer->init() ? layer : nullptr;
}

ListViewGameRankLayer::~ListViewGameRankLayer() {
  // The list is null when init never ran. Otherwise the delegate is cleared so that the list
  // cannot call back into a destroyed layer.
  if (list_ != nullptr) list_->setDelegate(nullptr);
}

bool ListViewGameRankLayer::init() {
  const float px = LobbyDialogLayer::ProX();
  list_ = ListView::viewWithMode(ListViewModeVertical, 0);
  list_->SetContentSize({510 * px, 248 * px});
  list_->setDelegate(this);
  AddChild(list_, 0, kListTag);
  indicator_ = eng::Sprite::Create("email_0.png");
  if (indicator_ == nullptr) return false;
  indicator_->SetVisible(false);
  AddChild(indicator_, 8, kIndicatorTag);
  reload_pending_ = true;
  // The timer starts only after both children exist. Until the row count is known, scroll_range_
  // is 0 and the marker is held at the top.
  Schedule("indicator", [this](float dt) { UpdateIndicator(dt); }, 0.02f);
  return true;
}

void ListViewGameRankLayer::Draw(eng::Renderer&, const eng::Affine&, uint8_t) {
  if (!reload_pending_) return;
  // Cleared before scheduling, so that later frames do not queue another reload.
  reload_pending_ = false;
  // After this frame is drawn, not in the middle of drawing the list.
  ScheduleOnce("reload", [this](float) { list_->reload(); }, 0);
}

void ListViewGameRankLayer::ListView_numberOfCells(ListView* list, ListViewProtrolData* data) {
  const size_t n = g_GlobalUnits.rank_list.size();
  // The cap keeps the count within a signed 32-bit value, so the row + 1 printed in a cell cannot
  // overflow.
  data->row_count = static_cast<uint32_t>(std::min<size_t>(n, 0x7FFFFFFF));
  const float h = list->ContentSize().height;
  // The range is counted in whole groups of five rows, less the one in view: 20 rows in a list 248
  // high give (4 - 1) * 248 = 744. The signed cast matters below five rows, where 0 - 1 must give
  // a negative range, which UpdateIndicator takes as nothing to scroll.
  scroll_range_ = static_cast<int>((static_cast<int64_t>(n / 5) - 1) * h);
  indicator_->SetVisible(true);
  indicator_->SetScaleY(h / 350.0f);
  const float marker_h = indicator_->ContentSize().height * indicator_->ScaleY();
  indicator_->SetPosition(510 * LobbyDialogLayer::ProX(), h - marker_h * 0.5f);
}

void ListViewGameRankLayer::ListView_cellForRow(ListView* list, ListViewProtrolData* data) {
  // On a row past the end, a null record or a missing background the method returns without
  // setting data->cell.
  if (data->row >= g_GlobalUnits.rank_list.size()) return;
  const CMD_GR_UserRankInfo* row = g_GlobalUnits.rank_list[data->row];
  eng::Sprite* bg = eng::Sprite::Create("text_bg21.png");
  if (row == nullptr || bg == nullptr) return;
  const float px = LobbyDialogLayer::ProX();
  // The background is made before the cell because its height sets the height of the row.
  const float bh = bg->ContentSize().height;
  const eng::Color3 brown{88, 23, 0};

  ListViewCell* cell = ListViewCell::node();
  cell->SetContentSize({list->ContentSize().width, bh});
  cell->SetOpacity(0);
  cell->setColorBytes(255, 0, 0, 255);
  cell->setImageNames("text_bg21.png", "text_bg21.png");
  cell->setSelected(true);

  static const char* const kMedals[] = {"icon20.png", "icon21.png", "icon22.png"};
  // Rows count from 0, so rows 0 to 2 get the medals and row 3 is the first with a number, "4".
  if (data->row < 3) {
    if (eng::Sprite* medal = eng::Sprite::Create(kMedals[data->row])) {
      medal->SetPosition(90 * px, bh * 0.5f);
      cell->AddChild(medal, 1);
    }
  } else {
    char text[12];
    std::snprintf(text, sizeof text, "%" PRIu32, data->row + 1);
    eng::Label* pos = eng::Label::Create(text, "simhei", 20, {30, 25}, eng::HAlign::Center, eng::VAlign::Center);
    pos->SetColor(brown);
    pos->SetPosition(90 * px, bh * 0.5f);
    cell->AddChild(pos, 1);
  }
  eng::Label* name = eng::Label::Create(TextFieldUtf8(row->nickname), "simhei", 20, {155, 25},
                                        eng::HAlign::Center, eng::VAlign::Center);
  name->SetColor(brown);
  name->SetPosition(250 * px, bh * 0.5f);
  cell->AddChild(name, 1);
  // Twelve bytes just hold the longest value, "-2147483648", with its terminator.
  char score[12];
  std::snprintf(score, sizeof score, "%" PRId32, row->score);
  eng::Label* value = eng::Label::Create(score, "simhei", 20, {140, 25}, eng::HAlign::Center, eng::VAlign::Center);
  value->SetColor(brown);
  value->SetPosition(410 * px, bh * 0.5f);
  cell->AddChild(value, 1);

  // The background goes in at order 0, below the medal and labels at order 1.
  bg->SetPosition(cell->ContentSize().width * 0.5f, bh * 0.5f);
  cell->AddChild(bg, 0, 1);
  data->cell = cell;
}

void ListViewGameRankLayer::UpdateIndicator(float) {
  if (list_ == nullptr || indicator_ == nullptr) return;
  const float list_h = list_->ContentSize().height;
  const float y = list_->contentLayer()->PositionY();
  float fraction = 1;
  if (scroll_range_ > 0) {
    // Clamping keeps the marker within its track when the list is pulled past either end.
    const float c = std::clamp(y, 0.0f, static_cast<float>(scroll_range_));
    fraction = 1 - c / static_cast<float>(scroll_range_);
  }
  const auto h = static_cast<int16_t>(indicator_->ContentSize().height * indicator_->ScaleY());
  // Fraction 1 puts the marker's top edge at the list's top, fraction 0 its bottom edge at the
  // list's bottom. With a list 248 high, a marker 48 high and a range of 744, a position of 186
  // gives fraction 0.75 and y = 24 + 0.75 * 200 = 174.
  const int pos_y = static_cast<int>(h / 2.0f + fraction * (list_h - h));
  indicator_->SetPosition(510 * LobbyDialogLayer::ProX(), static_cast<float>(pos_y));
}

void ListViewGameRankLayer::ListView_didScrollStart(ListView*, ListViewProtrolData*) {
  // Both fades share one tag, and the running one is stopped first so that a fade in and a fade
  // out never work against each other.
  indicator_->StopActionByTag(kFadeTag);
  eng::Action* fade = eng::FadeIn::Create(0.5f);
  fade->SetTag(kFadeTag);
  indicator_->RunAction(fade);
}

void ListViewGameRankLayer::ListView_didScrollToRow(ListView*, ListViewProtrolData*) {
  indicator_->StopActionByTag(kFadeTag);
  eng::Action* fade = eng::FadeOut::Create(0.5f);
  fade->SetTag(kFadeTag);
  indicator_->RunAction(fade);
}
