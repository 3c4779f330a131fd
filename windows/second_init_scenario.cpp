#include <string>

#include "host_session.h"
#include "ksound/music_control.h"
#include "stdout_capture.h"

// A second Init replaces the device while effects, the sound system's music
// and the controller's music made on the first one are held. Releasing a
// DirectSound device destroys every buffer made on it, so nothing of the
// first device may be used afterwards. Then the sound system is released
// before the controller.
void CheckSecondInit(HostSession& session) {
  ISound* sound = session.sound;
  Checks& checks = session.checks;

  IMusicControl* control = nullptr;
  sound->QueryInterface(IID_IMusicControl, reinterpret_cast<void**>(&control));
  if (!checks.Expect(control != nullptr, "the controller is reached")) return;
  const int32_t steps[] = {0, 10};
  const int32_t rising[] = {0, 10000};
  const int32_t playlist[] = {7};
  control->AddFadeCurve(1, steps, rising, 2);
  control->AddMusic(7, kMusicPath, 1, 1);
  control->AddZone(1, 0, 0, 0, 1, playlist, 1);
  control->SetPosition(1, 0, 0);

  sound->SetMusicVolume(10000);
  sound->PlaySound(kEffectPath, 0, -600, 1);
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 1, "an effect plays on the first device");
  sound->PlayMusic(kLoopedMusicPath, 1);
  session.RunSeconds(1.5);

  {
    StdoutCapture capture;
    const int32_t result = sound->Init(session.window.Handle(), &session.files);
    const std::string text = capture.Take();
    checks.Expect(result == 1 && text.empty(), "a second Init succeeds",
                  "result " + std::to_string(result) + ", printed \"" + text + "\"");
  }
  // Every call below would reach a destroyed buffer if the library kept
  // those of the first device.
  sound->StopSound(kEffectPath);
  sound->PlaySound(kEffectPath, 0, -600, 0);
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 1, "an effect plays on the second device");
  session.RunSeconds(1.5);
  sound->PlayMusic(kMusicPath, 1);
  session.RunSeconds(1.5);
  sound->StopMusic();
  sound->StopAllSounds();

  // A game may release the sound system while it still holds the
  // controller, whose player then has no device left to use.
  checks.ExpectEqual(sound->Release(), 0, "the sound system goes while the controller is held");
  control->SetPosition(1, 0, 0);
  control->Reset();
  checks.ExpectEqual(control->Release(), 0, "the controller goes last");
}
