// One WAV effect as a Windows game plays it: a window for DirectSound, the
// SDK's OsFileSystem for the files, and every line of the library and the
// file system in the game's own log.
//
//   play_effect EFFECT.wav
#include <windows.h>

#include <ksound/ksound.h>
#include <ksound/os_file_system.h>

#include <cstdio>
#include <cwchar>

namespace {

// The game's log: here standard error, with a mark of its own.
void KSOUND_CALLBACK GameLog(const char* line, void*) {
  std::fprintf(stderr, "[game log] %s", line);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fwprintf(stderr, L"usage: %ls EFFECT.wav\n", argv[0]);
    return 2;
  }
  // DirectSound wants the game's window; a plain one of a system class does.
  HWND window = CreateWindowExW(0, L"STATIC", L"play_effect", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 320, 200, nullptr, nullptr, nullptr, nullptr);
  // Relative paths are taken from the working directory.
  OsFileSystem files;
  files.SetLineCallback(GameLog, nullptr);

  ISound* sound = CreateSound();
  if (sound == nullptr || window == nullptr) return 1;
  IKSoundDiagnostics* diagnostics = nullptr;
  if (sound->QueryInterface(IID_IKSoundDiagnostics, reinterpret_cast<void**>(&diagnostics)) ==
      S_OK) {
    diagnostics->SetLineCallback(GameLog, nullptr);
    diagnostics->Release();
  }
  int status = 1;
  if (sound->Init(window, &files) == 1) {
    // Volume in hundredths of a decibel below full, pan -10000..10000.
    sound->PlaySound(argv[1], /*pan*/ 0, /*volume*/ -300, /*loop*/ 0);
    status = sound->IsSoundPlaying(argv[1]) ? 0 : 1;
    // The game's frame loop, until the effect has played out.
    while (sound->IsSoundPlaying(argv[1])) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      sound->FrameUpdate();
      Sleep(16);
    }
  }
  sound->Release();
  DestroyWindow(window);
  return status;
}
