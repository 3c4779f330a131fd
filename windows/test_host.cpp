// ksound-test-host: loads ksound.dll as the game does and drives it through
// its interface tables only, printing one PASS or FAIL line per check.
//
//   ksound-test-host ASSET_DIRECTORY TIMELINE_FILE
//       every scenario, on a working sound device; TIMELINE_FILE receives the
//       moments at which sound was started and stopped
//   ksound-test-host --no-sound-server ASSET_DIRECTORY
//       Init on a machine whose DirectSound cannot open a device
//   ksound-test-host --second-init ASSET_DIRECTORY
//       a second Init while effects and music play on the first device
//   ksound-test-host --shuffle-order
//       prints the playlist orders of the shuffle scenario ("order ..."
//       lines), for comparison with the portable build's
//
// The exit status is 0 when every check passed.
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>

#include <cstdio>
#include <string>

#include "asset_file_system.h"
#include "checks.h"
#include "host_session.h"
#include "shuffle_order.h"
#include "sound_library.h"
#include "stdout_capture.h"
#include "test_window.h"
#include "timeline.h"

namespace {

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

void CheckReferences(ISound* sound, Checks& checks) {
  checks.ExpectEqual(sound->AddRef(), 2, "AddRef on a new sound system gives 2");
  checks.ExpectEqual(sound->Release(), 1, "Release gives 1");
  ISound* same = nullptr;
  checks.ExpectEqual(sound->QueryInterface(IID_ISound, reinterpret_cast<void**>(&same)), S_OK,
                     "QueryInterface(IID_ISound) succeeds");
  checks.Expect(same == sound, "QueryInterface(IID_ISound) gives the sound system itself");
  if (same != nullptr) checks.ExpectEqual(same->Release(), 1, "the queried reference is released");
  void* untouched = &checks;
  checks.ExpectEqual(sound->QueryInterface(IID_IDirectSound, &untouched),
                     static_cast<int32_t>(0x80004001),
                     "QueryInterface of another interface gives E_NOTIMPL");
  checks.Expect(untouched == &checks, "a refused query leaves the out pointer alone");
}

void CheckInitArguments(ISound* sound, HostSession& session) {
  Checks& checks = session.checks;
  // Before Init there is no file system: effect calls find nothing.
  sound->PlaySound(kEffectPath, 0, 0, 0);
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 0, "effects do nothing before Init");
  checks.ExpectEqual(session.files.FilesOpened(), 0, "nothing is opened before Init");
  struct Case {
    HWND window;
    HostFileSystem* files;
    const char* name;
  } cases[] = {
      {nullptr, &session.files, "Init without a window fails"},
      {session.window.Handle(), nullptr, "Init without a file system fails"},
  };
  for (const Case& c : cases) {
    StdoutCapture capture;
    const int32_t result = sound->Init(c.window, c.files);
    const std::string text = capture.Take();
    checks.Expect(result == 0 && text == "[Sound]\tint args error.\n", c.name,
                  "result " + std::to_string(result) + ", printed \"" + text + "\"");
  }
  StdoutCapture capture;
  const int32_t result = sound->Init(session.window.Handle(), &session.files);
  const std::string text = capture.Take();
  checks.Expect(result == 1 && text.empty(), "Init with the window and the file system succeeds",
                "result " + std::to_string(result) + ", printed \"" + text + "\"");
}

int RunScenarios(const SoundLibrary& library, const std::wstring& assets,
                 const std::wstring& timelinePath, Checks& checks) {
  TestWindow window;
  if (!checks.Expect(window.Handle() != nullptr, "the test window is created")) return 1;
  AssetFileSystem files(assets);
  Timeline timeline(timelinePath);

  ISound* sound = library.Factory()();
  if (!checks.Expect(sound != nullptr, "CreateSound gives a sound system")) return 1;
  HostSession session{sound, window, files, checks, timeline};
  CheckReferences(sound, checks);
  CheckInitArguments(sound, session);
  CheckEffects(session);
  CheckMusic(session);
  CheckController(session);
  CheckDiagnostics(session);

  checks.ExpectEqual(sound->Release(), 0, "the last Release destroys the sound system");
  checks.ExpectEqual(files.OpenFiles(), 0, "every file the library opened is released");
  timeline.Mark("end");
  return 0;
}

