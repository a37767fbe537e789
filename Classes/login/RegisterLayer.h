#pragma once
// The registration popup of the login scene: account and password boxes, two genders, a
// name check and the registration itself. Both requests run over the login scene's
// connection (LoginScene::CheckAccounts / RegestUser) and are answered there. Only the
// lengths (in UTF-8 bytes) are checked here; the character rules are the server's.
#include "Classes/ui/VisualLayer.h"
#include "engine/base/Types.h"
#include "engine/ui/TextBox.h"

namespace eng {
class Menu;
class Sprite;
}  // namespace eng

class LoginScene;

class RegisterLayer : public VisualLayer, public eng::TextBoxDelegate {
 public:
  ENG_CREATABLE;
  static constexpr int kTagBackground = 1;
  static constexpr int kTagMenu = 2;
  static constexpr int kTagAccountBox = 3;
  static constexpr int kTagPasswordBox = 4;
  enum ButtonTag { kButtonReturn = 1, kButtonRegister, kButtonCheckName };

  // The login scene passes itself; null when a picture is missing.
  static RegisterLayer* create(LoginScene* listener);

  void RequestCheckAccounts(eng::Node* sender);
  void RequestRegister(eng::Node* sender);

  bool gender_left() const { return gender_left_; }
  bool gender_right() const { return gender_right_; }
  eng::TextBox* account_box() const { return account_box_; }
  eng::TextBox* password_box() const { return password_box_; }
  eng::Sprite* background() const { return background_; }
  eng::Rect left_rect() const { return left_rect_; }
  eng::Rect right_rect() const { return right_rect_; }
  eng::Sprite* left_mark() const { return left_mark_; }
  eng::Sprite* right_mark() const { return right_mark_; }

 protected:
  RegisterLayer() = default;
  bool init(LoginScene* listener);
  void OnPopupTouchBegan(eng::Touch* t) override;

 private:
  LoginScene* Login() const;
  void SetGender(bool left);

  eng::Sprite* background_ = nullptr;
  eng::Menu* menu_ = nullptr;
  eng::TextBox* account_box_ = nullptr;
  eng::TextBox* password_box_ = nullptr;
  bool gender_left_ = true, gender_right_ = false;
  eng::Sprite* left_mark_ = nullptr;
  eng::Sprite* right_mark_ = nullptr;
  eng::Rect left_rect_, right_rect_;
};
