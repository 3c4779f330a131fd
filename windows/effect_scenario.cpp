#include <string>

#include "host_session.h"
#include "stdout_capture.h"

namespace {

const int kVoices = 8;

void StopEvery(ISound* sound, int count) {
  for (int i = 0; i < count; ++i) sound->StopSound(kEffectPath);
}

// DirectSound refuses a volume above 0 and a pan beyond 10000; a file that is
// no WAV file fails to load once and is not tried again.
void CheckRefusals(HostSession& session) {
  ISound* sound = session.sound;
  struct Case {
    const wchar_t* path;
    int32_t pan;
    int32_t volume;
    const char* printed;
    const char* name;
  } cases[] = {
      {kEffectPath, 0, 100, "[Sound]\tWavSound::SetVolume failed!\n",
       "a volume above 0 is refused by DirectSound"},
      {kEffectPath, 10001, 0, "[Sound]\tWavSound::SetPan failed!\n",
       "a pan beyond 10000 is refused by DirectSound"},
      {kMusicPath, 0, 0,
       "[Sound]\tWavSound::Open wav file failed music.mp3\n[Sound]\tLoad wav failed music.mp3\n",
       "a file that is no WAV file fails to load"},
      {kMusicPath, 0, 0, "", "a failed load is not tried again"},
  };
  for (const Case& c : cases) {
    StdoutCapture capture;
    sound->PlaySound(c.path, c.pan, c.volume, 0);
    const int32_t playing = sound->IsSoundPlaying(c.path);
    const std::string text = capture.Take();
    session.checks.Expect(playing == 0 && text == c.printed, c.name,
                          "IsSoundPlaying " + std::to_string(playing) + ", printed \"" + text +
                              "\", expected \"" + c.printed + "\"");
  }
  session.checks.ExpectEqual(session.files.OpenFiles(), 0,
                             "the file that failed to load is released");
}

}  // namespace

void CheckEffects(HostSession& session) {
  ISound* sound = session.sound;
  Checks& checks = session.checks;

  checks.ExpectEqual(sound->IsSoundPlaying(L"missing.wav"), 0,
                     "IsSoundPlaying of a missing file is 0");
  checks.ExpectEqual(session.files.OpenFiles(), 0, "no file stays open after a failed lookup");

  // Played once: playing at once, and no longer playing after it has run out.
  session.timeline.Mark("effect-once");
  sound->PlaySound(kEffectPath, 0, 0, 0);
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 1, "IsSoundPlaying is 1 after PlaySound");
  // The recording shows that the effect was heard until it ended.
  bool ended = false;
  session.RunSeconds(5.0, [&] {
    ended = sound->IsSoundPlaying(kEffectPath) == 0;
    return !ended;
  });
  session.timeline.Mark("effect-once-ended");
  checks.Expect(ended, "IsSoundPlaying goes back to 0 when the effect has played out");
  checks.ExpectEqual(session.files.OpenFiles(), 0, "the effect's file is released after loading");

  session.RunSeconds(0.5);

  // Eight voices of one file, looping so that none ends by itself. A ninth
  // play finds no free voice; each StopSound stops one voice.
  session.timeline.Mark("effect-voices");
  for (int voice = 0; voice < kVoices + 1; ++voice)
    sound->PlaySound(kEffectPath, -10000 + voice * 2500, -600, 1);
  session.RunSeconds(0.8);
  StopEvery(sound, kVoices - 1);
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 1,
                     "one voice plays on after seven of eight are stopped");
  StopEvery(sound, 1);
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 0,
                     "no voice plays after eight StopSound calls");
  session.timeline.Mark("effect-voices-stopped");

  sound->PlaySound(kEffectPath, 0, -10000, 1);
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 0, "a volume of -10000 plays nothing");

  sound->PlaySound(kEffectPath, 0, 0, 1);
  sound->PlaySound(kEffectPath, 0, 0, 1);
  sound->StopAllSounds();
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 1,
                     "StopAllSounds stops one voice of each effect");
  sound->StopAllSounds();
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 0,
                     "a second StopAllSounds stops the other");
  checks.ExpectEqual(session.files.FilesOpened(), 1, "the effect was loaded once");
  CheckRefusals(session);
  session.RunSeconds(0.5);

  // SetSoundVolume reaches the voice that plays, which plays on.
  session.timeline.Mark("effect-volume");
  sound->PlaySound(kEffectPath, 0, 0, 1);
  session.RunSeconds(0.5);
  sound->SetSoundVolume(kEffectPath, -10000);
  session.timeline.Mark("effect-volume-silenced");
  session.RunSeconds(0.8);
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 1,
                     "a voice silenced by SetSoundVolume plays on");
  session.timeline.Mark("effect-volume-stopped");
  sound->StopSound(kEffectPath);
  session.RunSeconds(0.5);

  // Another buffer format: 8-bit mono at 11025 Hz.
  session.timeline.Mark("effect-narrow");
  sound->PlaySound(kNarrowEffectPath, 0, 0, 0);
  checks.ExpectEqual(sound->IsSoundPlaying(kNarrowEffectPath), 1, "an 8-bit mono effect plays");
  ended = false;
  session.RunSeconds(5.0, [&] {
    ended = sound->IsSoundPlaying(kNarrowEffectPath) == 0;
    return !ended;
  });
  session.timeline.Mark("effects-done");
  checks.Expect(ended, "the 8-bit mono effect plays out");
  session.RunSeconds(0.5);
}
