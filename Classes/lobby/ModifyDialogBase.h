#pragma once
// What the two account-change dialogs share: the panel, the name and password boxes, the
// gender options and the check and change requests. The account form (ModifyLayer) sends
// the name as typed; the nickname form (ModifyUserInfoLayer) sends it in GB2312. Added by
// the lobby with tag 101; a successful change reply removes it. Nothing typed is logged.
#include <cstdint>
#include <string>

#include "Classes/lobby/LobbyDialogLayer.h"
#include "engine/ui/TextBox.h"

namespace eng {
class Menu;
}

class CModifyDialogBase : public LobbyDialogLayer, public eng::TextBoxDelegate {
 public:
  // Typed names and passwords; the placeholders are (69, 98, 122).
  static constexpr eng::Color3 kTypedColor{28, 44, 60};

  void RequestCheckAccounts(eng::Node* sender);
  void RequestRegister(eng::Node* sender);
  void QuiteMenuItemCallback(eng::Node* sender);

  // The new password as typed (what "RC" remembers after an account change).
  std::string PasswordText() const;

  bool genderOne() const { return gender_one_; }
  bool genderTwo() const { return gender_two_; }
  eng::TextBox* nameBox() const { return name_box_; }
  eng::TextBox* passwordBox() const { return password_box_; }
  eng::Sprite* genderOneMark() const { return gender_one_mark_; }
  eng::Sprite* genderTwoMark() const { return gender_two_mark_; }
  eng::Rect genderOneArea() const { return gender_one_area_; }
  eng::Rect genderTwoArea() const { return gender_two_area_; }

 protected:
  CModifyDialogBase() = default;
  bool init(eng::Node* listener, uint8_t form, bool gender_one);
  bool ClosesOnTouchOutside() const override { return false; }
  void OnPopupTouchBegan(eng::Touch* t) override;
  // The name field of the requests; false when it has no form to send.
  bool NameForWire(const std::string& typed, std::string* out) const;
  void ShowGender();

  uint8_t form_ = 0;
  eng::Menu* menu_ = nullptr;
  eng::TextBox* name_box_ = nullptr;
  eng::TextBox* password_box_ = nullptr;
  bool gender_one_ = true;
  bool gender_two_ = false;
  eng::Sprite* gender_one_mark_ = nullptr;
  eng::Sprite* gender_two_mark_ = nullptr;
  eng::Rect gender_one_area_, gender_two_area_;
};
