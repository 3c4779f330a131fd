// A process-wide callback and the pointer it is called with, behind a
// re-entrant lock of its own, so that any thread may replace it or use it.
// Made on first use and never taken down: threads still running at exit may
// use it.
#pragma once

#include "platform/platform.h"

namespace ksound {

template <typename Callback>
class LockedCallback {
 public:
  struct Setting {
    Callback callback;
    void* user;
  };

  LockedCallback() { InitializeCriticalSection(&lock); }
  LockedCallback(const LockedCallback&) = delete;
  LockedCallback& operator=(const LockedCallback&) = delete;

  // Replaces both; a null callback keeps no user. It waits for a With that
  // another thread is in.
  void Set(Callback callback, void* user) {
    EnterCriticalSection(&lock);
    setting.callback = callback;
    setting.user = callback != nullptr ? user : nullptr;
    LeaveCriticalSection(&lock);
  }

  // The setting as it is now.
  Setting Get() {
    EnterCriticalSection(&lock);
    const Setting now = setting;
    LeaveCriticalSection(&lock);
    return now;
  }

  // Calls use(setting) with the lock held: other threads' calls wait until
  // it returns, so a setting replaced meanwhile is not used after Set has
  // returned. use may call Set on its own thread; it still has the setting
  // it was called with.
  template <typename Use>
  void With(Use&& use) {
    EnterCriticalSection(&lock);
    const Setting now = setting;
    use(now);
    LeaveCriticalSection(&lock);
  }

 private:
  CRITICAL_SECTION lock;
  Setting setting = {nullptr, nullptr};
};

}  // namespace ksound
