// The fair shuffle at the table: the commitment is answered at once; the reveal's check goes
// into the result window (it comes after the game end) and, when it fails, into the log.
#include "Classes/table/CGameView.h"
#include "Classes/table/GameResultLayer.h"
#include "Classes/table/GameViewParts.h"
#include "engine/services/Log.h"

bool CGameView::OnSubShuffleCommit(const void* data, std::uint16_t size) {
  APPLY_RECORD(table_.OnShuffleCommit(data, size));
  Flush();
  return true;
}

bool CGameView::OnSubShuffleReveal(const void* data, std::uint16_t size) {
  APPLY_RECORD(table_.OnShuffleReveal(data, size));
  const WallCheck& check = table_.wall_check();
  if (check.outcome() == WallCheck::Outcome::kFailed)
    ENG_LOGE("Classes/CGameView: the wall check failed: %s", check.reason().c_str());
  if (auto* result = dynamic_cast<GameResultLayer*>(GetChildByTag(kTagResult)))
    result->SetWallCheck(check.outcome());
  return true;
}
