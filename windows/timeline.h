// The moments at which the host made the library audible or silent, written
// as "name milliseconds" lines so that the recording of the sound server can
// be checked segment by segment.
#pragma once

#include <cstdio>
#include <string>

class Timeline {
 public:
  // Writes to path; an empty path records nothing.
  explicit Timeline(const std::wstring& path);
  ~Timeline();
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;

  // Milliseconds since construction, from the high-resolution counter.
  double Now() const;
  void Mark(const char* name);

 private:
  FILE* file = nullptr;
  long long start = 0;
  long long frequency = 1;
};
