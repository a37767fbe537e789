#pragma once
// Keys beyond the back key, for screens that take a few of them (the replay viewer).
// Listeners are called most recent first until one takes the key; a screen adds its
// listener when it enters and removes it when it leaves. The back key (Escape) stays with
// the back-key handlers. Backends and tests call DispatchKey.
#include <functional>

namespace eng {

enum class Key { kSpace, kLeft, kRight, kUp, kDown };

using KeyListener = std::function<bool(Key)>;
// Returns an id for RemoveKeyListener (never 0).
int AddKeyListener(KeyListener listener);
void RemoveKeyListener(int id);
// True when a listener took the key.
bool DispatchKey(Key key);

}  // namespace eng
