/*
 * Turns the text of a scene into a Scene and collects errors instead of stopping at the first bad
 * line. LoadSceneFile screens a file or standard input and hands the whole text to ParseScene,
 * which feeds a SceneReader line by line and then has it check the references between lines. The
 * reader for each directive returns false with an error text, which ReadLine reports with the line
 * number. Records are built locally and appended only once their own words are accepted, so a
 * failed parse can still leave a partly filled scene.
 */
#include "scene_parser.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "core/utf16.h"
#include "file_checks.h"
#include "refusal_reasons.h"
#include "scene_tokens.h"

namespace ksound_play {
namespace {

// The controller keeps a track's path in 64 UTF-16 units with the terminator.
constexpr size_t kLongestTrackPath = 63;
constexpr size_t kLongestPlaylist = 5;
// A scene of exactly this size is still accepted; messages show the limit as 1024 KB.
constexpr uint64_t kLargestSceneBytes = 1024 * 1024;

// Serves a single parse: the lines already seen and the refused ids build up from call to call. It
// keeps references to the name, the scene and the error list, so all three must outlive it.
class SceneReader {
 public:
  SceneReader(const std::string& sceneName, Scene& into, std::vector<std::string>& reported)
      : name(sceneName), scene(into), errors(reported) {}

  // Reports at most one error per line, since each failure returns at once. A line that splits
  // into no words is skipped.
  void ReadLine(int line, const std::string& text) {
    currentLine = line;
    std::vector<std::string> split;
    std::string error;
    if (!SplitSceneLine(text, split, error)) return Report(line, error);
    if (split.empty()) return;
    SceneWords words(std::move(split));
    std::string directive;
    words.TakeWord("directive", directive, error);
    if (!ReadDirective(directive, words, error)) return Report(line, error);
    // Curve, track, zone and effect lines are read to their end by their own readers, so only the
    // other directives can leave words over. The record is already in the scene by now, but the
    // error still makes the parse fail.
    if (!words.AtEnd()) Report(line, directive + ": unexpected '" + words.Peek() + "'");
  }

  // Checks what lines say about each other, once every line is read. A
  // curve or track refused on its own line has had its error already.
  void CheckReferences() {
    // Waiting for the last line lets a track name a curve defined further down, and a zone a track
    // further down. Refused ids count as known here. These errors come after those of the single
    // lines, so the list as a whole is not sorted by line.
    std::set<int32_t> curves = refusedCurves;
    for (const SceneCurve& curve : scene.curves) curves.insert(curve.id);
    std::set<int32_t> tracks = refusedTracks;
    for (const SceneTrack& track : scene.tracks) {
      tracks.insert(track.id);
      for (int32_t curve : {track.fadeInCurve, track.fadeOutCurve}) {
        if (curves.count(curve) == 0)
          Report(track.line, "track " + std::to_string(track.id) + ": no curve " +
                                 std::to_string(curve) + " in the scene");
        // One line for a curve that is missing as both fades.
        if (track.fadeOutCurve == track.fadeInCurve) break;
      }
    }
    // A missing track listed twice in one zone is reported twice.
    for (const SceneZone& zone : scene.zones)
      for (int32_t track : zone.tracks)
        if (tracks.count(track) == 0)
          Report(zone.line, "zone: no track " + std::to_string(track) + " in the scene");
  }

 private:
  // Names are matched exactly, including case. A new directive needs a branch here and its name in
  // the message below.
  bool ReadDirective(const std::string& directive, SceneWords& words, std::string& error) {
    if (directive == "duration") return ReadDuration(words, error);
    if (directive == "volume") return ReadVolume(words, error);
    if (directive == "music-volume") return ReadVolumeChange(words, error);
    if (directive == "curve") return ReadCurve(words, error);
    if (directive == "track") return ReadTrack(words, error);
    if (directive == "zone") return ReadZone(words, error);
    if (directive == "listener") return ReadListener(words, error);
    if (directive == "effect") return ReadEffect(words, error);
    if (directive == "minimise" || directive == "minimize") return ReadWindow(true, words, error);
    if (directive == "restore") return ReadWindow(false, words, error);
    error = "unknown directive '" + directive +
            "' (expected duration, volume, curve, track, zone, listener, effect, music-volume, "
            "minimise or restore)";
    return false;
  }

