// The sound library's diagnostic lines, taken through IKSoundDiagnostics, as
// a game takes them, while an object of this class lives: collected for a tool to show or judge, or
// passed on to standard output as the library would print them, noting that
// one came. Objects nest (the newest takes the lines; the sink goes back to
// the one before, or to standard output, when it ends) and are made and
// ended on one thread; the lines may come from any.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "ksound/diagnostics.h"

namespace ksound_tools {

class LibraryLines {
 public:
  enum class Use { kCollect, kPassOn };

  explicit LibraryLines(Use use);
  ~LibraryLines();
  LibraryLines(const LibraryLines&) = delete;
  LibraryLines& operator=(const LibraryLines&) = delete;

  // What was collected since the last Take, as the library printed it.
  std::string Take();
  // Whether any line came.
  bool Any() const { return any.load(); }
  // Whether standard output refused a line passed on (a full disk, a
  // closed pipe).
  bool PassOnFailed() const { return passOnFailed.load(); }

 private:
  static void KSOUND_CALLBACK Receive(const char* line, void* user);

  const Use use;
  LibraryLines* const outer;
  std::mutex collectedLock;
  std::string collected;
  std::atomic<bool> any{false};
  std::atomic<bool> passOnFailed{false};
};

}  // namespace ksound_tools
