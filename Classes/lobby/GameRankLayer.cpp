/*
 * Shows the user's own rank and a list of rank rows that is filled in later. init builds the panel
 * with the rank number and the mark hidden, so the dialog can open before the reply is there.
 * SetMeRank then reveals the number, and LoadGameRankList puts a fresh list layer on the panel.
 */
#include "Classes/lobby/GameRankLayer.h"

#include <cstdio>

#include "Classes/lobby/ListViewGameRankLayer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

GameRankLayer* GameRankLayer::create(eng::Node* listener) {
  auto* layer = eng::MakeAutoreleased<GameRankLayer>();
  return layer->init(listener) ? layer : nullptr;
}

bool GameRankLayer::init(eng::Node* listener) {
  InitBackdrop(100, true);
  const float px = ProX();
  panel_ = eng::Sprite::Create("game04.png");
  if (panel_ == nullptr) return false;
  panel_->SetPosition(PicWidth() / 2, PicHeight() / 2);
  AddChild(panel_);

  menu_ = eng::Menu::Create();
  menu_->SetPosition(0, 0);
  panel_->AddChild(menu_, 4);
  auto* close = eng::MenuItemImage::Create("bt_closed_0.png", "bt_closed_1.png",
                                           [this](eng::Node* s) { cancelMenuItemCallback(s); });
  if (close == nullptr) return false;
  close->SetPosition(550 * px, 390 * px);
  menu_->AddChild(close);

  own_rank_label_ = eng::CharAtlas::Create("", "ranknum.png", 15, 22, '0');
  own_rank_label_->SetPosition(200 * px, 330 * px);
  own_rank_label_->SetVisible(false);
  panel_->AddChild(own_rank_label_);

  beyond_mark_ = eng::Sprite::Create("rankfont.png");
  if (beyond_mark_ == nullptr) return false;
  beyond_mark_->SetPosition(280 * px, 340 * px);
  beyond_mark_->SetVisible(false);
  panel_->AddChild(beyond_mark_);

  AddForwarded(menu_);
  initDialog(listener, nullptr);
  return true;
}

void GameRankLayer::SetMeRank(int rank) {
  char text[12];
  // Ranks 1 to 199 are shown as they are. Anything else, 0 and negatives included, shows 200 with
  // the mark: 57 gives 57 without it, 350 gives 200 with it.
  if (rank >= 1 && rank <= 199) {
    std::snprintf(text, sizeof text, "%d", rank);
    beyond_mark_->SetVisible(false);
  } else {
    std::snprintf(text, sizeof text, "%d", 200);
    beyond_mark_->SetVisible(true);
  }
  own_rank_label_->SetString(text);
  own_rank_label_->SetVisible(true);
}

void GameRankLayer::LoadGameRankList() {
  // A second end record replaces the list instead of stacking another one.
  if (list_layer_ != nullptr) list_layer_->RemoveFromParent();
  // Assigned even when create fails, so the pointer does not go on naming the list removed above.
  list_layer_ = ListViewGameRankLayer::create();
  if (list_layer_ == nullptr) return;
  list_layer_->SetPosition(40 * ProX(), 30 * ProY());
  panel_->AddChild(list_layer_);
}