  bool ReadDuration(SceneWords& words, std::string& error) {
    // Once notes the line before the value is read, so a second duration is refused even when the
    // first one was malformed.
    if (!Once("duration", durationLine, error)) return false;
    if (!words.TakeSeconds("duration", scene.duration, error)) return false;
    // Zero has to be refused because SceneLength takes a duration of 0 to mean that none was
    // given.
    if (scene.duration > 0) return true;
    error = "duration must be more than 0 seconds";
    return false;
  }

  bool ReadVolume(SceneWords& words, std::string& error) {
    if (!Once("volume", volumeLine, error)) return false;
    return words.TakeInt("volume", 0, 10000, scene.volume, error);
  }

  bool ReadCurve(SceneWords& words, std::string& error) {
    SceneCurve curve;
    curve.line = currentLine;
    if (!words.TakeInt("curve id", INT32_MIN, INT32_MAX, curve.id, error)) return false;
    const std::string what = "curve " + std::to_string(curve.id);
    // Only accepted curves are searched, so an id whose earlier line was refused may be defined
    // again. Returning before the insert below also keeps a duplicate from marking the good
    // curve's id as refused.
    for (const SceneCurve& other : scene.curves)
      if (other.id == curve.id) return Duplicate(what, other.line, error);
    // Until the line is read whole: a track that uses a refused curve is no
    // second error.
    refusedCurves.insert(curve.id);
    while (!words.AtEnd()) {
      int32_t step = 0;
      int32_t value = 0;
      if (!words.TakePoint(step, value, error)) return false;
      if (curve.steps.empty() && step != 0) {
        error = what + ": the first point must be at step 0";
        return false;
      }
      // Equal steps are refused as well: after step 30 the next must be at least 31.
      if (!curve.steps.empty() && step <= curve.steps.back()) {
        error = what + ": steps must rise (" + std::to_string(step) + " after " +
                std::to_string(curve.steps.back()) + ")";
        return false;
      }
      // Both vectors grow together, so steps[i] and values[i] are one point: 0:0 followed by
      // 60:10000 gives steps {0, 60} and values {0, 10000}.
      curve.steps.push_back(step);
      curve.values.push_back(value);
    }
    if (curve.steps.empty()) {
      error = what + ": needs at least one STEP:VOLUME point";
      return false;
    }
    refusedCurves.erase(curve.id);
    scene.curves.push_back(std::move(curve));
    return true;
  }

  bool ReadTrack(SceneWords& words, std::string& error) {
    SceneTrack track;
    track.line = currentLine;
    if (!words.TakeInt("track id", INT32_MIN, INT32_MAX, track.id, error)) return false;
    const std::string what = "track " + std::to_string(track.id);
    for (const SceneTrack& other : scene.tracks)
      if (other.id == track.id) return Duplicate(what, other.line, error);
    // Marked before the file name is read, so that every later refusal leaves the id known to
    // CheckReferences and zones using it cause no further errors. Only the erase at the end takes
    // it out again.
    refusedTracks.insert(track.id);
    if (!words.TakeWord("track file", track.path, error)) return false;
    if (track.path.empty()) {
      error = what + ": the file name is empty";
      return false;
    }
    // The length is counted in UTF-16 units of the path as written in the scene, not in bytes: an
    // accented letter such as é is two bytes but one unit, while an emoji outside the basic plane
    // is two units.
    if (ksound::Utf8ToUtf16(track.path).size() > kLongestTrackPath) {
      error = what + ": the file name is longer than 63 characters";
      return false;
    }
    // Flags are needed because 0 is a valid curve id, so a fade left at its default could not be
    // told from one given as 0. The two clauses may come in either order, and a repeated one
    // overwrites the earlier value.
    bool fadeIn = false;
    bool fadeOut = false;
    while (!words.AtEnd()) {
      if (words.TakeKeyword("fade-in")) {
        if (!words.TakeInt("fade-in curve id", INT32_MIN, INT32_MAX, track.fadeInCurve, error))
          return false;
        fadeIn = true;
      } else if (words.TakeKeyword("fade-out")) {
        if (!words.TakeInt("fade-out curve id", INT32_MIN, INT32_MAX, track.fadeOutCurve, error))
          return false;
        fadeOut = true;
      } else {
        error = what + ": unexpected '" + words.Peek() + "' (expected fade-in or fade-out)";
        return false;
      }
    }
    if (!fadeIn || !fadeOut) {
      // Without a fade-in curve the controller would leave the track silent.
      error = what + ": needs both fade-in CURVE and fade-out CURVE";
      return false;
    }
    refusedTracks.erase(track.id);
    scene.tracks.push_back(std::move(track));
    return true;
  }

