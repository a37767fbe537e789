#pragma once
// The first node of type T in a scene tree, depth first; for tests that look for a layer.
#include "engine/core/Node.h"

namespace mjtest {

template <class T>
T* FindIn(eng::Node* root) {
  if (root == nullptr) return nullptr;
  if (auto* t = dynamic_cast<T*>(root)) return t;
  for (eng::Node* c : root->Children())
    if (T* t = FindIn<T>(c)) return t;
  return nullptr;
}

}  // namespace mjtest
