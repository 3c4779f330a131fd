// The library's side of the studio page, built to WebAssembly: the page's
// engine worker drives the sound system through these calls one game frame
// at a time, as ksound-play drives it through a scene, and records what it
// did as a scene that ksound-play replays to the same mix.
//
// Every call runs on the worker's thread (the game's). Strings handed back
// stay valid until the next call that returns one.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/utf16.h"
#include "dump_reporter.h"
#include "folder_file_system.h"
#include "frame_clock.h"
#include "game_frames.h"
#include "ksound/ksound.h"
#include "ksound/portable.h"
#include "library_check.h"
#include "library_lines.h"
#include "listener_path.h"
#include "plot_recorder.h"
#include "scene_parser.h"
#include "scene_show.h"
#include "scene_writer.h"
#include "show_setup.h"
#include "sound_session.h"

namespace ksound_studio {
namespace {

using ksound_play::ControllerFrame;
using ksound_play::ListenerPlace;
using ksound_play::Scene;
using ksound_tools::FrameSeconds;

// What the page asked for since the last frame. They act at the start of the
// next one, in the order a scene's lines act within a frame: window changes,
// then effects, then volume changes, then the position.
struct Request {
  enum Kind { kWindow = 0, kEffect = 1, kVolume = 2 };
  Kind kind = kWindow;
  bool minimised = false;
  std::string file;
  int32_t pan = 0;
  int32_t volume = 0;
};

// The plot's recorder stands between the studio and the sound system, as it
// does for ksound-play --plot: it keeps the controller's reports of every
// frame, which the page draws.
class RecorderTap final : public ksound_play::SessionTap {
 public:
  explicit RecorderTap(ksound_play::PlotRecorder& into) : recorder(into) {}
  ISound* Sound() override { return recorder.Sound(); }
  IMusicControl* Music() override { return recorder.Music(); }
  void WindowChanged(bool minimised) override { recorder.WindowChanged(minimised); }

 private:
  ksound_play::PlotRecorder& recorder;
};

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

// The mix frames of game frame `frame` as ksound-play's virtual clock spans
// it: KSoundPortableAdvance(AdvanceFramesOfFrame(frame)) frames of the primary
// format, which the mixer turns into frames of its own rate with the
// fractions carried (the floor of the whole span). Pulled in these pieces,
// the page's mix keeps step with ksound-play's sample for sample.
unsigned MixFramesOfGameFrame(uint64_t frame, unsigned rate) {
  const uint64_t primaryBefore = frame * ksound_play::kAdvanceRate / ksound_tools::kFramesPerSecond;
  const uint64_t primaryAfter =
      (frame + 1) * ksound_play::kAdvanceRate / ksound_tools::kFramesPerSecond;
  return static_cast<unsigned>(primaryAfter * rate / ksound_play::kAdvanceRate -
                               primaryBefore * rate / ksound_play::kAdvanceRate);
}

bool SamePlace(const ListenerPlace& a, const ListenerPlace& b) {
  return a.area == b.area && a.x == b.x && a.y == b.y;
}

class Studio {
 public:
  // Opens sceneFile (a name in the working folder) as ksound-play --scene
  // would, and a sound system for it; "" or the errors, one a line. The
  // library's verdict on each of files (the others loaded with the scene)
  // as an effect is asked first: the library serves one sound system at a
  // time, so it cannot be asked while the scene plays.
  std::string Load(const std::string& sceneFile, const std::vector<std::string>& files);
  void Close();
  bool Loaded() const { return session != nullptr; }

  void MoveTo(int32_t area, int32_t x, int32_t y) { place = {area, x, y}; }
  // "" when queued for the next frame, or why not.
  std::string PlayEffect(const std::string& file, int32_t pan, int32_t volume);
  void SetMinimised(bool minimised);
  void SetMusicVolume(int32_t volume);
  // Runs one game frame; returns the frames it mixed (at PullRate()), which
  // Pcm() holds interleaved.
  unsigned Frame();
  const int16_t* Pcm() const { return pcm.data(); }
  unsigned PullRate() const { return KSoundPortablePullRate(); }

  std::string StateJson() const;
  std::string ZonesJson() const;
  std::string TakeReports();
  std::string TakeLibraryLines();
  std::string RecordedScene(std::string& error) const;

 private:
  void ApplyRequests(double seconds);
  void RecordPlace(double seconds);

