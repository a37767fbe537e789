#pragma once
// The round's result window: names, the two per-chair columns, scores and one hand with its
// melds. Built hidden by the view at a game end and shown three seconds later.
#include <cstdint>

#include "Classes/table/TablePopup.h"
#include "Classes/table/TableRecords.h"
#include "Classes/table/TableWindows.h"
#include "Classes/table/WallCheck.h"
#include "engine/nodes/Sprite.h"

class GameResultLayer : public CTablePopup {
 public:
  ENG_CREATABLE;
  static GameResultLayer* create(ITableRound* owner);
  void SetResultInfo(std::uint16_t own_chair, const tagEndInfo& info);
  // The fair shuffle's check: a line under the scores (none for kNone and kPending).
  void SetWallCheck(WallCheck::Outcome outcome);
  eng::Node* WallCheckLine() const { return wall_check_; }
  void menubtStart();
  void menubtReturn();
  eng::Node* ScoreSheet() const { return sheet_; }
  eng::Node* WinBanner(int i) const { return banners_[i]; }

 protected:
  GameResultLayer() = default;
  bool init(ITableRound* owner);
  bool initDialog();

  ITableRound* owner_ = nullptr;  // the view owns this window
  eng::Sprite* sheet_ = nullptr;
  eng::Sprite* banners_[4] = {};
  eng::Node* wall_check_ = nullptr;
};
