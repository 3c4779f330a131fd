#include "shell/sound_diagnostics.h"

#include "core/diagnostics.h"
#include "core/locked_callback.h"
#include "platform/platform.h"

namespace ksound {

namespace {

// The game's callback, in the game's calling convention, behind a lock of its
// own. The lock is only ever held for a copy, never while another lock is
// taken or a callback runs, so it cannot close a cycle with the sink's lock,
// which is held while a line is delivered: a callback may set the callback.
LockedCallback<KSoundLineCallback>& Callback() {
  static LockedCallback<KSoundLineCallback> callback;
  return callback;
}

// Core's sink while the game has a callback set.
void ToGame(const char* line, void*) {
  const LockedCallback<KSoundLineCallback>::Setting game = Callback().Get();
  if (game.callback != nullptr) game.callback(line, game.user);
}

class Diagnostics final : public IKSoundDiagnostics {
 public:
  HRESULT KSOUND_STDCALL QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IKSoundDiagnostics) return E_NOTIMPL;
    *out = static_cast<IKSoundDiagnostics*>(this);
    AddRef();
    return S_OK;
  }
  // The process holds one reference of its own, so the count never reaches 0.
  ULONG KSOUND_STDCALL AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references));
  }
  ULONG KSOUND_STDCALL Release() override {
    return static_cast<ULONG>(InterlockedDecrement(&references));
  }

  void KSOUND_STDCALL SetLineCallback(KSoundLineCallback callback, void* user) override {
    Callback().Set(callback, user);
    // Waits for a line being delivered to the callback replaced, which
    // ToGame may have copied just before: once this returns, it is not
    // called again.
    SetDiagnosticSink(callback != nullptr ? ToGame : nullptr, nullptr);
  }

 private:
  volatile LONG references = 1;
};

}  // namespace

IKSoundDiagnostics* ProcessDiagnostics() {
  static Diagnostics diagnostics;
  return &diagnostics;
}

}  // namespace ksound