  bool ReadZone(SceneWords& words, std::string& error) {
    SceneZone zone;
    zone.line = currentLine;
    // Position, radius and weight may all be 0, so flags record which clauses were given. Clauses
    // come in any order; a repeated one replaces its value, except tracks, which adds to the list.
    bool area = false, at = false, radius = false, weight = false;
    while (!words.AtEnd()) {
      if (words.TakeKeyword("area")) {
        if (!words.TakeInt("zone area", INT32_MIN, INT32_MAX, zone.area, error)) return false;
        if (zone.area == 0) {
          error = "zone: area 0 means 'no position' and can never play";
          return false;
        }
        area = true;
      } else if (words.TakeKeyword("at")) {
        if (!words.TakeInt("zone x", INT32_MIN, INT32_MAX, zone.x, error) ||
            !words.TakeInt("zone y", INT32_MIN, INT32_MAX, zone.y, error))
          return false;
        at = true;
      } else if (words.TakeKeyword("radius")) {
        if (!words.TakeInt("zone radius", 0, INT32_MAX, zone.radius, error)) return false;
        radius = true;
      } else if (words.TakeKeyword("weight")) {
        if (!words.TakeInt("zone weight", INT32_MIN, INT32_MAX, zone.weight, error)) return false;
        weight = true;
      } else if (words.TakeKeyword("tracks")) {
        int32_t track = 0;
        // Looks at the next word before taking it, so the list ends at the first word that is no
        // number: in "tracks 1 2 radius 50" it takes 1 and 2 and leaves radius for the outer loop.
        while (ParseInt(words.Peek(), INT32_MIN, INT32_MAX, track)) {
          words.TakeInt("track id", INT32_MIN, INT32_MAX, track, error);
          zone.tracks.push_back(track);
        }
      } else {
        error =
            "zone: unexpected '" + words.Peek() + "' (expected area, at, radius, weight or tracks)";
        return false;
      }
    }
    if (!area || !at || !radius || !weight || zone.tracks.empty()) {
      error = "zone: needs area A, at X Y, radius R, weight W and tracks ID...";
      return false;
    }
    // Checked after the whole line, so several tracks clauses count together: "tracks 1 2 3 tracks
    // 4 5 6" makes six and is refused.
    if (zone.tracks.size() > kLongestPlaylist) {
      error = "zone: a playlist holds at most 5 tracks";
      return false;
    }
    scene.zones.push_back(std::move(zone));
    return true;
  }

  // Unlike a zone, the clauses have a fixed order and area 0 is accepted.
  bool ReadListener(SceneWords& words, std::string& error) {
    ListenerPoint point;
    point.line = currentLine;
    if (!words.TakeSeconds("listener time", point.time, error)) return false;
    if (!words.TakeKeyword("area")) return Expected("listener", "area A at X Y", words, error);
    if (!words.TakeInt("listener area", INT32_MIN, INT32_MAX, point.area, error)) return false;
    if (!words.TakeKeyword("at")) return Expected("listener", "at X Y", words, error);
    if (!words.TakeInt("listener x", INT32_MIN, INT32_MAX, point.x, error) ||
        !words.TakeInt("listener y", INT32_MIN, INT32_MAX, point.y, error))
      return false;
    // Keeps scene.listener in time order. Equal times pass: after a point at 10 s another at 10 s
    // is accepted and one at 9.5 s is not. A refused point is never stored, so it does not affect
    // later comparisons.
    if (!scene.listener.empty() && point.time < scene.listener.back().time) {
      error = "listener: times must not go back (" + Seconds(point.time) + " after " +
              Seconds(scene.listener.back().time) + ")";
      return false;
    }
    scene.listener.push_back(point);
    return true;
  }

