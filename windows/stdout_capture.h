// Collects what is written to standard output (by the host or the DLL, which
// share the C runtime's stream) between construction and Take, so that a
// check can compare the library's diagnostic lines.
#pragma once

#include <string>

class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Restores standard output and returns what was written, without the
  // carriage returns that text mode adds. Later calls return "".
  std::string Take();

 private:
  void Restore();

  std::wstring path;
  int savedDescriptor = -1;
  bool active = false;
};
