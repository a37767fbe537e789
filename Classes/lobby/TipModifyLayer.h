#pragma once
// The account-completion tip shown once after a logon that asks for it: the account name
// and the password masked (one '*' per character; the text itself is never drawn). Its
// modify button opens the account change.
#include <string>

#include "Classes/lobby/LobbyDialogLayer.h"

namespace eng {
class Label;
class Menu;
}  // namespace eng

class TipModifyLayer : public LobbyDialogLayer {
 public:
  ENG_CREATABLE;
  static TipModifyLayer* create(eng::Node* listener);

  void menubtOk(eng::Node* sender);
  void menubtReturn(eng::Node* sender);

  // One '*' per UTF-8 character of text.
  static std::string Masked(const char* text);

  eng::Label* accountLabel() const { return account_label_; }
  eng::Label* passwordLabel() const { return password_label_; }

 protected:
  TipModifyLayer() = default;
  bool init(eng::Node* listener);

 private:
  eng::Menu* menu_ = nullptr;
  eng::Label* account_label_ = nullptr;
  eng::Label* password_label_ = nullptr;
};
