#include "platform/portable/dsound/position_notify.h"

#include <new>

#include "platform/portable/diagnostics/live_objects.h"
#include "platform/portable/dsound/secondary_buffer.h"

namespace ksound_portable {
namespace {

class PositionNotify final : public IDirectSoundNotify {
 public:
  explicit PositionNotify(SecondaryBuffer* buffer) : buffer_(buffer) {
    buffer_->AddRef();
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
    return buffer_->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return references_.Add(); }
  ULONG Release() override {
    const ULONG left = references_.Drop();
    if (left == 0) delete this;
    return left;
  }

  HRESULT SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override {
    return buffer_->SetNotificationPositions(count, positions);
  }

 private:
  ~PositionNotify() {
    buffer_->Release();
    LiveCounters().notifies.fetch_sub(1);
  }

  RefCount references_;
  SecondaryBuffer* const buffer_;
};

}  // namespace

IDirectSoundNotify* CreatePositionNotify(SecondaryBuffer* buffer) {
  return new (std::nothrow) PositionNotify(buffer);
}

}  // namespace ksound_portable
