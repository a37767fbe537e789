#pragma once
// The lobby's account services in one place: the tool-server session and the dialogs it
// serves, opened on the lobby layer the way the lobby opens every dialog (placed at the
// negated centring offset, depth 1, with the tags the replies look for).
//
//   AccountServices::Install(lobby_layer, [lobby] { lobby->DrawUserInfo(); });
//   AccountServices::menuBank(lobby_layer);       // bank button
//
// Each opener returns the dialog it added, or null when it could not be built.
#include <functional>

namespace eng {
class Node;
}
class BankLayer;
class GameRankLayer;
class GameShopLayer;
class ModifyLayer;
class ModifyUserInfoLayer;
class TipModifyLayer;
class UserInfoLayer;
class CToolServerSession;

namespace AccountServices {

// Gives the lobby layer its tool-server session (once); draw_user_info redraws its panel.
CToolServerSession* Install(eng::Node* lobby_layer, std::function<void()> draw_user_info);

UserInfoLayer* menuUserInfoCenter(eng::Node* lobby_layer);
// The shop button and the three add buttons.
GameShopLayer* menuShop(eng::Node* lobby_layer);
// Shows the balances when a user is logged on.
BankLayer* menuBank(eng::Node* lobby_layer);
// Opens the rank dialog, then sends the rank query.
GameRankLayer* menuGamePhb(eng::Node* lobby_layer);
ModifyLayer* menuUserInfoModify(eng::Node* lobby_layer);
ModifyUserInfoLayer* ShowModifyUserInfoLayer(eng::Node* lobby_layer);
// The account-completion tip; clears show_modify_tip once it is shown.
TipModifyLayer* ShowTipModifyIfAsked(eng::Node* lobby_layer);

bool CreateConnectToToolServer(eng::Node* lobby_layer);
bool SendRequestRank(eng::Node* lobby_layer);

}  // namespace AccountServices
