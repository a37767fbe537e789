// Core including the director above it: the check must fail.
#include "engine/director/Director.h"
