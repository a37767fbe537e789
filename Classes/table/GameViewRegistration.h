#pragma once
// Makes the room create CGameView as its table view. Called once at start-up.
void RegisterGameView();
