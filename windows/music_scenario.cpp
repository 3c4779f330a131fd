#include <string>

#include "host_session.h"
#include "stdout_capture.h"
#include "thread_names.h"

void CheckMusic(HostSession& session) {
  ISound* sound = session.sound;
  Checks& checks = session.checks;

  sound->SetMusicVolume(10000);
  {
    StdoutCapture capture;
    sound->PlayMusic(L"missing.mp3", 0);
    const std::string text = capture.Take();
    checks.Expect(text.find("[Sound]\tCan't open mp3 file missing.mp3\n") != std::string::npos,
                  "PlayMusic of a missing file says it cannot open it", "printed \"" + text + "\"");
  }

  // Played once, the music is heard at once and ends by itself where the
  // track does; the recording shows both. The track lasts 2 s.
  session.timeline.Mark("music-once");
  sound->PlayMusic(kMusicPath, 0);
  checks.ExpectEqual(session.files.OpenFiles(), 1, "the music file stays open while it streams");
  // The stream's worker names itself as it starts, where Windows keeps names.
  int named = 0;
  session.RunFrames(30, [&] {
    named = ThreadsNamed(L"ksound-music");
    return named == 0;
  });
  checks.Expect(named == 1 || named == -1, "the stream's worker thread is called ksound-music",
                std::to_string(named) + " threads of that name");
  // Time for the whole track, and three silent seconds after it.
  session.RunSeconds(5.0);

  session.timeline.Mark("music-loop");
  sound->PlayMusic(kLoopedMusicPath, 1);
  checks.ExpectEqual(session.files.OpenFiles(), 1,
                     "PlayMusic releases the file of the stream it replaces");
  // Long enough for the track to come round again.
  session.RunSeconds(4.0);

  session.timeline.Mark("music-volume-0");
  sound->SetMusicVolume(0);
  session.RunSeconds(1.0);
  session.timeline.Mark("music-volume-full");
  sound->SetMusicVolume(10000);
  session.RunSeconds(1.0);

  // FrameUpdate notices the minimised window and mutes the music; a new
  // effect is refused meanwhile.
  session.window.Minimise();
  checks.Expect(IsIconic(session.window.Handle()) != 0,
                "ShowWindow(SW_MINIMIZE) minimises the window");
  session.RunFrames(1);
  session.timeline.Mark("minimised");
  sound->PlaySound(kEffectPath, 0, 0, 0);
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 0, "PlaySound is refused while minimised");
  session.RunSeconds(1.5);

  session.window.Restore();
  checks.Expect(IsIconic(session.window.Handle()) == 0,
                "ShowWindow(SW_RESTORE) restores the window");
  session.RunFrames(1);
  session.timeline.Mark("restored");
  sound->PlaySound(kEffectPath, 0, -10000 + 1, 0);
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 1, "PlaySound plays again once restored");
  sound->StopSound(kEffectPath);
  session.RunSeconds(1.5);

  session.timeline.Mark("music-stopped");
  sound->StopMusic();
  session.RunSeconds(1.0);
  checks.ExpectEqual(session.files.OpenFiles(), 1, "StopMusic keeps the stream open");
}
