#pragma once
// The sound device over SDL_mixer.
#include <memory>

#include "engine/services/Audio.h"

namespace eng {

std::unique_ptr<AudioDevice> MakeSdlAudioDevice();

}  // namespace eng
