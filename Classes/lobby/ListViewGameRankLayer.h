#pragma once
// The rank list's rows: a ListView fed from g_GlobalUnits.rank_list (position, nickname and
// value per row; the first three positions as medals) and a scroll marker that fades in while
// the list moves.
#include "Classes/ui/DialogInterfaces.h"
#include "Classes/ui/ListView.h"
#include "engine/core/Layer.h"

namespace eng {
class Sprite;
}

class ListViewGameRankLayer : public eng::Layer, public ListViewDelegate, public InterfaceDialoglayer {
 public:
  ENG_CREATABLE;
  static constexpr int kListTag = 3;
  static constexpr int kIndicatorTag = 10;
  static constexpr int kFadeTag = 11;

  static ListViewGameRankLayer* create();

  // Does nothing (the rank list has no OK button).
  bool OnDialogLayerButtonEvent(uint8_t cmd) override { return false; }

  void ListView_numberOfCells(ListView* list, ListViewProtrolData* data) override;
  void ListView_cellForRow(ListView* list, ListViewProtrolData* data) override;
  void ListView_didClickCellAtRow(ListView* list, ListViewProtrolData* data) override {}
  void ListView_didScrollToRow(ListView* list, ListViewProtrolData* data) override;
  void ListView_didScrollStart(ListView* list, ListViewProtrolData* data) override;

  void Draw(eng::Renderer& r, const eng::Affine& to_world, uint8_t opacity) override;

  ListView* list() const { return list_; }
  eng::Sprite* indicator() const { return indicator_; }
  int scrollRange() const { return scroll_range_; }
  // Places the marker from the list's scroll position (every 0.02 s).
  void UpdateIndicator(float dt = 0);

 protected:
  ListViewGameRankLayer() = default;
  ~ListViewGameRankLayer() override;
  bool init();

 private:
  eng::Sprite* indicator_ = nullptr;
  ListView* list_ = nullptr;
  int scroll_range_ = 0;
  bool reload_pending_ = true;
};
