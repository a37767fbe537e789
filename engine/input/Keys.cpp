#include "engine/input/Keys.h"

#include <utility>
#include <vector>

namespace eng {

namespace {

struct Entry {
  int id;
  KeyListener fn;
};
std::vector<Entry>& Listeners() {
  static std::vector<Entry> listeners;
  return listeners;
}
int g_next_id = 0;

}  // namespace

int AddKeyListener(KeyListener listener) {
  const int id = ++g_next_id;
  Listeners().push_back({id, std::move(listener)});
  return id;
}

void RemoveKeyListener(int id) {
  auto& l = Listeners();
  for (auto it = l.begin(); it != l.end(); ++it) {
    if (it->id == id) {
      l.erase(it);
      return;
    }
  }
}

bool DispatchKey(Key key) {
  // A copy: a listener may remove itself (leaving the screen) while it is called.
  const std::vector<Entry> listeners = Listeners();
  for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
    if (it->fn && it->fn(key)) return true;
  return false;
}

}  // namespace eng
