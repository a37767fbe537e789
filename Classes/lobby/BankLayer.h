#pragma once
// The bank (safe-box) dialog: the balances at opening, withdraw or deposit, an amount and,
// for a withdrawal, the password; OK sends one bank request through the lobby's tool-server
// session. The reply (handled by the session) closes the dialog. Added by the lobby with
// tag 16. Nothing typed is logged.
#include <cstdint>
#include <string>

#include "Classes/lobby/LobbyDialogLayer.h"
#include "engine/ui/TextBox.h"

namespace eng {
class Label;
class Menu;
class MenuItemImage;
}  // namespace eng

class BankLayer : public LobbyDialogLayer, public eng::TextBoxDelegate {
 public:
  ENG_CREATABLE;
  // listener: the lobby layer. Null when a picture is missing.
  static BankLayer* create(eng::Node* listener);

  void SetUserScoreInfo(int64_t score, int64_t bank_score);

  void CallBackButtonOut(eng::Node* sender);
  void CallBackButtonIn(eng::Node* sender);
  void CallBackButtonOK(eng::Node* sender);
  void CallBackButtonX(eng::Node* sender);

  // The amount refused above the 32-bit wire field.
  static constexpr int64_t kMaxAmount = 2147483647;
  // The typed amount when it is all digits, not 0 and fits the wire field.
  enum class AmountCheck { kOk, kWrong, kZero };
  static AmountCheck ParseAmount(const std::string& text, int32_t* amount);

  uint8_t mode() const { return mode_; }
  eng::TextBox* amountBox() const { return amount_box_; }
  eng::TextBox* passwordBox() const { return password_box_; }
  eng::Label* scoreLabel() const { return score_label_; }
  eng::Label* bankLabel() const { return bank_label_; }
  eng::Label* tipLabel() const { return tip_label_; }
  eng::MenuItemImage* depositItem() const { return deposit_item_; }
  eng::MenuItemImage* withdrawItem() const { return withdraw_item_; }

 protected:
  BankLayer() = default;
  bool init(eng::Node* listener);

 private:
  eng::Menu* menu_ = nullptr;
  eng::MenuItemImage* deposit_item_ = nullptr;
  eng::MenuItemImage* withdraw_item_ = nullptr;
  eng::TextBox* amount_box_ = nullptr;
  eng::TextBox* password_box_ = nullptr;
  eng::Label* score_label_ = nullptr;
  eng::Label* bank_label_ = nullptr;
  eng::Label* tip_label_ = nullptr;
  uint8_t mode_ = 1;  // 1 withdraw, 0 deposit
};
