/*
 * Checks the sound system's diagnostics interface: first its identity and its refusal of a foreign
 * identifier, then where log lines go. The same failing calls are made with a line callback set
 * and again without one, while standard output is captured, and the text is compared exactly.
 * Because the comparison covers the joined lines, their order and number matter as well as their
 * wording.
 */
#include <string>
#include <vector>

#include "host_session.h"
#include "ksound/diagnostics.h"
#include "stdout_capture.h"

namespace {

// The user pointer must be the vector given to SetLineCallback, alive until the callback is
// cleared.
void KSOUND_CALLBACK Collect(const char* line, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(line);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

}  // namespace

void CheckDiagnostics(HostSession& session) {
  ISound* sound = session.sound;
  Checks& checks = session.checks;
  IKSoundDiagnostics* diagnostics = nullptr;
  // Everything below needs the interface, so a failure here ends the scenario.
  if (!checks.ExpectEqual(
          sound->QueryInterface(IID_IKSoundDiagnostics, reinterpret_cast<void**>(&diagnostics)),
          S_OK, "QueryInterface(IID_IKSoundDiagnostics) succeeds") ||
      diagnostics == nullptr)
    return;
  IKSoundDiagnostics* same = nullptr;
  checks.Expect(diagnostics->QueryInterface(IID_IKSoundDiagnostics,
                                            reinterpret_cast<void**>(&same)) == S_OK &&
                    same == diagnostics,
                "the diagnostics answer their own identifier with themselves");
  // The successful query added a reference, even though it returned the same object.
  if (same != nullptr) same->Release();
  // A non-null marker, so that a refusal which wrote null to the out pointer would be noticed.
  void* untouched = &checks;
  // 0x80004001 is E_NOTIMPL, cast to a signed 32-bit value so that it compares equal to a negative
  // HRESULT.
  checks.ExpectEqual(diagnostics->QueryInterface(IID_ISound, &untouched),
                     static_cast<int32_t>(0x80004001), "the diagnostics refuse IID_ISound");
  checks.Expect(untouched == &checks, "a refused query leaves the out pointer alone");

  // The game's log takes the library's lines and the file system's, and
  // nothing goes to standard output: an effect that fails to load, a missing
  // effect asked for twice, music that cannot be opened.
  std::vector<std::string> lines;
  diagnostics->SetLineCallback(Collect, &lines);
  session.files.SetLineCallback(Collect, &lines);
  std::string printed;
  {
    StdoutCapture capture;
    sound->PlaySound(kLoopedMusicPath, 0, 0, 0);
    sound->PlaySound(L"absent.wav", 0, 0, 0);
    sound->PlaySound(L"absent.wav", 0, 0, 0);
    sound->PlayMusic(L"absent.mp3", 0);
    printed = capture.Take();
  }
  // The second request for absent.wav adds no line, so its host line appears once. The missing
  // music gives two: the file system's first, then the library's.
  const std::string expected =
      "[Sound]\tWavSound::Open wav file failed loop.mp3\n"
      "[Sound]\tLoad wav failed loop.mp3\n"
      "[Host]\tCan't open " +
      Printable(session.files.FullPath(L"absent.wav")) +
      ": no such file\n"
      "[Host]\tCan't open " +
      Printable(session.files.FullPath(L"absent.mp3")) +
      ": no such file\n"
      "[Sound]\tCan't open mp3 file absent.mp3\n";
  checks.Expect(Joined(lines) == expected, "the line callback receives the exact lines",
                "received \"" + Joined(lines) + "\", expected \"" + expected + "\"");
  checks.Expect(printed.empty(), "nothing reaches standard output meanwhile",
                "printed \"" + printed + "\"");

  // Cleared, the lines go to standard output again.
  diagnostics->SetLineCallback(nullptr, nullptr);
  session.files.SetLineCallback(nullptr, nullptr);
  // Remembers the size so that a line still reaching the old callback would show as growth.
  const size_t received = lines.size();
  {
    StdoutCapture capture;
    sound->PlayMusic(L"absent.mp3", 0);
    printed = capture.Take();
  }
  checks.Expect(printed == "[Sound]\tCan't open mp3 file absent.mp3\n" && lines.size() == received,
                "without a callback the lines go to standard output again",
                "printed \"" + printed + "\"");
  diagnostics->Release();
}
