// Background music driven by where the listener is, through IMusicControl:
// two tracks, two zones, a walk from one into the other and back, and the
// controller's state printed from its report callback whenever it changes.
//
//   zone_music CALM.mp3 TENSE.mp3 [SECONDS]
#include <ksound/ksound.h>
#include <ksound/os_file_system.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "example_game.h"

namespace {

// The report callback uses the interface's calling convention. Dump calls it
// before returning, on the game's thread; the text is valid only during the
// call.
// The state report is "State -> S\nMusicFile -> F\nVolume -> V"; this prints
// it on one line whenever the state or the file changes.
void KSOUND_CALLBACK Report(int32_t kind, const void* data, void* userData) {
  if (kind != kMusicReportState) return;
  std::string& last = *static_cast<std::string*>(userData);
  std::string text = KSoundToUtf8(static_cast<const KSoundPathChar*>(data));
  const std::string stateAndFile = text.substr(0, text.find("\nVolume"));
  if (stateAndFile == last) return;
  last = stateAndFile;
  for (char& c : text)
    if (c == '\n') c = ' ';
  std::printf("%s\n", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s CALM.mp3 TENSE.mp3 [SECONDS]\n", argv[0]);
    return 2;
  }
  const int seconds = argc == 4 ? std::atoi(argv[3]) : 12;
  OsFileSystem files;
  ISound* sound = StartSoundSystem(files);
  if (sound == nullptr) return 1;
  IMusicControl* control = nullptr;
  sound->QueryInterface(IID_IMusicControl, reinterpret_cast<void**>(&control));
  if (control == nullptr) {
    sound->Release();
    return 1;
  }

  // Fade curves: (frame, volume) points, volume 0..10000, first frame 0.
  const int32_t fadeInSteps[] = {0, 60};  // one second at 60 frames
  const int32_t fadeInValues[] = {0, 10000};
  const int32_t fadeOutSteps[] = {0, 45};
  const int32_t fadeOutValues[] = {10000, 0};
  control->AddFadeCurve(1, fadeInSteps, fadeInValues, 2);
  control->AddFadeCurve(2, fadeOutSteps, fadeOutValues, 2);

  // Tracks: an id, a path of at most 63 units, the fade-in and fade-out curves.
  const KSoundString calm = KSoundToUtf16(argv[1]);
  const KSoundString tense = KSoundToUtf16(argv[2]);
  if (control->AddMusic(1, calm.c_str(), 1, 2) != 1 ||
      control->AddMusic(2, tense.c_str(), 1, 2) != 1) {
    std::fprintf(stderr, "music paths are limited to 63 characters\n");
    control->Release();
    sound->Release();
    return 2;
  }

  // Zones of area 1: radius 0 covers the whole area and plays the calm
  // track; the ellipse around (1000, 0) reaching radius / 2 = 200 along x and
  // radius = 400 along y weighs more and plays the tense one. Playlists hold
  // up to five track ids.
  const int32_t calmPlaylist[] = {1};
  const int32_t tensePlaylist[] = {2};
  control->AddZone(/*area*/ 1, 0, 0, /*radius*/ 0, /*weight*/ 1, calmPlaylist, 1);
  control->AddZone(/*area*/ 1, 1000, 0, /*radius*/ 400, /*weight*/ 5, tensePlaylist, 1);

  std::string lastReport;
  control->SetCallback(Report);
  control->SetUserData(&lastReport);
  sound->SetMusicVolume(10000);

  // The listener stands at x = 0 for the first third, walks into the tense
  // zone for the second and back out for the last.
  const int frames = seconds * 60;
  RunFrames(sound, frames, [&](int frame) {
    const bool inTenseZone = frame >= frames / 3 && frame < 2 * frames / 3;
    control->SetPosition(/*area*/ 1, inTenseZone ? 1000 : 0, 0);
    control->Dump(0);  // reports the state through the callback
  });

  // The controller goes before the sound system.
  control->Reset();
  control->Release();
  sound->Release();
  return 0;
}