  // Pan and volume are optional and stay 0 when left out; for volume that is the top of the
  // accepted range. Effects are kept in line order, with no check that their times rise.
  bool ReadEffect(SceneWords& words, std::string& error) {
    SceneEffect effect;
    effect.line = currentLine;
    if (!words.TakeSeconds("effect time", effect.time, error)) return false;
    if (!words.TakeWord("effect file", effect.path, error)) return false;
    if (effect.path.empty()) {
      error = "effect: the file name is empty";
      return false;
    }
    while (!words.AtEnd()) {
      if (words.TakeKeyword("pan")) {
        if (!words.TakeInt("effect pan", -10000, 10000, effect.pan, error)) return false;
      } else if (words.TakeKeyword("volume")) {
        if (!words.TakeInt("effect volume", -10000, 0, effect.volume, error)) return false;
      } else {
        return Expected("effect", "pan P or volume V", words, error);
      }
    }
    scene.effects.push_back(std::move(effect));
    return true;
  }

  bool ReadVolumeChange(SceneWords& words, std::string& error) {
    VolumeChange change;
    change.line = currentLine;
    if (!words.TakeSeconds("music-volume time", change.time, error)) return false;
    if (!words.TakeInt("music volume", 0, 10000, change.volume, error)) return false;
    scene.volumeChanges.push_back(change);
    return true;
  }

  // Serves both minimise and restore. Changes stay in line order, and neither their times nor
  // their alternation is checked.
  bool ReadWindow(bool minimised, SceneWords& words, std::string& error) {
    WindowChange change;
    change.line = currentLine;
    change.minimised = minimised;
    if (!words.TakeSeconds(minimised ? "minimise time" : "restore time", change.time, error))
      return false;
    scene.windowChanges.push_back(change);
    return true;
  }

  // A seenAt of 0 means not seen yet, which works because ParseScene numbers lines from 1.
  bool Once(const char* directive, int& seenAt, std::string& error) {
    if (seenAt == 0) {
      seenAt = currentLine;
      return true;
    }
    error = std::string(directive) + " is already given on line " + std::to_string(seenAt);
    return false;
  }

  static bool Duplicate(const std::string& what, int definedAt, std::string& error) {
    error = what + " is already defined on line " + std::to_string(definedAt);
    return false;
  }

  // Returns false in every case, like Duplicate, so that a reader can set the error and fail in
  // one return statement.
  static bool Expected(const char* directive, const char* wanted, const SceneWords& words,
                       std::string& error) {
    error =
        std::string(directive) + ": expected " + wanted +
        (words.AtEnd() ? std::string(" at the end of the line") : ", not '" + words.Peek() + "'");
    return false;
  }

  // The stream's default format drops trailing zeros, giving "10 s" where std::to_string would
  // give "10.000000".
  static std::string Seconds(double seconds) {
    std::ostringstream text;
    text << seconds << " s";
    return text.str();
  }

  // Messages quote the scene's words, which may hold any bytes: escaped so
  // that none reaches the terminal raw.
  void Report(int line, const std::string& message) {
    errors.push_back(ksound_tools::Printable(name) + ":" + std::to_string(line) + ": " +
                     ksound_tools::Printable(message));
  }

