// Turns the command line into a show and the file system it reads through,
// giving every file it names to the library first, so that a typing error or
// a file the library refuses is reported by name and reason instead of
// played as silence.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "folder_file_system.h"
#include "play_options.h"
#include "scene.h"
#include "show.h"

namespace ksound_play {

struct ShowSetup {
  std::unique_ptr<FolderFileSystem> files;
  std::unique_ptr<Show> show;
  // Every file the show reads (the scene too), as the tool opens it: what
  // --out and --plot must not overwrite.
  std::vector<std::string> inputs;
};

// Gives the library every track and effect file the scene names, as files
// finds them; one error per file it refuses ("SCENE:LINE: 'NAME': why").
// Each file's path is added to inputs.
void CheckSceneFiles(const std::string& sceneFile, const Scene& scene,
                     const FolderFileSystem& files, std::vector<std::string>& inputs,
                     std::vector<std::string>& errors);

// On failure returns false with one message per problem in errors.
// beforeReport runs before a scene prints a report.
bool SetUpShow(const PlayOptions& options, std::function<void()> beforeReport, ShowSetup& setup,
               std::vector<std::string>& errors);

}  // namespace ksound_play