  std::unique_ptr<ksound_play::FolderFileSystem> files;
  std::unique_ptr<ksound_play::SoundSession> session;
  std::unique_ptr<ksound_play::PlotRecorder> recorder;
  std::unique_ptr<RecorderTap> tap;
  std::unique_ptr<ksound_play::DumpReporter> reporter;
  std::FILE* reports = nullptr;  // the reporter's lines, as ksound-play prints them
  char* reportText = nullptr;
  size_t reportSize = 0;
  size_t reportTaken = 0;
  // What the library says while the scene plays (its failures).
  std::unique_ptr<ksound_tools::LibraryLines> libraryLines;
  std::map<std::string, std::string> effectVerdicts;  // file: "" when it loads, or why not
  Scene recorded;
  std::vector<Request> requests;
  ListenerPlace place;      // where the page has put the listener
  ListenerPlace lastPlace;  // where it was in the last frame
  uint64_t frame = 0;
  int32_t musicVolume = 10000;
  bool minimised = false;
  std::vector<int16_t> pcm;
};

std::string Studio::Load(const std::string& sceneFile, const std::vector<std::string>& loaded) {
  Close();
  std::vector<std::string> errors;
  Scene scene;
  if (ksound_play::LoadSceneFile(sceneFile, scene, errors)) {
    files = std::make_unique<ksound_play::FolderFileSystem>(ksound_play::FolderOf(sceneFile));
    std::vector<std::string> inputs;
    ksound_play::CheckSceneFiles(sceneFile, scene, *files, inputs, errors);
  }
  if (errors.empty()) {
    ksound_tools::LibraryCheck library;
    for (const std::string& file : loaded) {
      const std::string located = files->Locate(file);
      std::string& why = effectVerdicts[file];
      if (file.empty() || file.find('"') != std::string::npos) {
        why = "a name no scene line can hold";
      } else if (ksound_tools::RoleOf(located) != ksound_tools::AssetRole::kEffect) {
        why = "is music, not a WAV effect";
      } else {
        const ksound_tools::LibraryVerdict checked =
            library.Check(located, ksound_tools::AssetRole::kEffect);
        if (!checked.loads) why = checked.reason;
      }
    }
  }
  if (errors.empty()) {
    session = std::make_unique<ksound_play::SoundSession>();
    std::string error;
    if (!session->Open(files.get(), error)) errors.push_back(error);
  }
  if (!errors.empty()) {
    Close();
    std::string text;
    for (const std::string& error : errors) text += error + "\n";
    return text;
  }
  libraryLines =
      std::make_unique<ksound_tools::LibraryLines>(ksound_tools::LibraryLines::Use::kCollect);
  // The page shows no voices: the effects' lengths go unasked.
  recorder = std::make_unique<ksound_play::PlotRecorder>(session->Sound(), session->Music(), true,
                                                         [](const KSoundPathChar*) { return 0.0; });
  tap = std::make_unique<RecorderTap>(*recorder);
  session->SetTap(tap.get());
  reports = open_memstream(&reportText, &reportSize);
  reporter = std::make_unique<ksound_play::DumpReporter>(reports, nullptr);

  recorded = Scene();
  recorded.volume = scene.volume;
  recorded.curves = scene.curves;
  recorded.tracks = scene.tracks;
  recorded.zones = scene.zones;
  musicVolume = scene.volume;
  // As SceneShow::Start does.
  ksound_play::RegisterScene(scene, session->Music());
  session->Sound()->SetMusicVolume(scene.volume);
  reporter->Attach(session->Music());
  // The walk starts where the scene's does; the page moves it from there.
  place = ksound_play::ListenerAt(scene.listener, 0);
  if (place.area == 0 && !scene.listener.empty()) {
    const ksound_play::ListenerPoint& first = scene.listener.front();
    place = {first.area, first.x, first.y};
  }
  return "";
}

void Studio::Close() {
  reporter.reset();
  if (session != nullptr) session->SetTap(nullptr);
  session.reset();  // releases the sound system: before its file system goes
  tap.reset();
  recorder.reset();
  files.reset();
  libraryLines.reset();
  if (reports != nullptr) std::fclose(reports);
  std::free(reportText);
  reports = nullptr;
  reportText = nullptr;
  reportSize = reportTaken = 0;
  effectVerdicts.clear();
  requests.clear();
  place = lastPlace = ListenerPlace();
  frame = 0;
  minimised = false;
  musicVolume = 10000;
}

std::string Studio::PlayEffect(const std::string& file, int32_t pan, int32_t volume) {
  if (pan < -10000 || pan > 10000) return "pan must be from -10000 to 10000";
  if (volume < -10000 || volume > 0) return "volume must be from -10000 to 0 (hundredths of a dB)";
  const auto verdict = effectVerdicts.find(file);
  if (verdict == effectVerdicts.end()) return "'" + file + "': is not among the loaded files";
  if (!verdict->second.empty()) return "'" + file + "': " + verdict->second;
  Request request;
  request.kind = Request::kEffect;
  request.file = file;
  request.pan = pan;
  request.volume = volume;
  requests.push_back(request);
  return "";
}

void Studio::SetMinimised(bool wanted) {
  Request request;
  request.kind = Request::kWindow;
  request.minimised = wanted;
  requests.push_back(request);
}

void Studio::SetMusicVolume(int32_t volume) {
  Request request;
  request.kind = Request::kVolume;
  request.volume = std::clamp(volume, 0, 10000);
  requests.push_back(request);
}

void Studio::ApplyRequests(double seconds) {
  std::stable_sort(requests.begin(), requests.end(),
                   [](const Request& a, const Request& b) { return a.kind < b.kind; });
  for (const Request& request : requests) {
    switch (request.kind) {
      case Request::kWindow:
        session->SetMinimised(request.minimised);
        minimised = request.minimised;
        recorded.windowChanges.push_back({0, seconds, request.minimised});
        break;
      case Request::kEffect:
        session->Sound()->PlaySound(ksound::Utf8ToUtf16(request.file).c_str(), request.pan,
                                    request.volume, 0);
        recorded.effects.push_back({0, seconds, request.file, request.pan, request.volume});
        break;
      case Request::kVolume:
        session->Sound()->SetMusicVolume(request.volume);
        musicVolume = request.volume;
        recorded.volumeChanges.push_back({0, seconds, request.volume});
        break;
    }
  }
  requests.clear();
}

// The walk as scene points that replay it exactly: a point where the place
// changes, and one in the frame before holding the old place, so that the
// straight line between two points never moves the listener between frames.
void Studio::RecordPlace(double seconds) {
  if (place.area == 0) return;
  std::vector<ksound_play::ListenerPoint>& points = recorded.listener;
  if (!points.empty() && SamePlace(place, lastPlace)) return;
  const double before = FrameSeconds(frame - 1);
  if (!points.empty() && points.back().time != before)
    points.push_back({0, before, lastPlace.area, lastPlace.x, lastPlace.y});
  points.push_back({0, seconds, place.area, place.x, place.y});
}

unsigned Studio::Frame() {
  if (!Loaded()) return 0;
  const double seconds = FrameSeconds(frame);
  ApplyRequests(seconds);
  RecordPlace(seconds);
  session->Music()->SetPosition(place.area, place.x, place.y);
  lastPlace = place;
  session->Sound()->FrameUpdate();
  reporter->Poll(session->Music(), seconds);
  const unsigned count = MixFramesOfGameFrame(frame, KSoundPortablePullRate());
  pcm.resize(2 * size_t{count});
  const unsigned mixed = KSoundPortablePull(pcm.data(), count);
  ++frame;
  recorded.duration = FrameSeconds(frame);
  return mixed;
}

std::string Studio::StateJson() const {
  if (!Loaded()) return "null";
  const ksound_play::PlotRecord& record = recorder->Record();
  ControllerFrame now;
  if (!record.frames.empty()) now = record.frames.back();
  ksound_play::ListenerFrame where{place.area, place.x, place.y};
  const int listenerZone = ksound_play::HeaviestZoneAt(record.zones, where);
  std::ostringstream json;
  json << "{\"frame\":" << frame << ",\"time\":" << FrameSeconds(frame)
       << ",\"state\":" << JsonString(now.state) << ",\"track\":" << JsonString(now.track)
       << ",\"zone\":" << now.currentZone + 1 << ",\"listenerZone\":" << listenerZone + 1
       << ",\"fadeVolume\":" << now.fadeVolume
       << ",\"masterVolume\":" << (minimised ? 0 : musicVolume)
       << ",\"musicVolume\":" << musicVolume << ",\"minimised\":" << (minimised ? "true" : "false")
       << ",\"listener\":{\"area\":" << place.area << ",\"x\":" << place.x << ",\"y\":" << place.y
       << "}}";
  return json.str();
}

// The zones as the controller reports them, numbered from 1 in registration
// order, as the plot draws them.
std::string Studio::ZonesJson() const {
  if (!Loaded()) return "[]";
  std::ostringstream json;
  json << "[";
  const std::vector<ksound_play::ReportedZone>& zones = recorder->Record().zones;
  for (size_t i = 0; i < zones.size(); ++i) {
    const ksound_play::ReportedZone& zone = zones[i];
    json << (i == 0 ? "" : ",") << "{\"area\":" << zone.area << ",\"x\":" << zone.x
         << ",\"y\":" << zone.y << ",\"radius\":" << zone.radius << ",\"weight\":" << zone.weight
         << ",\"playlist\":[";
    for (size_t j = 0; j < zone.playlist.size(); ++j)
      json << (j == 0 ? "" : ",") << JsonString(zone.playlist[j]);
    json << "]}";
  }
  json << "]";
  return json.str();
}

std::string Studio::TakeReports() {
  if (reports == nullptr) return "";
  std::fflush(reports);
  const std::string taken(reportText + reportTaken, reportSize - reportTaken);
  reportTaken = reportSize;
  return taken;
}

std::string Studio::TakeLibraryLines() {
  return libraryLines != nullptr ? libraryLines->Take() : "";
}

std::string Studio::RecordedScene(std::string& error) const {
  std::string text;
  if (!ksound_play::WriteScene(recorded, text, error)) return "";
  return "# Recorded by the ksound studio: ksound-play --scene FILE --out OUT.wav replays it.\n" +
         text;
}

Studio g_studio;
std::string g_returned;

const char* Return(std::string text) {
  g_returned = std::move(text);
  return g_returned.c_str();
}

}  // namespace
}  // namespace ksound_studio

