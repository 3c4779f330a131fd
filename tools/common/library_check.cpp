#include "library_check.h"

#include <cstdlib>

#include "file_checks.h"
#include "library_lines.h"
#include "refusal_reasons.h"
#include "core/utf16.h"
#include "effects/wav_rules.h"

namespace ksound_tools {
namespace {

// Any non-null handle serves as a window on the portable build.
int g_windowTag;

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* variable, const char* value) : name(variable) {
    const char* was = std::getenv(variable);
    hadValue = was != nullptr;
    if (hadValue) before = was;
    setenv(variable, value, 1);
  }
  ~ScopedEnvironment() {
    if (hadValue)
      setenv(name, before.c_str(), 1);
    else
      unsetenv(name);
  }

 private:
  const char* name;
  bool hadValue = false;
  std::string before;
};

}  // namespace

AssetRole RoleOf(const std::string& path) {
  if (EndsWithNoCase(path, ".mp3")) return AssetRole::kMusic;
  if (EndsWithNoCase(path, ".wav")) return AssetRole::kEffect;
  return RecogniseFile(path) == "an MP3 file" ? AssetRole::kMusic : AssetRole::kEffect;
}

LibraryCheck::~LibraryCheck() { Close(); }

void LibraryCheck::Close() {
  if (sound != nullptr) {
    const LibraryLines quiet(LibraryLines::Use::kCollect);
    sound->Release();
  }
  sound = nullptr;
  opened = false;
}

bool LibraryCheck::Open(std::string& error) {
  if (opened) return sound != nullptr;
  opened = true;
  LibraryLines lines(LibraryLines::Use::kCollect);
  const ScopedEnvironment output("KSOUND_OUTPUT", "manual");
  sound = CreateSound();
  if (sound != nullptr && sound->Init(static_cast<HWND>(&g_windowTag), &files) == 1) return true;
  error = "the sound library would not start for the check: " + lines.Take();
  while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
  if (sound != nullptr) sound->Release();
  sound = nullptr;
  return false;
}

LibraryVerdict LibraryCheck::Check(const std::string& path, AssetRole role) {
  LibraryVerdict verdict;
  verdict.reason = InputProblem(path, InputUse::kLibrary);
  if (!verdict.reason.empty()) return verdict;
  return role == AssetRole::kMusic ? CheckMusic(path) : CheckEffect(path);
}

LibraryVerdict LibraryCheck::CheckEffect(const std::string& path) {
  LibraryVerdict verdict;
  LibraryLines lines(LibraryLines::Use::kCollect);
  const std::u16string libraryPath = ksound::Utf8ToUtf16(path);
  const ksound::WavVerdict wav = ksound::CheckEffectFile(&files, libraryPath.c_str());
  verdict.libraryLines = lines.Take();
  verdict.loads = wav.refusal == ksound::WavRefusal::kNone;
  if (!verdict.loads) verdict.reason = ExplainEffectRefusal(path, wav);
  return verdict;
}

// Until the player's acceptance rules answer for themselves, a sound system
// of the check's own opens the music, and a line of the library's about it
// is its refusal.
LibraryVerdict LibraryCheck::CheckMusic(const std::string& path) {
  LibraryVerdict verdict;
  if (!Open(verdict.reason)) return verdict;
  const std::u16string libraryPath = ksound::Utf8ToUtf16(path);
  {
    LibraryLines lines(LibraryLines::Use::kCollect);
    sound->PlayMusic(libraryPath.c_str(), 0);
    sound->StopMusic();
    verdict.libraryLines = lines.Take();
    verdict.loads = !lines.Any();
  }
  if (verdict.loads) return verdict;
  verdict.reason = ExplainMusicRefusal(path);
  if (verdict.reason.empty()) {
    std::string said = verdict.libraryLines;
    while (!said.empty() && (said.back() == '\n')) said.pop_back();
    verdict.reason = "the library refuses it (it says: " + said + ")";
  }
  return verdict;
}

}  // namespace ksound_tools
