#include <string>

#include "host_session.h"

namespace {

const int kVoices = 8;

void StopEvery(ISound* sound, int count) {
  for (int i = 0; i < count; ++i) sound->StopSound(kEffectPath);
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
