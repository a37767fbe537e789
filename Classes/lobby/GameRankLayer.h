#pragma once
// The rank list dialog. Opens empty; when the end record of the rank rows arrives the
// session calls SetMeRank and then LoadGameRankList, which builds the scrolling list from
// the stored rows (g_GlobalUnits.rank_list, not owned here). Added by the lobby with tag 15.
#include "Classes/lobby/LobbyDialogLayer.h"

namespace eng {
class CharAtlas;
class Menu;
}  // namespace eng
class ListViewGameRankLayer;

class GameRankLayer : public LobbyDialogLayer {
 public:
  ENG_CREATABLE;
  static GameRankLayer* create(eng::Node* listener);

  void SetMeRank(int rank);
  void LoadGameRankList();

  ListViewGameRankLayer* listLayer() const { return list_layer_; }
  eng::CharAtlas* ownRankLabel() const { return own_rank_label_; }
  eng::Sprite* beyondMark() const { return beyond_mark_; }

 protected:
  GameRankLayer() = default;
  bool init(eng::Node* listener);

 private:
  eng::Menu* menu_ = nullptr;
  ListViewGameRankLayer* list_layer_ = nullptr;  // a child of the panel
  eng::CharAtlas* own_rank_label_ = nullptr;
  eng::Sprite* beyond_mark_ = nullptr;
};