using ksound_studio::g_studio;
using ksound_studio::Return;

extern "C" {

// Scene files, as the page lists them to fetch: one name a line (tracks,
// then effects), or "" when the text is no scene (Load then says why).
EMSCRIPTEN_KEEPALIVE const char* studio_scene_files(const char* text) {
  ksound_play::Scene scene;
  std::vector<std::string> errors;
  ksound_play::ParseScene(text, "scene", scene, errors);
  std::string names;
  for (const ksound_play::SceneTrack& track : scene.tracks) names += track.path + "\n";
  for (const ksound_play::SceneEffect& effect : scene.effects) names += effect.path + "\n";
  return Return(names);
}

// files: the names of the other files loaded, one a line.
EMSCRIPTEN_KEEPALIVE const char* studio_load(const char* sceneFile, const char* files) {
  std::vector<std::string> names;
  std::istringstream lines(files);
  for (std::string name; std::getline(lines, name);)
    if (!name.empty()) names.push_back(name);
  return Return(g_studio.Load(sceneFile, names));
}
EMSCRIPTEN_KEEPALIVE void studio_close() { g_studio.Close(); }
EMSCRIPTEN_KEEPALIVE void studio_move_to(int32_t area, int32_t x, int32_t y) {
  g_studio.MoveTo(area, x, y);
}
EMSCRIPTEN_KEEPALIVE const char* studio_play_effect(const char* file, int32_t pan, int32_t volume) {
  return Return(g_studio.PlayEffect(file, pan, volume));
}
EMSCRIPTEN_KEEPALIVE void studio_set_minimised(int minimised) {
  g_studio.SetMinimised(minimised != 0);
}
EMSCRIPTEN_KEEPALIVE void studio_set_music_volume(int32_t volume) {
  g_studio.SetMusicVolume(volume);
}
EMSCRIPTEN_KEEPALIVE unsigned studio_frame() { return g_studio.Frame(); }
EMSCRIPTEN_KEEPALIVE const int16_t* studio_pcm() { return g_studio.Pcm(); }
EMSCRIPTEN_KEEPALIVE unsigned studio_rate() { return g_studio.PullRate(); }
EMSCRIPTEN_KEEPALIVE const char* studio_state() { return Return(g_studio.StateJson()); }
EMSCRIPTEN_KEEPALIVE const char* studio_zones() { return Return(g_studio.ZonesJson()); }
EMSCRIPTEN_KEEPALIVE const char* studio_reports() { return Return(g_studio.TakeReports()); }
EMSCRIPTEN_KEEPALIVE const char* studio_library_lines() {
  return Return(g_studio.TakeLibraryLines());
}
// The recorded scene, or "error: " and the reason.
EMSCRIPTEN_KEEPALIVE const char* studio_scene() {
  std::string error;
  std::string text = g_studio.RecordedScene(error);
  return Return(text.empty() ? "error: " + error : text);
}

}  // extern "C"

// The module is started by the page's worker, which then makes the calls.
int main() { return 0; }
