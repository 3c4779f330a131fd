#include "show_setup.h"

#include <fstream>
#include <utility>

#include "music_show.h"
#include "scene_parser.h"
#include "scene_show.h"

namespace ksound_play {
namespace {

bool CanRead(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

bool SetUpScene(const PlayOptions& options, std::function<void()> beforeReport, ShowSetup& setup,
                std::vector<std::string>& errors) {
  Scene scene;
  if (!LoadSceneFile(options.scene, scene, errors)) return false;
  setup.files = std::make_unique<FolderFileSystem>(FolderOf(options.scene));
  const size_t errorsBefore = errors.size();
  auto check = [&](int line, const std::string& path) {
    const std::string located = setup.files->Locate(path);
    if (!CanRead(located))
      errors.push_back(options.scene + ":" + std::to_string(line) + ": cannot read '" + path +
                       "' (looked for " + located + ")");
  };
  for (const SceneTrack& track : scene.tracks) check(track.line, track.path);
  for (const SceneEffect& effect : scene.effects) check(effect.line, effect.path);
  if (errors.size() != errorsBefore) return false;
  setup.show = std::make_unique<SceneShow>(std::move(scene), stdout, std::move(beforeReport));
  return true;
}

bool SetUpMusic(const PlayOptions& options, ShowSetup& setup, std::vector<std::string>& errors) {
  MusicShowSettings settings;
  settings.music = options.music;
  settings.effects = options.effects;
  settings.loop = options.loop;
  settings.volume = options.volume;
  if (!MeasureMp3File(options.music, settings.length)) {
    errors.push_back("cannot read '" + options.music + "'");
    return false;
  }
  for (const std::string& effect : options.effects)
    if (!CanRead(effect)) errors.push_back("cannot read '" + effect + "'");
  if (!errors.empty()) return false;
  // Played all the same: the library says itself why it cannot play it.
  if (settings.length.frames == 0)
    std::fprintf(stderr, "ksound-play: '%s' holds no MPEG audio Layer III frames\n",
                 options.music.c_str());
  setup.files = std::make_unique<FolderFileSystem>("");
  setup.show = std::make_unique<MusicShow>(settings);
  return true;
}

}  // namespace

bool SetUpShow(const PlayOptions& options, std::function<void()> beforeReport, ShowSetup& setup,
               std::vector<std::string>& errors) {
  if (!options.scene.empty()) return SetUpScene(options, std::move(beforeReport), setup, errors);
  return SetUpMusic(options, setup, errors);
}

}  // namespace ksound_play
