// What fuzz/api_sequence.cpp knows a session's results must be: a small model
// of the controller's tables and of the effects of the first sound system,
// kept from the calls made, and the checks of the reports against it. The
// model claims only what holds whatever the timing: where a fault, another
// thread or a second sound system could change a result, it knows nothing
// and checks nothing.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ksound/ksound.h"

namespace api_sequence {

inline void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

typedef std::basic_string<KSoundPathChar> Text;

struct ZoneModel {
  int32_t areaId, x, y, radius, weight;
  std::vector<int32_t> tracks;  // as registered; the controller may reorder them
};

struct EffectModel {
  enum Load { kUnloaded, kLoaded, kUncertain };
  Load load = kUnloaded;
  // At least as many voices as may be playing.
  int voiceBound = 0;
};

template <int kPathCount>
struct Model {
  // Checks are made only in a clean state: no platform fault may be pending,
  // no second game thread runs.
  bool faultsPending = false;
  bool concurrent = false;
  bool Clean() const { return !faultsPending && !concurrent; }

  // The first sound system: whether it is the one the library serves (no
  // second was ever created), its last Init, its window and whether it is
  // muted.
  bool firstIsCurrent = true;
  bool firstInitOk = false;
  HWND firstWindow = nullptr;
  bool mutedKnown = true;
  bool muted = false;
  std::array<EffectModel, kPathCount> effects;
  std::array<bool, kPathCount> faultyFile{};

  // The first sound system's controller.
  std::map<int32_t, Text> music;
  std::set<int32_t> curves;
  std::vector<ZoneModel> zones;
  bool callbackSet = false;

  bool EffectsKnown() const { return Clean() && firstIsCurrent && firstInitOk; }

  // A lookup of an effect by the first sound system.
  void LookedUp(int path) {
    EffectModel& effect = effects[path];
    if (effect.load == EffectModel::kUnloaded)
      effect.load =
          EffectsKnown() && !faultyFile[path] ? EffectModel::kLoaded : EffectModel::kUncertain;
  }
  // An Init of the first sound system that got as far as dropping its effects.
  void EffectsDropped(bool initOk) {
    for (EffectModel& effect : effects) {
      effect.load = initOk ? EffectModel::kUnloaded : EffectModel::kUncertain;
      effect.voiceBound = 0;
    }
  }
  void VoicesStopped(int path) {
    if (Clean() && effects[path].voiceBound > 0) --effects[path].voiceBound;
  }
  void Reset() {
    music.clear();
    zones.clear();
    callbackSet = false;
  }

  // AddMusic's result as the controller must give it; the track is noted.
  int32_t AddMusic(int32_t id, const KSoundPathChar* path) {
    if (music.count(id) != 0 || path == nullptr) return 0;
    Text text(path);
    if (text.size() > 63) return 0;
    music[id] = text;
    return 1;
  }
  int32_t AddFadeCurve(int32_t id, const int32_t* steps, const int32_t* values, int32_t count) {
    if (curves.count(id) != 0) return 0;
    curves.insert(id);
    if (count <= 0) return 1;
    if (steps == nullptr || values == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i) {
      if (i == 0 ? steps[i] != 0 : steps[i] <= steps[i - 1]) return 0;
    }
    return 1;
  }
  void AddZone(int32_t area, int32_t x, int32_t y, int32_t radius, int32_t weight,
               const int32_t* ids, int32_t count) {
    ZoneModel zone{area, x, y, radius, weight, {}};
    if (ids != nullptr)
      for (int32_t i = 0; i < count && i < 5; ++i) zone.tracks.push_back(ids[i]);
    zones.push_back(zone);
  }

  bool IsTrackPath(const Text& path) const {
    for (const auto& entry : music)
      if (entry.second == path) return true;
    return false;
  }
};

inline Text Widen(const char* text) {
  Text wide;
  for (const char* c = text; *c != 0; ++c) wide.push_back(static_cast<KSoundPathChar>(*c));
  return wide;
}

inline bool StartsWith(const Text& text, const Text& prefix, size_t& at) {
  if (text.compare(at, prefix.size(), prefix) != 0) return false;
  at += prefix.size();
  return true;
}

// A decimal number, possibly negative, up to the next unit that is not a digit.
inline bool TakeNumber(const Text& text, size_t& at, int64_t& value) {
  const bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  const size_t first = at;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 11)
    value = value * 10 + (text[at++] - '0');
  if (negative) value = -value;
  return at > first;
}

// "State -> <name>\nMusicFile -> <path>\nVolume -> <number>", the path that of
// a registered track or "(null)".
template <typename M>
void CheckStateReport(const M& model, const Text& text) {
  size_t at = 0;
  Check(StartsWith(text, Widen("State -> "), at), "a state report without its state");
  bool named = false;
  for (const char* name : {"Starting", "Stoping", "Playing", "Stop"})
    if (!named && StartsWith(text, Widen(name), at)) named = true;
  Check(named, "a state report with an unknown state");
  Check(StartsWith(text, Widen("\nMusicFile -> "), at), "a state report without its file");
  const size_t end = text.find(Widen("\nVolume -> "), at);
  Check(end != Text::npos, "a state report without its volume");
  const Text path = text.substr(at, end - at);
  Check(path == Widen("(null)") || model.IsTrackPath(path),
        "a state report names a file no track has");
  at = end + 11;
  int64_t volume = 0;
  Check(TakeNumber(text, at, volume) && at == text.size(), "a state report's volume");
}

// The zone's numbers, "Weight(<weight>)\n", then a line "<place>,<path> <marker>\n"
// for each place of the playlist whose track is registered, places rising.
// Returns the lines that carry the marker.
template <typename M>
int CheckZoneReport(const M& model, const ZoneModel& zone, const ZoneReport& report) {
  Check(report.areaId == zone.areaId && report.x == zone.x && report.y == zone.y &&
            report.radius == zone.radius && report.weight == zone.weight,
        "a zone report of another zone");
  const Text text(report.text);
  size_t at = 0;
  int64_t weight = 0;
  Check(StartsWith(text, Widen("Weight("), at) && TakeNumber(text, at, weight) &&
            weight == zone.weight && StartsWith(text, Widen(")\n"), at),
        "a zone report's weight line");
  size_t registered = 0;
  for (int32_t id : zone.tracks) registered += model.music.count(id);
  size_t lines = 0;
  int marked = 0;
  int64_t lastPlace = 0;
  while (at < text.size()) {
    int64_t place = 0;
    Check(TakeNumber(text, at, place) && place > lastPlace &&
              place <= static_cast<int64_t>(zone.tracks.size()) && StartsWith(text, Widen(","), at),
          "a zone report's playlist place");
    lastPlace = place;
    const size_t end = text.find('\n', at);
    Check(end != Text::npos, "a zone report's line without its end");
    Text line = text.substr(at, end - at);
    at = end + 1;
    const Text playing = Widen(" Playing ...");
    if (line.size() >= playing.size() &&
        line.compare(line.size() - playing.size(), playing.size(), playing) == 0) {
      ++marked;
      line.resize(line.size() - playing.size());
    } else {
      Check(!line.empty() && line.back() == ' ', "a zone report's line without its space");
      line.pop_back();
    }
    bool ofTheZone = false;
    for (int32_t id : zone.tracks) {
      const auto found = model.music.find(id);
      if (found != model.music.end() && found->second == line) ofTheZone = true;
    }
    Check(ofTheZone, "a zone report lists a file none of the zone's tracks has");
    ++lines;
  }
  Check(lines == registered, "a zone report leaves out a registered track or repeats one");
  return marked;
}

}  // namespace api_sequence
