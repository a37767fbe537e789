#pragma once
// Touches are core values (nodes take them); kept here for the input code that includes it.
#include "engine/core/Touch.h"
