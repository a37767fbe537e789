#pragma once
// The message box: a picture with a text and one or two picture buttons. A press calls
// the callback with the pressed button (its tag tells which) and then closes the box.
// While shown, the box takes every touch (priority -128, claiming all); its own menu,
// registered after it at the same priority, is served first. It has the keyboard as well.
//
//   ModalDialogLayer* box = ModalDialogLayer::create("dalogbg.png");
//   box->setContentText("您确定要退出吗?", 32, 0, 0);
//   box->addButton("bt_Cancel.png", "bt_Cancel.png", "", 1);  // left
//   box->addButton("bt_OK.png", "bt_OK.png", "", 0);          // right
//   box->setCallbackFunc([](eng::Node* button) { ... button->Tag() ... });
//   scene->AddChild(box);  // an unscaled node: the layout is in window points
#include <functional>
#include <string>

#include "engine/core/Layer.h"
#include "engine/input/Focus.h"

namespace eng {
class Label;
class Menu;
class Sprite;
}  // namespace eng

// Taking every touch, it has the keyboard too (Tab to its buttons, Enter presses).
class ModalDialogLayer : public eng::Layer, public eng::KeyScope {
 public:
  ENG_CREATABLE;
  using Callback = std::function<void(eng::Node* button)>;

  // An empty button menu at the origin, content size zero, touch on. Null when the
  // background picture is missing.
  static ModalDialogLayer* create();
  static ModalDialogLayer* create(const char* picture);
  ~ModalDialogLayer() override;

  // Accepted and ignored: boxes never show a title.
  void setTitle(const char* text, int size);
  // The text in "simhei" at font_size, colour (78, 36, 15); the margins are kept only.
  void setContentText(const char* text, int font_size, int margin, int margin_top);
  void setCallbackFunc(Callback callback) { callback_ = std::move(callback); }
  // A picture button with that tag; its title (if any) in "simhei" 20, black, centred.
  // false when the normal picture is missing.
  bool addButton(const char* normal_picture, const char* pressed_picture, const char* title,
                 int tag);

  // Retained parts (each setter retains the new part and releases the old one).
  eng::Menu* getMenuButton() const { return menu_; }
  void setMenuButton(eng::Menu* menu);
  eng::Sprite* getSpriteBackGround() const { return background_; }
  void setSpriteBackGround(eng::Sprite* sprite);
  eng::Label* getLabelTitle() const { return title_; }
  void setLabelTitle(eng::Label* label);
  eng::Label* getLabelContentText() const { return content_; }
  void setLabelContentText(eng::Label* label);

  void OnEnter() override;
  bool OnTouchBegan(eng::Touch* t) override { return true; }

 protected:
  ModalDialogLayer() = default;
  bool init(const char* picture);
  void Layout();
  void OnButton(eng::Node* button);

  int margin_ = 0, margin_top_ = 0;  // kept, not used for layout
  Callback callback_;
  eng::Menu* menu_ = nullptr;
  eng::Sprite* background_ = nullptr;
  eng::Label* title_ = nullptr;
  eng::Label* content_ = nullptr;
  int buttons_ = 0;
};
