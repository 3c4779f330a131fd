/*
 * Turns a scene into lines of scene text. WriteScene puts out the definitions first, then collects
 * the timed lines with their times, sorts them and appends them. File names pass through FileWord,
 * which quotes them where needed or stops the whole write, and times pass through ExactSeconds so
 * that none is rounded.
 */
#include "scene_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace ksound_play {
namespace {

// Quotes a name only when the line splitter would otherwise cut it: calm.mp3 stays as it is, my
// song.mp3 gets quotes. The splitter knows no escape, so a name with a double quote in it has no
// written form.
bool FileWord(const std::string& path, std::string& word, std::string& error) {
  if (path.empty() || path.find('"') != std::string::npos) {
    error = "the file name '" + path + "' cannot be written in a scene line";
    return false;
  }
  // These are the blanks of IsBlank in scene_tokens.cpp plus the comment sign; a blank added there
  // is needed here too.
  const bool plain = path.find_first_of(" \t\r\v\f#") == std::string::npos;
  word = plain ? path : "\"" + path + "\"";
  return true;
}

std::string Number(int32_t value) { return std::to_string(value); }

}  // namespace

// Tries one significant digit more each time until the text reads back equal; 17 are enough for
// any finite double. 2.5 fails with one digit and stops at "2.5". Round numbers can come out with
// an exponent: 60 gives "6e+01", which strtod reads as 60.
std::string ExactSeconds(double seconds) {
  char text[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, seconds);
    if (std::strtod(text, nullptr) == seconds) break;
  }
  return text;
}

// On false, text holds the lines written so far and is not a whole scene.
bool WriteScene(const Scene& scene, std::string& text, std::string& error) {
  text.clear();
  if (scene.duration > 0) text += "duration " + ExactSeconds(scene.duration) + "\n";
  text += "volume " + Number(scene.volume) + "\n";
  for (const SceneCurve& curve : scene.curves) {
    text += "curve " + Number(curve.id);
    // Relies on values being at least as long as steps.
    for (size_t i = 0; i < curve.steps.size(); ++i)
      text += " " + Number(curve.steps[i]) + ":" + Number(curve.values[i]);
    text += "\n";
  }
  std::string word;
  for (const SceneTrack& track : scene.tracks) {
    if (!FileWord(track.path, word, error)) return false;
    text += "track " + Number(track.id) + " " + word + " fade-in " + Number(track.fadeInCurve) +
            " fade-out " + Number(track.fadeOutCurve) + "\n";
  }
  for (const SceneZone& zone : scene.zones) {
    text += "zone area " + Number(zone.area) + " at " + Number(zone.x) + " " + Number(zone.y) +
            " radius " + Number(zone.radius) + " weight " + Number(zone.weight) + " tracks";
    for (int32_t track : zone.tracks) text += " " + Number(track);
    text += "\n";
  }

  // Timed lines of every kind merged by time; within a kind they keep their
  // order, which is the order they act in.
  std::vector<std::pair<double, std::string>> timed;
  for (const ListenerPoint& point : scene.listener)
    timed.emplace_back(point.time, "listener " + ExactSeconds(point.time) + " area " +
                                       Number(point.area) + " at " + Number(point.x) + " " +
                                       Number(point.y));
  for (const SceneEffect& effect : scene.effects) {
    if (!FileWord(effect.path, word, error)) return false;
    timed.emplace_back(effect.time, "effect " + ExactSeconds(effect.time) + " " + word + " pan " +
                                        Number(effect.pan) + " volume " + Number(effect.volume));
  }
  for (const VolumeChange& change : scene.volumeChanges)
    timed.emplace_back(change.time,
                       "music-volume " + ExactSeconds(change.time) + " " + Number(change.volume));
  for (const WindowChange& change : scene.windowChanges)
    timed.emplace_back(change.time, std::string(change.minimised ? "minimise " : "restore ") +
                                        ExactSeconds(change.time));
  // Compares times only. Comparing whole pairs would order lines of equal time by their text, and
  // an effect b.mp3 written before a.mp3 at the same second would change places with it.
  std::stable_sort(timed.begin(), timed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& line : timed) text += line.second + "\n";
  return true;
}

}  // namespace ksound_play
