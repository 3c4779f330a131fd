/*
 * Stamps named events with the time since construction and appends them to an optional text file.
 */
#include "timeline.h"

#include <windows.h>

namespace {

long long Counter() {
  LARGE_INTEGER value;
  QueryPerformanceCounter(&value);
  return value.QuadPart;
}

}  // namespace

Timeline::Timeline(const std::wstring& path) {
  LARGE_INTEGER value;
  QueryPerformanceFrequency(&value);
  frequency = value.QuadPart;
  start = Counter();
  if (!path.empty()) file = _wfopen(path.c_str(), L"w");
}

Timeline::~Timeline() {
  if (file != nullptr) std::fclose(file);
}

double Timeline::Now() const {
  // Ticks are subtracted as integers before scaling: at 10,000,000 ticks per second, 25,000 ticks
  // give 2.5.
  return static_cast<double>(Counter() - start) * 1000.0 / static_cast<double>(frequency);
}

void Timeline::Mark(const char* name) {
  if (file == nullptr) return;
  std::fprintf(file, "%s %.1f\n", name, Now());
  std::fflush(file);
}
