/*
 * Gives a secondary buffer its IDirectSoundNotify as a separate object with its own count, which
 * holds one reference to the buffer for its whole life and passes the positions straight on to it.
 */
#include "platform/portable/dsound/position_notify.h"

#include <new>

#include "platform/portable/diagnostics/live_objects.h"
#include "platform/portable/dsound/secondary_buffer.h"

namespace ksound_portable {
namespace {

class PositionNotify final : public IDirectSoundNotify {
 public:
  explicit PositionNotify(SecondaryBuffer* buffer) : buffer(buffer) {
    buffer->AddRef();
    LiveCounters().notifies.fetch_add(1);
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IDirectSoundNotify || iid == IID_IUnknown) {
      AddRef();
      *out = static_cast<IDirectSoundNotify*>(this);
      return S_OK;
    }
    // Other interfaces are left to the buffer, so a caller can get from here back to
    // IDirectSoundBuffer.
    return buffer->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return references.Add(); }
  ULONG Release() override {
    const ULONG left = references.Drop();
    if (left == 0) delete this;
    return left;
  }

  HRESULT SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override {
    return buffer->SetNotificationPositions(count, positions);
  }

 private:
  ~PositionNotify() {
    buffer->Release();
    LiveCounters().notifies.fetch_sub(1);
  }

  RefCount references;
  SecondaryBuffer* const buffer;
};

}  // namespace

IDirectSoundNotify* CreatePositionNotify(SecondaryBuffer* buffer) {
  // The object starts with a count of 1 for the caller. If the allocation fails the constructor
  // does not run, so the buffer's count is unchanged.
  return new (std::nothrow) PositionNotify(buffer);
}

}  // namespace ksound_portable
