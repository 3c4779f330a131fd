// One line per check on standard output, and the count of failures that
// decides the exit status.
#pragma once

#include <string>

class Checks {
 public:
  // Prints "PASS name" or "FAIL name: detail" and counts a failure.
  bool Expect(bool passed, const std::string& name, const std::string& detail = std::string());
  // A check of an integer result against the value it must have.
  bool ExpectEqual(long long actual, long long expected, const std::string& name);
  int Failures() const { return failures; }
  int Count() const { return count; }

 private:
  int failures = 0;
  int count = 0;
};

// Printable form of a UTF-16 text: ASCII as is, line feeds as "\n", the
// rest as \uXXXX.
std::string Printable(const std::wstring& text);
