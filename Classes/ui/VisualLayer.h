#pragma once
// The base of every larger popup: a dimmed layer of the picture frame's size (g_wid x g_hei)
// that takes every touch while shown (priority -130, ahead of menus at -128 and the login
// scene at -129), so the scene below is frozen. Since it claims everything, it forwards each
// touch to its own controls (AddTouchForward): a began touch goes to every control, and the
// moves, end and cancel go to those that claimed it. Subclasses do their own hit tests in
// OnPopupTouchBegan, after the forwarding.
//
// The shown popup also takes the back key, so it never reaches the screen below: by default
// the key closes the popup as its close button does; a popup whose close does more
// overrides OnBackKey, and one that must stay until a choice is made calls
// SetClosesOnBackKey(false) (the key is then taken and does nothing).
//
// Subclasses build in their own init(listener): VisualLayer::init(listener, nullptr) first
// (the dim layer), then the content, then initDialog(listener, nullptr).
#include <vector>

#include "engine/core/Layer.h"

class VisualLayer : public eng::LayerColor {
 public:
  ENG_CREATABLE;
  // Stored, never invoked by the base.
  using DialogCallback = void (eng::Object::*)(eng::Object*);

  virtual bool init(eng::Object* listener, DialogCallback callback);
  virtual bool initDialog(eng::Object* listener, DialogCallback callback);

  // The listener's OnDialogLayerButtonEvent(event_cmd) when it implements
  // InterfaceDialoglayer; otherwise nothing. The popup stays open either way.
  bool okMenuItemCallback(eng::Node* sender);
  // Closes the popup (removes it from its parent).
  void cancelMenuItemCallback(eng::Node* sender);

  uint8_t getEventCmd() const { return event_cmd_; }
  void setEventCmd(uint8_t cmd) { event_cmd_ = cmd; }
  eng::Object* getListener() const { return listener_; }
  void setListener(eng::Object* listener) { listener_ = listener; }
  DialogCallback getDialogCallback() const { return dialog_callback_; }

  // Controls that get the forwarded touches (a menu, text boxes); not retained: they are
  // the popup's descendants.
  void AddTouchForward(eng::Node* control);

  bool OnTouchBegan(eng::Touch* t) override;
  void OnTouchMoved(eng::Touch* t) override;
  void OnTouchEnded(eng::Touch* t) override;
  void OnTouchCancelled(eng::Touch* t) override;
  void OnBackKey() override;

  static constexpr int kTouchPriority = -130;

 protected:
  VisualLayer() = default;
  // The popup's own hit tests for a began touch, after the controls had it.
  virtual void OnPopupTouchBegan(eng::Touch* t) {}
  void SetClosesOnBackKey(bool closes) { closes_on_back_key_ = closes; }

 private:
  void FinishTouch(eng::Touch* t, bool cancelled);
  struct Forward {
    eng::Node* control;
    bool claimed;
  };
  eng::Object* listener_ = nullptr;  // not owned
  DialogCallback dialog_callback_ = nullptr;
  uint8_t event_cmd_ = 0;
  bool closes_on_back_key_ = true;
  std::vector<Forward> forwards_;
};
