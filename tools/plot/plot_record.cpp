/*
 * Turns the controller's text reports into the fields of the record, and works out which zone is
 * the heaviest at a position. Both parsers split the text into lines first, then read each line by
 * its fixed prefix, comma or end marker. The zone search works on numbers already reported and
 * leaves the test of position to the controller's code.
 */
#include "plot_record.h"

#include <cstdlib>

#include "control/music_controller.h"
#include "game_frames.h"

namespace ksound_play {
namespace {

// A newline at the end adds no empty line, but an empty line in the middle is kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool TakePrefix(const std::string& line, const std::string& prefix, std::string& rest) {
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  rest = line.substr(prefix.size());
  return true;
}

}  // namespace

double PlotRecord::Seconds() const { return ksound_tools::FrameSeconds(frameCount); }

// On false, the state and track may already have been written to the frame, since they are filled
// in as the lines are read.
bool ParseStateReport(const std::string& text, ControllerFrame& frame) {
  const std::vector<std::string> lines = Lines(text);
  std::string volume;
  // An empty volume must be refused here: strtol would stop at once at the terminator, and the
  // last check would accept it as 0.
  if (lines.size() != 3 || !TakePrefix(lines[0], "State -> ", frame.state) ||
      !TakePrefix(lines[1], "MusicFile -> ", frame.track) ||
      !TakePrefix(lines[2], "Volume -> ", volume) || volume.empty())
    return false;
  if (frame.track == "(null)") frame.track.clear();
  char* end = nullptr;
  frame.fadeVolume = static_cast<int32_t>(std::strtol(volume.c_str(), &end, 10));
  // The number must reach the end of the line, so "-1200" passes and "12x" does not.
  return *end == 0;
}

std::vector<std::string> ParseZonePlaylist(const std::string& text, int& playing) {
  static const std::string kMarker = " Playing ...";
  std::vector<std::string> playlist;
  playing = -1;
  const std::vector<std::string> lines = Lines(text);
  // Starts at 1 to pass over the weight line. The split is at the first comma, so a path may
  // contain commas itself.
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t comma = lines[i].find(',');
    if (comma == std::string::npos) continue;
    std::string path = lines[i].substr(comma + 1);
    if (path.size() >= kMarker.size() &&
        path.compare(path.size() - kMarker.size(), kMarker.size(), kMarker) == 0) {
      path.erase(path.size() - kMarker.size());
      // Taken before the path is added, so the size is the index it is about to get.
      playing = static_cast<int>(playlist.size());
    } else if (!path.empty() && path.back() == ' ') {
      path.pop_back();
    }
    playlist.push_back(path);
  }
  return playlist;
}

}  // namespace ksound_play

namespace ksound_play {

int HeaviestZoneAt(const std::vector<ReportedZone>& zones, const ListenerFrame& place) {
  if (place.area == 0) return -1;
  int best = -1;
  int32_t floor = -1;
  for (size_t i = 0; i < zones.size(); ++i) {
    const ReportedZone& reported = zones[i];
    // Starting from -1 shuts out negative weights, and skipping equal ones keeps the earlier zone:
    // of weights 3, 5 and 5, all holding the listener, index 1 wins.
    if (reported.weight <= floor) continue;
    // Held or not by the controller's own rule.
    ksound::MusicZone zone = {};
    zone.areaId = reported.area;
    zone.x = reported.x;
    zone.y = reported.y;
    zone.radius = reported.radius;
    if (!ksound::XMusicControl::ZoneContains(zone, place.area, place.x, place.y)) continue;
    best = static_cast<int>(i);
    floor = reported.weight;
  }
  return best;
}

}  // namespace ksound_play
