#pragma once
// The two small interfaces between popups and their owners.
#include <cstdint>

// Told when a popup's OK button is pressed; cmd is the popup's event command.
class InterfaceDialoglayer {
 public:
  virtual ~InterfaceDialoglayer() = default;
  virtual bool OnDialogLayerButtonEvent(uint8_t cmd) = 0;
};

// Switches an owner's own touch and key input on or off (the second flag is not used).
class InterfaceBackTouchable {
 public:
  virtual ~InterfaceBackTouchable() = default;
  virtual void NagetiveNowMainView(bool enable, bool other) = 0;
};
