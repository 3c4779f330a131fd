// Whether what a tool printed on standard output reached it: its lines are
// its result, and a result lost to a full disk or a closed pipe is no
// success.
#pragma once

#include <initializer_list>
#include <string>

namespace ksound_tools {

// Flushes standard output. Returns code when every write to it succeeded
// (and nothing was lost elsewhere on the way, as `lost` says); otherwise
// says so on standard error and returns kExitBadOutput in place of a code
// among `replaced`, the codes whose result is what was printed.
int ReportWritten(const char* tool, int code, std::initializer_list<int> replaced,
                  bool lost = false);

// While a tool writes a file's bytes to standard output (an output named
// "-"), everything it would print there (its reports, the library's lines)
// goes to standard error instead, so that the bytes arrive alone.
class StandardOutputData {
 public:
  StandardOutputData();
  // Standard output is itself again.
  ~StandardOutputData();
  StandardOutputData(const StandardOutputData&) = delete;
  StandardOutputData& operator=(const StandardOutputData&) = delete;

  // Writes bytes, or the whole file at path, to the real standard output;
  // false with the reason when that fails.
  bool Write(const std::string& bytes, std::string& error);
  bool CopyFile(const std::string& path, std::string& error);

 private:
  bool WriteAll(const char* bytes, size_t size, std::string& error);

  int data = -1;  // the real standard output
};

}  // namespace ksound_tools
