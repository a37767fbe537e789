// Every picture and sound name the client's screens load, with the patterns expanded.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mj::assets_test {

// Paths relative to assets/, e.g. "bg.png", "expression/face_7.png".
std::vector<std::string> PictureNames();
// Paths relative to assets/, e.g. "background.mp3", "girl/47.mp3".
std::vector<std::string> SoundNames();
// Buttons with a normal and a pressed (or selected) picture: {normal, pressed}.
std::vector<std::pair<std::string, std::string>> ButtonPairs();

}  // namespace mj::assets_test
