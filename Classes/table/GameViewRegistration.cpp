/*
 * Joins the room scene and the table view by passing the view's type as a template argument.
 */
#include "Classes/table/GameViewRegistration.h"

#include "Classes/room/CGameRoomScene.h"
#include "Classes/table/CGameView.h"

void RegisterGameView() {
  CGameRoomScene::UseGameView<CGameView>();
}
