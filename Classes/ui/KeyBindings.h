#pragma once
// The one table of the client's keys: every binding, the screen it works on and what it
// does. Screens look their keys up here (KeyFor, ActionOf) and show KeyName on their
// buttons while the keyboard is in use; README.md lists the same table (a test compares).
//
// The "every screen" rows are the engine's routing (engine/input/Focus.h, and the lists and
// grids that keep the arrows) and work on every screen and popup; the rest belong to one
// screen each and win over those there.
#include <cstddef>
#include <optional>

#include "engine/input/Keys.h"

enum class KeyAction {
  kNextControl,
  kPreviousControl,
  kPress,
  kBack,
  kUp,
  kDown,
  kLeft,
  kRight,
  kTileLeft,
  kTileRight,
  kDiscard,
  kChi,
  kPeng,
  kKong,
  kHu,
  kPass,
  kChoice1,
  kChoice2,
  kChoice3,
  kReadHand,
  kReplayPlayPause,
  kReplayStepBack,
  kReplayStepForward,
  kReplayFaster,
  kReplaySlower,
  kReplayLeave,
};

enum class KeyScreen { kEverywhere, kTable, kReplay };

struct KeyBinding {
  KeyAction action;
  int code;  // engine/input/Keys.h
  bool shift;
  const char* name;  // as shown on a button and in the README
  KeyScreen screen;
  const char* screen_name;
  const char* what;
};

inline constexpr KeyBinding kKeyBindings[] = {
    {KeyAction::kNextControl, eng::kKeyTab, false, "Tab", KeyScreen::kEverywhere, "every screen",
     "focus the next field or button"},
    {KeyAction::kPreviousControl, eng::kKeyTab, true, "Shift+Tab", KeyScreen::kEverywhere,
     "every screen", "focus the previous field or button"},
    {KeyAction::kPress, eng::kKeyReturn, false, "Enter", KeyScreen::kEverywhere, "every screen",
     "press the focused button (a field: start typing)"},
    {KeyAction::kBack, eng::kKeyEscape, false, "Esc", KeyScreen::kEverywhere, "every screen",
     "the back key (closes the topmost popup)"},
    {KeyAction::kUp, eng::kKeyUp, false, "Up", KeyScreen::kEverywhere, "every screen",
     "in a list or grid: the row above; else the previous control"},
    {KeyAction::kDown, eng::kKeyDown, false, "Down", KeyScreen::kEverywhere, "every screen",
     "in a list or grid: the row below; else the next control"},
    {KeyAction::kLeft, eng::kKeyLeft, false, "Left", KeyScreen::kEverywhere, "every screen",
     "in a grid: the cell to the left; else the previous control"},
    {KeyAction::kRight, eng::kKeyRight, false, "Right", KeyScreen::kEverywhere, "every screen",
     "in a grid: the cell to the right; else the next control"},
    {KeyAction::kTileLeft, eng::kKeyLeft, false, "Left", KeyScreen::kTable, "table",
     "raise the tile left of the raised one"},
    {KeyAction::kTileRight, eng::kKeyRight, false, "Right", KeyScreen::kTable, "table",
     "raise the tile right of the raised one"},
    {KeyAction::kDiscard, eng::kKeyReturn, false, "Enter", KeyScreen::kTable, "table",
     "discard the raised tile (no button focused)"},
    {KeyAction::kChi, 'c', false, "C", KeyScreen::kTable, "table", "chi"},
    {KeyAction::kPeng, 'p', false, "P", KeyScreen::kTable, "table", "peng"},
    {KeyAction::kKong, 'g', false, "G", KeyScreen::kTable, "table", "kong"},
    {KeyAction::kHu, 'h', false, "H", KeyScreen::kTable, "table", "hu"},
    {KeyAction::kPass, eng::kKeySpace, false, "Space", KeyScreen::kTable, "table", "pass"},
    {KeyAction::kChoice1, '1', false, "1", KeyScreen::kTable, "table",
     "first chi variant or replacement tile"},
    {KeyAction::kChoice2, '2', false, "2", KeyScreen::kTable, "table",
     "second chi variant or replacement tile"},
    {KeyAction::kChoice3, '3', false, "3", KeyScreen::kTable, "table", "third chi variant"},
    {KeyAction::kReadHand, 'r', false, "R", KeyScreen::kTable, "table", "read my hand aloud"},
    {KeyAction::kReplayPlayPause, eng::kKeySpace, false, "Space", KeyScreen::kReplay,
     "replay viewer", "play / pause"},
    {KeyAction::kReplayStepBack, eng::kKeyLeft, false, "Left", KeyScreen::kReplay, "replay viewer",
     "one step back"},
    {KeyAction::kReplayStepForward, eng::kKeyRight, false, "Right", KeyScreen::kReplay,
     "replay viewer", "one step forward"},
    {KeyAction::kReplayFaster, eng::kKeyUp, false, "Up", KeyScreen::kReplay, "replay viewer",
     "faster"},
    {KeyAction::kReplaySlower, eng::kKeyDown, false, "Down", KeyScreen::kReplay, "replay viewer",
     "slower"},
    {KeyAction::kReplayLeave, eng::kKeyEscape, false, "Esc", KeyScreen::kReplay, "replay viewer",
     "leave the replay"},
};

// The binding of an action (every action has exactly one).
constexpr const KeyBinding& KeyFor(KeyAction action) {
  for (const KeyBinding& b : kKeyBindings)
    if (b.action == action) return b;
  return kKeyBindings[0];
}

// What a press means on a screen, if anything.
constexpr std::optional<KeyAction> ActionOf(KeyScreen screen, const eng::KeyPress& key) {
  for (const KeyBinding& b : kKeyBindings)
    if (b.screen == screen && b.code == key.code && b.shift == key.shift) return b.action;
  return std::nullopt;
}
