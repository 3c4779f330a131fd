// The lock of the game's calls. Every ISound and IMusicControl operation
// holds it from start to end (AddRef, and Release short of the last, need
// none), so calls from several game threads take turns instead of racing.
//
// One lock for the whole process: the sound system and its controller
// share it, and so does the current sound system they all reach. It is
// re-entrant, so that a call made from inside another on the same thread
// (from the game's file system, or a second sound system's) goes on at
// once. The players' worker threads never take it: a refill never waits for
// a game call, so a call may wait for a worker (Close does) without a
// deadlock.
#pragma once

namespace ksound {

// Holds the call lock for its scope.
class CallLock {
 public:
  CallLock();
  ~CallLock();
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;
};

// Lets go of one hold of the call lock for its scope and takes it again at
// the end: the controller's report callback runs so, free to call the
// library from its own thread while other threads' calls go on.
class CallUnlock {
 public:
  CallUnlock();
  ~CallUnlock();
  CallUnlock(const CallUnlock&) = delete;
  CallUnlock& operator=(const CallUnlock&) = delete;
};

}  // namespace ksound
