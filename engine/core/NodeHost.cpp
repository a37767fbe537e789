#include "engine/core/NodeHost.h"

#include <cstdlib>

#include "engine/services/Log.h"

namespace eng {
namespace {
NodeHost& (*g_provider)() = nullptr;
}

NodeHost& Host() {
  if (!g_provider) {
    // Only a program without the director gets here: nothing could run its nodes.
    ENG_LOGE("no node host: the engine's director is not linked in");
    std::abort();
  }
  return g_provider();
}

void SetHostProvider(NodeHost& (*provider)()) {
  g_provider = provider;
}

}  // namespace eng
