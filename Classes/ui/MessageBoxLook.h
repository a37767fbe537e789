#pragma once
// The game's look for the engine's system message boxes: the popups' cream panel with its
// red ribbon for the title, and the gold OK button. The application hands it to the engine
// at start-up.
#include "engine/ui/SystemMessageBox.h"

eng::MessageBoxStyle GameMessageBoxStyle();
