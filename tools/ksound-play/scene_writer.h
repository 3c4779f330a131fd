// Writes a scene back as scene-file text that the scene reader turns into the
// same scene: every time exactly (a recorded walk replays frame for frame).
#pragma once

#include <string>

#include "scene.h"

namespace ksound_play {

// The scene as text, definitions first, then the timed lines in time order.
// False (with the reason) for a file name no scene line can hold (empty, or
// with a double quote in it).
bool WriteScene(const Scene& scene, std::string& text, std::string& error);

// The shortest decimal text that reads back as seconds exactly.
std::string ExactSeconds(double seconds);

}  // namespace ksound_play
