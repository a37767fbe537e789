/*
 * Connects the lobby scene to the account dialogs by handing it a set of callbacks. Nothing is
 * opened here: the lambdas are stored in CLobbyScene and AccountServices and do their work when
 * those call them. The factories pass the lobby to each dialog as its listener. A second set, the
 * routing, lets AccountServices go through the lobby's own methods when the node it works on is a
 * lobby.
 */
#include "Classes/lobby/LobbyServicesWiring.h"

#include "Classes/lobby/AccountServices.h"
#include "Classes/lobby/BankLayer.h"
#include "Classes/lobby/CLobbyScene.h"
#include "Classes/lobby/GameRankLayer.h"
#include "Classes/lobby/GameShopLayer.h"
#include "Classes/lobby/ModifyLayer.h"
#include "Classes/lobby/ModifyUserInfoLayer.h"
#include "Classes/lobby/TipModifyLayer.h"
#include "Classes/lobby/ToolServerSession.h"
#include "Classes/lobby/UserInfoLayer.h"
#include "Classes/login/LoginScene.h"

void RegisterLobbyServices(const std::string& payment_url) {
  // An empty URL leaves the shop's present page as it is.
  if (!payment_url.empty()) GameShopLayer::SetPaymentUrl(payment_url);
  LobbyServices services;
  services.user_info = [](CLobbyScene& lobby) -> eng::Node* { return UserInfoLayer::create(&lobby); };
  services.shop = [](CLobbyScene& lobby) -> eng::Node* { return GameShopLayer::create(&lobby); };
  services.rank = [](CLobbyScene& lobby) -> eng::Node* { return GameRankLayer::create(&lobby); };
  services.bank = [](CLobbyScene& lobby) -> eng::Node* { return BankLayer::create(&lobby); };
  services.modify = [](CLobbyScene& lobby) -> eng::Node* { return ModifyLayer::create(&lobby); };
  services.modify_user_info = [](CLobbyScene& lobby) -> eng::Node* {
    return ModifyUserInfoLayer::create(&lobby);
  };
  services.tip_modify = [](CLobbyScene& lobby) -> eng::Node* { return TipModifyLayer::create(&lobby); };
  services.set_bank_score = [](eng::Node* bank, int32_t gold, int32_t deposit) {
    // The node comes in as a plain eng::Node, so a null one or one of another type is ignored.
    if (auto* layer = dynamic_cast<BankLayer*>(bank)) layer->SetUserScoreInfo(gold, deposit);
  };
  services.send_request_rank = [](CLobbyScene& lobby) { AccountServices::SendRequestRank(&lobby); };
  services.built = [](CLobbyScene& lobby) {
    // The tool server is on the login server's host.
    const std::string& host = LoginScene::LoginHost();
    CToolServerSession::SetHost(host.empty() ? "127.0.0.1" : host);
    AccountServices::Install(&lobby, [&lobby] { lobby.DrawUserInfo(); });
  };
  CLobbyScene::SetServices(std::move(services));

  AccountServices::Routing routing;
  routing.show_modify_user_info = [](eng::Node* node) {
    // A lobby shows the dialog through its own method; on any other node AccountServices opens it
    // directly.
    if (auto* lobby = dynamic_cast<CLobbyScene*>(node)) lobby->ShowModifyUserInfoLayer();
    else AccountServices::ShowModifyUserInfoLayer(node);
  };
  routing.user_info_modify = [](eng::Node* node) {
    if (auto* lobby = dynamic_cast<CLobbyScene*>(node)) lobby->menuUserInfoModify(nullptr);
    else AccountServices::menuUserInfoModify(node);
  };
  AccountServices::SetRouting(std::move(routing));
}
