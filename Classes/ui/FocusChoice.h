#pragma once
// A keyboard control over drawn choices that are not buttons (rows of a phrase list, cells of
// a grid): the arrows move among `count` choices laid out in `columns` columns, Enter picks
// the current one. The owner says where a choice is on screen (for the ring), what picking
// does and how to bring a choice into view. Put it in the tree where the choices show: it
// takes the keyboard only while it is visible with its ancestors.
#include <functional>

#include "engine/core/Node.h"
#include "engine/input/Focus.h"

class FocusChoice : public eng::Node, public eng::Focusable {
 public:
  ENG_CREATABLE;
  struct Hooks {
    int count = 0;
    int columns = 1;
    std::function<eng::Rect(int)> box;  // window points
    std::function<void(int)> pick;      // Enter
    std::function<void(int)> show;      // the choice became current
  };
  static FocusChoice* create(Hooks hooks);

  int Current() const { return current_; }

  bool CanTakeFocus() const override { return hooks_.count > 0; }
  void PressFocused() override;
  void OnFocusChanged(bool focused) override;
  bool OnFocusedKey(const eng::KeyPress& key) override;
  std::optional<eng::Rect> FocusBox() const override;

 protected:
  FocusChoice() = default;

 private:
  Hooks hooks_;
  int current_ = 0;
};
