// The words of one scene line: split at blanks, "double quotes" around a word
// with blanks in it, '#' to the end of the line a comment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ksound_play {

// Splits line into words; false (with error set) for an unclosed quote.
bool SplitSceneLine(const std::string& line, std::vector<std::string>& words, std::string& error);

// Reads the words of one line in order, with checked conversions. Each Take
// reports what it wanted, in error, when the next word does not fit.
class SceneWords {
 public:
  explicit SceneWords(std::vector<std::string> lineWords) : words(std::move(lineWords)) {}

  bool AtEnd() const { return next >= words.size(); }
  // The next word without taking it ("" at the end).
  const std::string& Peek() const;

  bool TakeWord(const char* what, std::string& word, std::string& error);
  // Takes the next word if it is keyword.
  bool TakeKeyword(const char* keyword);
  bool TakeInt(const char* what, int32_t low, int32_t high, int32_t& value, std::string& error);
  bool TakeSeconds(const char* what, double& seconds, std::string& error);
  // STEP:VALUE
  bool TakePoint(int32_t& step, int32_t& value, std::string& error);

 private:
  std::vector<std::string> words;
  size_t next = 0;
};

// A whole decimal number in low..high.
bool ParseInt(const std::string& word, int32_t low, int32_t high, int32_t& value);

}  // namespace ksound_play
