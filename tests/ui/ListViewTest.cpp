// The list view in the headless harness: rows on demand, tracking, flings, snapping,
// clicks with their tolerance, menu items inside cells, reloads and clipping.
#include <gtest/gtest.h>

#include <vector>

#include "Classes/ui/ListView.h"
#include "engine/Engine.h"
#include "engine/testing/Harness.h"
#include "engine/testing/TestPictures.h"

namespace {

constexpr float kListX = 100, kListY = 100, kListW = 400, kListH = 300;

class RowsDelegate : public ListViewDelegate {
 public:
  int rows = 0;
  float row_height = 50;
  bool menu_in_cells = false;
  int menu_hits = 0;
  std::vector<int> clicks, starts, rests, built;

  void ListView_numberOfCells(ListView*, ListViewProtrolData* d) override {
    d->row_count = static_cast<uint32_t>(rows);
  }
  void ListView_cellForRow(ListView*, ListViewProtrolData* d) override {
    ListViewCell* cell = ListViewCell::node();
    cell->SetContentSize({kListW, row_height});
    // Opaque red rows show where cells draw.
    cell->SetColor({255, 0, 0});
    cell->SetOpacity(255);
    if (menu_in_cells) {
      eng::Menu* menu = eng::Menu::Create();
      menu->SetPosition(0, 0);
      auto* item = eng::MenuItem::Create([this](eng::Node*) { ++menu_hits; });
      item->SetContentSize({60, 40});
      item->SetPosition(340, row_height / 2);
      menu->AddChild(item);
      cell->AddChild(menu);
    }
    built.push_back(static_cast<int>(d->row));
    d->cell = cell;
  }
  void ListView_didClickCellAtRow(ListView*, ListViewProtrolData* d) override {
    clicks.push_back(static_cast<int>(d->row));
  }
  void ListView_didScrollToRow(ListView*, ListViewProtrolData* d) override {
    rests.push_back(static_cast<int>(d->row));
  }
  void ListView_didScrollStart(ListView*, ListViewProtrolData* d) override {
    starts.push_back(static_cast<int>(d->row));
  }
};

class ListViewTest : public ::testing::Test {
 protected:
  void Show(int rows, float row_height = 50) {
    delegate_.rows = rows;
    delegate_.row_height = row_height;
    eng::Scene* scene = eng::Scene::Create();
    list_ = ListView::viewWithMode(ListViewModeVertical, 0);
    list_->SetContentSize({kListW, kListH});
    list_->SetPosition(kListX, kListY);
    list_->setDelegate(&delegate_);
    scene->AddChild(list_);
    h_.Run(scene);
  }
  // Window point of a point of the list's own frame.
  static eng::Vec2 At(float x, float y) { return {kListX + x, kListY + y}; }
  // A slow straight drag (well under the fling speed), then release.
  void SlowDrag(eng::Vec2 from, eng::Vec2 to, bool release = true) {
    h_.TouchDown(from);
    h_.Step();
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
      h_.TouchMove({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
      h_.Advance(0.3);
    }
    if (release) h_.TouchUp(to);
    h_.Advance(1.0);  // past any snap
  }
  float RowTop(int row) const {
    ListViewCell* c = list_->cellAtRow(row);
    EXPECT_NE(c, nullptr) << "row " << row << " has no cell";
    return c ? list_->contentLayer()->PositionY() + c->PositionY() + c->ContentSize().height : 0;
  }
  float RowBottom(int row) const { return RowTop(row) - delegate_.row_height; }

  eng::testing::Harness h_{{.width = 960, .height = 640}};
  RowsDelegate delegate_;
  ListView* list_ = nullptr;
};

TEST_F(ListViewTest, ShowsOnlyTheRowsThatFit) {
  Show(20);
  EXPECT_EQ(list_->totalRows(), 20);
  EXPECT_EQ(list_->firstRow(), 0);
  EXPECT_EQ(list_->visibleCount(), 6);
  EXPECT_FLOAT_EQ(RowTop(0), kListH);
  EXPECT_FLOAT_EQ(RowBottom(5), 0);
}

TEST_F(ListViewTest, ShortListSnapsRowZeroBackToTheTop) {
  Show(3);
  SlowDrag(At(200, 160), At(200, 260));  // on row 2
  EXPECT_EQ(list_->scrollState(), ListView::kIdle);
  EXPECT_FLOAT_EQ(RowTop(0), kListH);
  ASSERT_FALSE(delegate_.rests.empty());
  EXPECT_EQ(delegate_.rests.back(), 0);
  EXPECT_TRUE(delegate_.clicks.empty());
}

TEST_F(ListViewTest, DraggingPastTheLastRowBringsItsBottomBackToTheListBottom) {
  Show(10);  // 500 points of rows in a 300-point list
  SlowDrag(At(200, 20), At(200, 290));
  SlowDrag(At(200, 20), At(200, 290));  // now well past the last row
  EXPECT_EQ(list_->scrollState(), ListView::kIdle);
  EXPECT_FLOAT_EQ(RowBottom(9), 0);
  // Rows that left the top at rest have no cells any more.
  EXPECT_EQ(list_->firstRow(), 4);
  EXPECT_EQ(list_->visibleCount(), 6);
}

TEST_F(ListViewTest, ClickToleranceIsFivePoints) {
  struct Case {
    const char* what;
    float overshoot;  // how far the finger goes first (past the 6.4-point slide threshold)
    float end_dy;     // where it is let go, from the start
    bool clicked;
  };
  const Case cases[] = {
      {"still tap", 0, 0, true},
      {"4 points", 0, 4, true},
      {"slid, back to 4 points", 20, 4, true},
      {"slid, back to 6 points", 20, 6, false},
      {"slid 30 points", 0, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show(10);
    delegate_.clicks.clear();
    const eng::Vec2 start = At(200, 275);  // row 0
    h_.TouchDown(start);
    h_.Step();
    if (c.overshoot != 0) {
      h_.TouchMove({start.x, start.y - c.overshoot});
      h_.Advance(0.2);
    }
    h_.TouchMove({start.x, start.y - c.end_dy});
    h_.Advance(0.2);
    h_.TouchUp({start.x, start.y - c.end_dy});
    h_.Advance(1.0);
    if (c.clicked) {
      ASSERT_EQ(delegate_.clicks.size(), 1u);
      EXPECT_EQ(delegate_.clicks[0], 0);
      EXPECT_EQ(list_->selectedRow(), 0);
      EXPECT_TRUE(list_->cellAtRow(0)->isSelected());
    } else {
      EXPECT_TRUE(delegate_.clicks.empty());
    }
  }
}

TEST_F(ListViewTest, MenuItemInsideACellSelectsTheRowWithoutAClick) {
  delegate_.menu_in_cells = true;
  Show(10);
  h_.Tap(At(340, 175));  // the item of row 2
  h_.Advance(0.5);
  EXPECT_EQ(delegate_.menu_hits, 1);
  EXPECT_TRUE(delegate_.clicks.empty());
  EXPECT_EQ(list_->selectedRow(), 2);
  EXPECT_FALSE(list_->cellAtRow(2)->isSelected());
  // Beside the item the same row is clicked as usual.
  h_.Tap(At(100, 175));
  h_.Advance(0.5);
  EXPECT_EQ(delegate_.menu_hits, 1);
  ASSERT_EQ(delegate_.clicks.size(), 1u);
  EXPECT_EQ(delegate_.clicks[0], 2);
}

TEST_F(ListViewTest, ReloadShowsTheNewRowCountFromTheCurrentPosition) {
  Show(30);
  SlowDrag(At(200, 20), At(200, 220));  // four rows up, snapped to a row edge
  const int first = list_->firstRow();
  const float top = RowTop(first);
  ASSERT_GT(first, 0);
  delegate_.rows = 50;
  delegate_.built.clear();
  list_->reload();
  EXPECT_EQ(list_->totalRows(), 50);
  EXPECT_EQ(list_->firstRow(), first);
  EXPECT_FLOAT_EQ(RowTop(first), top);
  EXPECT_EQ(delegate_.built.front(), first);
  // Fewer rows than the first shown one: the list starts at the last row there is.
  delegate_.rows = 2;
  list_->reload();
  EXPECT_EQ(list_->totalRows(), 2);
  EXPECT_LE(list_->firstRow(), 1);
  EXPECT_LE(list_->visibleCount(), 2);
  // Nothing at all: no cells, and touches are not claimed.
  delegate_.rows = 0;
  list_->reload();
  EXPECT_EQ(list_->visibleCount(), 0);
  EXPECT_EQ(list_->contentLayer()->ChildCount(), 0u);
  h_.Tap(At(200, 200));
  EXPECT_TRUE(delegate_.starts.empty() || delegate_.starts.size() == 1u);
}

TEST_F(ListViewTest, CellsNeverDrawOutsideTheList) {
  Show(40);
  // Mid-drag, rows stick out above and below the list.
  SlowDrag(At(200, 30), At(200, 145), /*release=*/false);
  h_.Capture();
  h_.Screenshot(h_.TempDir() + "/listview_clip.png");
  // Pixels: rows from the top left of the window, y down.
  const int top_px = 640 - static_cast<int>(kListY + kListH);
  const int bottom_px = 640 - static_cast<int>(kListY);
  auto red = [&](int x, int y) {
    eng::Color4 p = h_.Pixel(x, y);
    return p.r > 200 && p.g < 50 && p.b < 50;
  };
  EXPECT_TRUE(red(300, top_px + 5));
  EXPECT_TRUE(red(300, bottom_px - 5));
  EXPECT_FALSE(red(300, top_px - 5));
  EXPECT_FALSE(red(300, bottom_px + 5));
  EXPECT_FALSE(red(static_cast<int>(kListX) - 5, 300));
  EXPECT_FALSE(red(static_cast<int>(kListX + kListW) + 5, 300));
  h_.TouchUp(At(200, 145));
  h_.Advance(1.0);
}

TEST_F(ListViewTest, TenThousandRowsKeepOnlyTheVisibleCells) {
  Show(10000, 40);
  for (int i = 0; i < 6; ++i) {
    h_.Drag(At(200, 20), At(200, 290), 4);  // fast: a fling
    h_.Advance(1.5);
    EXPECT_EQ(list_->scrollState(), ListView::kIdle);
    EXPECT_LE(list_->contentLayer()->ChildCount(), 9u);  // 300 / 40 plus partial rows
    EXPECT_EQ(static_cast<int>(list_->contentLayer()->ChildCount()), list_->visibleCount());
  }
  EXPECT_GT(list_->firstRow(), 20);
  EXPECT_LT(delegate_.built.size(), 2000u);
}

TEST_F(ListViewTest, FlingUpStopsAtTheEndAndDownAtRowZero) {
  Show(12);
  h_.Drag(At(200, 20), At(200, 290), 4);
  h_.Advance(2.0);
  EXPECT_FLOAT_EQ(RowBottom(11), 0);
  h_.Drag(At(200, 280), At(200, 10), 4);
  h_.Advance(2.0);
  EXPECT_FLOAT_EQ(RowTop(0), kListH);
  EXPECT_EQ(list_->firstRow(), 0);
}

TEST_F(ListViewTest, AReleaseInTheSameInstantNeverDividesByZero) {
  Show(20);
  list_->setClock([] { return int64_t{5'000'000}; });  // time stands still
  SlowDrag(At(200, 20), At(200, 220));
  EXPECT_EQ(list_->scrollState(), ListView::kIdle);
  // Snapped to a row edge, not flung.
  EXPECT_FLOAT_EQ(RowBottom(list_->firstRow() + list_->visibleCount() - 1), 0);
}

TEST_F(ListViewTest, ANewTouchStopsARunningFling) {
  Show(200);
  h_.Drag(At(200, 20), At(200, 290), 4);
  ASSERT_EQ(list_->scrollState(), ListView::kFlinging);
  h_.TouchDown(At(200, 150));
  h_.Step();
  EXPECT_EQ(list_->scrollState(), ListView::kTracking);
  const float y = list_->contentLayer()->PositionY();
  h_.Advance(0.5);
  EXPECT_FLOAT_EQ(list_->contentLayer()->PositionY(), y);
  h_.TouchUp(At(200, 150));
  h_.Advance(1.0);
  EXPECT_EQ(list_->scrollState(), ListView::kIdle);
}

TEST_F(ListViewTest, LeavingTheScreenMidTouchDoesNotLockTheList) {
  Show(10);
  h_.TouchDown(At(200, 275));
  h_.Step();
  ASSERT_EQ(list_->scrollState(), ListView::kTracking);
  eng::Ref<ListView> keep(list_);
  eng::Node* parent = list_->Parent();
  list_->RemoveFromParent(false);
  h_.TouchUp(At(200, 275));
  h_.Step();
  parent->AddChild(list_);
  h_.Step();
  h_.Tap(At(200, 225));
  h_.Advance(0.5);
  ASSERT_EQ(delegate_.clicks.size(), 1u);
  EXPECT_EQ(delegate_.clicks[0], 1);
}

}  // namespace
