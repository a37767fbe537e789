#pragma once
// The server's game code plays by the shared hand evaluation and calls it by its plain
// names (Counts, KindOf, Shanten...).
#include "rules/HandTables.h"
#include "rules/Tiles.h"

namespace mjserver::game {
using namespace mjrules;
}  // namespace mjserver::game
