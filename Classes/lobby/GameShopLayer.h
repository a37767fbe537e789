#pragma once
// The shop: one top-up button that hands the payment page to the host's URL bridge
// (xdg-open on the desktop). Nothing is bought inside the client.
#include <string>

#include "Classes/lobby/LobbyDialogLayer.h"

namespace eng {
class Menu;
}

class GameShopLayer : public LobbyDialogLayer {
 public:
  ENG_CREATABLE;
  static GameShopLayer* create(eng::Node* listener);

  void menubtgotoUrl(eng::Node* sender);
  void menubtReturn(eng::Node* sender);

  // The payment page (a build setting by default). Process-wide.
  static void SetPaymentUrl(std::string url);
  static const std::string& PaymentUrl();

 protected:
  GameShopLayer() = default;
  bool init(eng::Node* listener);

 private:
  eng::Menu* menu_ = nullptr;
};