  const std::string& name;
  Scene& scene;
  std::vector<std::string>& errors;
  int currentLine = 0;
  int durationLine = 0;
  int volumeLine = 0;
  // Ids whose definition was refused for an error of its own.
  std::set<int32_t> refusedCurves;
  std::set<int32_t> refusedTracks;
};

}  // namespace

// A given duration wins even when events lie beyond it. Otherwise all four timed lists are
// searched, as only the listener's is known to be in order: a last point at 12 s and an effect at
// 20 s give 23, and a scene without timed lines gives 3.
double SceneLength(const Scene& scene) {
  if (scene.duration > 0) return scene.duration;
  double last = 0;
  for (const ListenerPoint& point : scene.listener) last = std::max(last, point.time);
  for (const SceneEffect& effect : scene.effects) last = std::max(last, effect.time);
  for (const WindowChange& change : scene.windowChanges) last = std::max(last, change.time);
  for (const VolumeChange& change : scene.volumeChanges) last = std::max(last, change.time);
  return last + 3;
}

bool ParseScene(const std::string& text, const std::string& name, Scene& scene,
                std::vector<std::string>& errors) {
  scene = Scene();
  // Errors are appended to what the caller's list already holds, so success means that the count
  // has not grown, not that the list is empty.
  const size_t errorsBefore = errors.size();
  SceneReader reader(name, scene, errors);
  // Editors that save UTF-8 with a byte-order mark put it before the first
  // directive, where it would read as part of it.
  static const std::string kByteOrderMark = "\xEF\xBB\xBF";
  std::istringstream lines(text.compare(0, 3, kByteOrderMark) == 0 ? text.substr(3) : text);
  std::string line;
  // Empty lines are counted too, which keeps the reported numbers equal to those in an editor.
  // Only '\n' ends a line; a '\r' before it stays in the text passed to ReadLine.
  for (int number = 1; std::getline(lines, line); ++number) reader.ReadLine(number, line);
  reader.CheckReferences();
  return errors.size() == errorsBefore;
}

namespace {

// A scene from standard input ("-"), read up to the largest a scene may be.
bool LoadStandardInputScene(Scene& scene, std::vector<std::string>& errors) {
  std::string text;
  char buffer[4096];
  size_t got;
  // Stops soon after the limit is passed, so endless input is not gathered in memory. With full
  // reads, 256 of them reach exactly 1048576 bytes, and one more shows whether the input goes on.
  while (text.size() <= kLargestSceneBytes &&
         (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
    text.append(buffer, got);
  // A return of 0 from fread means either the end or a failure; only ferror tells them apart.
  if (std::ferror(stdin)) {
    errors.push_back("-: cannot read the scene from standard input");
    return false;
  }
  if (text.size() > kLargestSceneBytes) {
    errors.push_back("-: larger than " + std::to_string(kLargestSceneBytes / 1024) +
                     " KB, too large for a scene");
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    errors.push_back("-: holds bytes that are no text, not a scene");
    return false;
  }
  return ParseScene(text, "-", scene, errors);
}

}  // namespace

bool LoadSceneFile(const std::string& path, Scene& scene, std::vector<std::string>& errors) {
  // A file that is really named "-" can still be given as "./-".
  if (path == "-") return LoadStandardInputScene(scene, errors);
  const std::string name = ksound_tools::Printable(path);
  const std::string problem = ksound_tools::InputProblem(path, ksound_tools::InputUse::kFile);
  if (!problem.empty()) {
    errors.push_back(name + ": " + problem);
    return false;
  }
  // A scene is a page of text: anything far larger is not one, and is not
  // read into memory to find that out.
  if (ksound_tools::FileSize(path) > kLargestSceneBytes) {
    errors.push_back(name + ": larger than " + std::to_string(kLargestSceneBytes / 1024) +
                     " KB, too large for a scene file");
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    errors.push_back(name + ": cannot open the scene file");
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) {
    errors.push_back(name + ": cannot read the scene file");
    return false;
  }
  // A sound file given for the scene would give a screenful of nonsense lines.
  const std::string kind = ksound_tools::RecogniseFile(path);
  // An empty answer passes just as "text" does; any other kind is named in the error.
  if (!kind.empty() && kind != "text") {
    errors.push_back(name + ": is " + kind + ", not a scene file");
    return false;
  }
  // Passes the raw path rather than name, because Report escapes it itself and would otherwise
  // escape it twice.
  return ParseScene(text.str(), path, scene, errors);
}

}  // namespace ksound_play