// Without a sound server DirectSound cannot create a device. The host asks
// DirectSound itself which result that gives, then checks that Init prints
// what belongs to that result and fails.
int RunWithoutSoundServer(const SoundLibrary& library, const std::wstring& assets, Checks& checks) {
  TestWindow window;
  if (!checks.Expect(window.Handle() != nullptr, "the test window is created")) return 1;
  AssetFileSystem files(assets);

  IDirectSound* direct = nullptr;
  const HRESULT created = DirectSoundCreate(nullptr, &direct, nullptr);
  std::printf("DirectSoundCreate without a sound server gives 0x%lx\n",
              static_cast<unsigned long>(created));
  if (SUCCEEDED(created) && direct != nullptr) direct->Release();
  checks.Expect(FAILED(created), "DirectSoundCreate fails without a sound server");

  ISound* sound = library.Factory()();
  if (!checks.Expect(sound != nullptr, "CreateSound gives a sound system")) return 1;
  StdoutCapture capture;
  const int32_t result = sound->Init(window.Handle(), &files);
  const std::string text = capture.Take();
  const std::string expected =
      created == DSERR_NODRIVER
          ? std::string()
          : "DirectSoundCreate8 failed 0x" + Hex(static_cast<unsigned>(created)) + "\n";
  checks.Expect(result == 0 && text == expected, "Init fails and prints what belongs to the result",
                "result " + std::to_string(result) + ", printed \"" + text + "\", expected \"" +
                    expected + "\"");

  sound->PlaySound(kEffectPath, 0, 0, 0);
  checks.ExpectEqual(sound->IsSoundPlaying(kEffectPath), 0, "effects do nothing without a device");
  sound->PlayMusic(kMusicPath, 1);
  sound->FrameUpdate();
  checks.ExpectEqual(sound->Release(), 0, "the last Release destroys the sound system");
  checks.ExpectEqual(files.OpenFiles(), 0, "every file the library opened is released");
  return 0;
}

int RunSecondInit(const SoundLibrary& library, const std::wstring& assets, Checks& checks) {
  TestWindow window;
  if (!checks.Expect(window.Handle() != nullptr, "the test window is created")) return 1;
  AssetFileSystem files(assets);
  Timeline timeline(L"");
  ISound* sound = library.Factory()();
  if (!checks.Expect(sound != nullptr, "CreateSound gives a sound system")) return 1;
  HostSession session{sound, window, files, checks, timeline};
  checks.ExpectEqual(sound->Init(window.Handle(), &files), 1, "the first Init succeeds");
  CheckSecondInit(session);
  checks.ExpectEqual(files.OpenFiles(), 0, "every file the library opened is released");
  return 0;
}

}  // namespace

// The lines go out after the library's own messages, each on a line of its
// own, so that the script finds them whatever the library printed.
int RunShuffleOrder(const SoundLibrary& library, Checks& checks) {
  ISound* sound = library.Factory()();
  if (!checks.Expect(sound != nullptr, "CreateSound gives a sound system")) return 1;
  const std::vector<std::string> orders = ShuffleOrders(sound, kShuffleFrames);
  checks.ExpectEqual(sound->Release(), 0, "the last Release destroys the sound system");
  std::fflush(stdout);
  std::printf("\n");
  for (const std::string& order : orders) std::printf("order %s\n", order.c_str());
  checks.Expect(orders.size() > 20, "the controller moved through its playlist and reshuffled it");
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  const bool noServer = argc == 3 && std::wstring(argv[1]) == L"--no-sound-server";
  const bool secondInit = argc == 3 && std::wstring(argv[1]) == L"--second-init";
  const bool shuffleOrder = argc == 2 && std::wstring(argv[1]) == L"--shuffle-order";
  if (!shuffleOrder && argc != 3) {
    std::fprintf(stderr,
                 "usage: ksound-test-host ASSET_DIRECTORY TIMELINE_FILE\n"
                 "       ksound-test-host --no-sound-server ASSET_DIRECTORY\n"
                 "       ksound-test-host --second-init ASSET_DIRECTORY\n"
                 "       ksound-test-host --shuffle-order\n");
    return 2;
  }
  Checks checks;
  {
    const SoundLibrary library(ProgramDirectory() + L"\\ksound.dll");
    checks.Expect(library.Loaded(), "LoadLibraryW loads ksound.dll",
                  "error " + std::to_string(library.Error()));
    if (checks.Expect(library.Factory() != nullptr, "GetProcAddress finds CreateSound")) {
      if (shuffleOrder)
        RunShuffleOrder(library, checks);
      else if (noServer)
        RunWithoutSoundServer(library, argv[2], checks);
      else if (secondInit)
        RunSecondInit(library, argv[2], checks);
      else
        RunScenarios(library, argv[1], argv[2], checks);
    }
  }
  std::printf("%d checks, %d failed\n", checks.Count(), checks.Failures());
  return checks.Failures() == 0 ? 0 : 1;
}
