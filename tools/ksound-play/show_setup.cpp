/*
 * Builds the show the options ask for, together with its file system and the list of its input
 * files. SetUpShow picks the scene or the music path; both run each named file through
 * LibraryCheck and create the show only when nothing was refused. Problems are collected rather
 * than ending the checks at the first, so one run names all the refused files.
 */
#include "show_setup.h"

#include <utility>

#include "file_checks.h"
#include "library_check.h"
#include "music_show.h"
#include "scene_parser.h"
#include "scene_show.h"

namespace ksound_play {
namespace {

using ksound_tools::AssetRole;
using ksound_tools::LibraryCheck;
using ksound_tools::Printable;

// One line for a file the library would refuse: "NAME: why".
void CheckWithLibrary(LibraryCheck& library, const std::string& path, AssetRole role,
                      std::vector<std::string>& errors) {
  const ksound_tools::LibraryVerdict verdict = library.Check(path, role);
  if (!verdict.loads) errors.push_back(Printable(path) + ": " + verdict.reason);
}

}  // namespace

// Tracks are checked before effects, each entry on its own, so a file named on two lines is
// checked twice and gives an error for each line if refused. The path goes into inputs before the
// verdict, so refused files are listed too.
void CheckSceneFiles(const std::string& sceneFile, const Scene& scene,
                     const FolderFileSystem& files, std::vector<std::string>& inputs,
                     std::vector<std::string>& errors) {
  LibraryCheck library;
  auto check = [&](int line, const std::string& path, AssetRole role) {
    const std::string located = files.Locate(path);
    inputs.push_back(located);
    const std::string where = Printable(sceneFile) + ":" + std::to_string(line) + ": ";
    const ksound_tools::LibraryVerdict verdict = library.Check(located, role);
    if (verdict.loads) return;
    errors.push_back(where + "'" + Printable(path) + "': " + verdict.reason +
                     (located == path ? "" : " (looked for " + Printable(located) + ")"));
  };
  for (const SceneTrack& track : scene.tracks) check(track.line, track.path, AssetRole::kMusic);
  for (const SceneEffect& effect : scene.effects)
    check(effect.line, effect.path, AssetRole::kEffect);
}

namespace {

// On failure setup may already hold files and inputs, but show is not set.
bool SetUpScene(const PlayOptions& options, std::function<void()> beforeReport, ShowSetup& setup,
                std::vector<std::string>& errors) {
  Scene scene;
  if (!LoadSceneFile(options.scene, scene, errors)) return false;
  // Must exist before CheckSceneFiles, which locates each name through it.
  setup.files = std::make_unique<FolderFileSystem>(FolderOf(options.scene));
  setup.inputs.push_back(options.scene);
  // Comparing counts makes only the problems added from here on decide the result.
  const size_t errorsBefore = errors.size();
  CheckSceneFiles(options.scene, scene, *setup.files, setup.inputs, errors);
  // Without a position the controller plays no zone: the whole run would be
  // silence reported as a success.
  if (!scene.zones.empty() && scene.listener.empty()) {
    errors.push_back(Printable(options.scene) +
                     ": has zones but no listener line; the controller plays no zone until the "
                     "listener is somewhere");
  }
  if (errors.size() != errorsBefore) return false;
  // Comes last because it moves the scene away, and the checks above still read it.
  setup.show = std::make_unique<SceneShow>(std::move(scene), stdout, std::move(beforeReport));
  return true;
}

// Expects errors to be empty on entry, since any message in it, old or new, makes the setup fail.
bool SetUpMusic(const PlayOptions& options, ShowSetup& setup, std::vector<std::string>& errors) {
  MusicShowSettings settings;
  settings.music = options.music;
  settings.effects = options.effects;
  settings.loop = options.loop;
  settings.volume = options.volume;
  setup.inputs.push_back(options.music);
  setup.inputs.insert(setup.inputs.end(), options.effects.begin(), options.effects.end());
  LibraryCheck library;
  CheckWithLibrary(library, options.music, AssetRole::kMusic, errors);
  for (const std::string& effect : options.effects)
    CheckWithLibrary(library, effect, AssetRole::kEffect, errors);
  if (!errors.empty()) return false;
  // Fills settings.length, so it has to run before the show is built from settings.
  if (!ksound_tools::MeasureMp3File(options.music, settings.length)) {
    errors.push_back(Printable(options.music) + ": cannot be read");
    return false;
  }
  setup.files = std::make_unique<FolderFileSystem>("");
  setup.show = std::make_unique<MusicShow>(settings);
  return true;
}

}  // namespace

// A scene takes precedence: when one is given, the music and effects options are not looked at.
// beforeReport is used for scenes only.
bool SetUpShow(const PlayOptions& options, std::function<void()> beforeReport, ShowSetup& setup,
               std::vector<std::string>& errors) {
  if (!options.scene.empty()) return SetUpScene(options, std::move(beforeReport), setup, errors);
  return SetUpMusic(options, setup, errors);
}

}  // namespace ksound_play
