/*
 * Splits a scene line into words and hands them out in order as text, keywords, numbers, times or
 * curve points. SceneWords holds the words and one cursor; the converting Take methods fetch their
 * word through TakeWord, which moves the cursor, and whole numbers go through ParseInt. A
 * conversion that fails gives a message naming the word, never a substitute value.
 */
#include "scene_tokens.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ksound_play {
namespace {

// Times past a day are surely typing errors, and keep frame numbers small.
constexpr double kLongestTime = 86400;

// Counting '\r' as blank keeps the end of a CR LF line from sticking to its last word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// A quote or '#' also ends a plain word, so ab"c d"#e gives the two words ab and c d. Blanks and
// '#' inside quotes are kept, there is no escape for a quote, and "" gives an empty word.
bool SplitSceneLine(const std::string& line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  size_t at = 0;
  while (at < line.size()) {
    if (IsBlank(line[at])) {
      ++at;
    } else if (line[at] == '#') {
      break;
    } else if (line[at] == '"') {
      const size_t close = line.find('"', at + 1);
      if (close == std::string::npos) {
        error = "a quoted word has no closing quote";
        return false;
      }
      words.push_back(line.substr(at + 1, close - at - 1));
      at = close + 1;
    } else {
      size_t end = at;
      while (end < line.size() && !IsBlank(line[end]) && line[end] != '#' && line[end] != '"')
        ++end;
      words.push_back(line.substr(at, end - at));
      at = end;
    }
  }
  return true;
}

// strtoll skips leading blanks and stops at the first character it cannot use, hence the tests of
// word[0] and *end: "12x" is refused. value is written only on success.
bool ParseInt(const std::string& word, int32_t low, int32_t high, int32_t& value) {
  if (word.empty() || IsBlank(word[0])) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(word.c_str(), &end, 10);
  if (errno != 0 || *end != 0 || parsed < low || parsed > high) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

// The static empty string gives the reference something to refer to at the end. A quoted empty
// word looks the same here; AtEnd tells them apart.
const std::string& SceneWords::Peek() const {
  static const std::string kNone;
  return AtEnd() ? kNone : words[next];
}

bool SceneWords::TakeWord(const char* what, std::string& word, std::string& error) {
  if (AtEnd()) {
    error = std::string("missing ") + what;
    return false;
  }
  word = words[next++];
  return true;
}

// A word that does not match stays in place, so another keyword can be tried on it.
bool SceneWords::TakeKeyword(const char* keyword) {
  if (AtEnd() || words[next] != keyword) return false;
  ++next;
  return true;
}

// A word that fails the conversion has been taken all the same.
bool SceneWords::TakeInt(const char* what, int32_t low, int32_t high, int32_t& value,
                         std::string& error) {
  std::string word;
  if (!TakeWord(what, word, error)) return false;
  if (ParseInt(word, low, high, value)) return true;
  error = std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
          std::to_string(high) + ", not '" + word + "'";
  return false;
}

bool SceneWords::TakeSeconds(const char* what, double& seconds, std::string& error) {
  std::string word;
  if (!TakeWord(what, word, error)) return false;
  errno = 0;
  char* end = nullptr;
  // For an empty or blank-led word strtod is not called, so end stays null and must be tested
  // before *end. isfinite refuses "inf" and "nan", which strtod accepts.
  const double parsed = word.empty() || IsBlank(word[0]) ? NAN : std::strtod(word.c_str(), &end);
  if (errno == 0 && end != nullptr && *end == 0 && std::isfinite(parsed) && parsed >= 0 &&
      parsed <= kLongestTime) {
    seconds = parsed;
    return true;
  }
  error = std::string(what) + " must be a number of seconds from 0 to 86400, not '" + word + "'";
  return false;
}

// Use step and value only after true: "5:x" sets step to 5 before the volume fails. The split is
// at the first colon, so "1:2:3" fails on "2:3".
bool SceneWords::TakePoint(int32_t& step, int32_t& value, std::string& error) {
  std::string word;
  if (!TakeWord("a STEP:VOLUME point", word, error)) return false;
  const size_t colon = word.find(':');
  if (colon == std::string::npos || !ParseInt(word.substr(0, colon), 0, INT32_MAX, step) ||
      !ParseInt(word.substr(colon + 1), 0, 10000, value)) {
    error = "a curve point is STEP:VOLUME, a frame number and a volume from 0 to 10000, not '" +
            word + "'";
    return false;
  }
  return true;
}

}  // namespace ksound_play
