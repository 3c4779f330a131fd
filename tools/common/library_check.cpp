/*
 * Decides whether a file counts as music or an effect, and has the matching library rules judge
 * it. The path is checked by the tool's own rules first, then converted to UTF-16 for the library;
 * a refusal code is turned into a clause at the end.
 */
#include "library_check.h"

#include "file_checks.h"
#include "library_lines.h"
#include "refusal_reasons.h"
#include "core/utf16.h"
#include "effects/wav_rules.h"
#include "music/mp3_acceptance.h"

namespace ksound_tools {

// The extension wins over the content. A file without either extension that cannot be read or
// recognised counts as an effect.
AssetRole RoleOf(const std::string& path) {
  if (EndsWithNoCase(path, ".mp3")) return AssetRole::kMusic;
  if (EndsWithNoCase(path, ".wav")) return AssetRole::kEffect;
  return RecogniseFile(path) == "an MP3 file" ? AssetRole::kMusic : AssetRole::kEffect;
}

LibraryVerdict LibraryCheck::Check(const std::string& path, AssetRole role) {
  LibraryVerdict verdict;
  verdict.reason = InputProblem(path, InputUse::kLibrary);
  if (!verdict.reason.empty()) return verdict;
  return role == AssetRole::kMusic ? CheckMusic(path) : CheckEffect(path);
}

LibraryVerdict LibraryCheck::CheckEffect(const std::string& path) {
  LibraryVerdict verdict;
  // Must exist before the check runs, because it collects lines only while it lives.
  LibraryLines lines(LibraryLines::Use::kCollect);
  const std::u16string libraryPath = ksound::Utf8ToUtf16(path);
  const ksound::WavVerdict wav = ksound::CheckEffectFile(&files, libraryPath.c_str());
  verdict.libraryLines = lines.Take();
  verdict.loads = wav.refusal == ksound::WavRefusal::kNone;
  if (!verdict.loads) verdict.reason = ExplainEffectRefusal(path, wav);
  return verdict;
}

// Leaves libraryLines empty, unlike CheckEffect.
LibraryVerdict LibraryCheck::CheckMusic(const std::string& path) {
  LibraryVerdict verdict;
  const std::u16string libraryPath = ksound::Utf8ToUtf16(path);
  const ksound::Mp3Refusal refusal = ksound::CheckMusicFile(&files, libraryPath.c_str());
  verdict.loads = refusal == ksound::Mp3Refusal::kNone;
  if (!verdict.loads) verdict.reason = ExplainMusicRefusal(path, refusal);
  return verdict;
}

}  // namespace ksound_tools
