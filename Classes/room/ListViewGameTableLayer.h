#pragma once
// The list of private tables: a layer holding a vertical list view (960 x 338 design
// points) whose rows are the records of g_GlobalUnits.private_table_list. Rows are built
// on demand and read the list by index, so the list must not change under a live layer
// without a reload (the window removes the layer before the list is requested again).
#include "Classes/ui/ListView.h"
#include "engine/core/Layer.h"

class ListViewGameTableLayer : public eng::Layer, public ListViewDelegate {
 public:
  ENG_CREATABLE;
  static constexpr float kDesignWidth = 960;
  static constexpr float kDesignHeight = 338;
  static ListViewGameTableLayer* create();
  ~ListViewGameTableLayer() override;

  ListView* GetListView() const { return list_; }

  void ListView_numberOfCells(ListView* list, ListViewProtrolData* data) override;
  void ListView_cellForRow(ListView* list, ListViewProtrolData* data) override;
  void ListView_didClickCellAtRow(ListView* list, ListViewProtrolData* data) override;
  void ListView_didScrollToRow(ListView*, ListViewProtrolData*) override {}
  void ListView_didScrollStart(ListView*, ListViewProtrolData*) override {}

 protected:
  ListViewGameTableLayer() = default;
  bool init();

 private:
  ListView* list_ = nullptr;  // a child
};
