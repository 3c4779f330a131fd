// Reads the scene text format (see tools/README.md).
#pragma once

#include <string>
#include <vector>

#include "scene.h"

namespace ksound_play {

// Parses text; name prefixes each error ("NAME:LINE: what is wrong"). Every
// bad line gives one error; returns true only when there is none.
bool ParseScene(const std::string& text, const std::string& name, Scene& scene,
                std::vector<std::string>& errors);

// Reads and parses the file at path, or standard input for "-".
bool LoadSceneFile(const std::string& path, Scene& scene, std::vector<std::string>& errors);

}  // namespace ksound_play
