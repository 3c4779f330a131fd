// Names the calling thread where the system keeps thread names, so that a
// debugger, a profiler or top -H shows the library's threads by their job.
#pragma once

namespace ksound {

// name: ASCII of at most 15 characters (the longest POSIX systems keep).
// Where the system has no thread names, nothing happens.
void NameThisThread(const char* name);

}  // namespace ksound
