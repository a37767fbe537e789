#pragma once
// The result window's replay buttons: 回放 plays the round that just ended (the hand
// history's last round) in the replay viewer; 复制回放码 copies its replay code to the
// clipboard and shows it. Both say why in a message box when there is no round to show.
#include <functional>
#include <string>

class HandHistory;

namespace eng {
class Menu;
class MenuItem;
}  // namespace eng

// Adds the two buttons to the result window's menu, beside its start button at y.
void AddReplayButtons(eng::Menu* menu, float px, float y, const HandHistory* history);
// What the buttons do with the history's last round (tests call them).
bool OpenLastRoundReplay(const HandHistory* history);
// The code copied, or empty (the reason shown).
std::string CopyLastRoundCode(const HandHistory* history);
// A text button: the label on a coloured strip of that size.
eng::MenuItem* TextButton(const char* text, float width, float height, std::function<void()> cb);
