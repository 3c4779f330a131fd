// The IDirectSound object: one device core, its primary buffer and the
// secondary buffers made on its mixer.
#pragma once

#include <memory>
#include <mutex>

#include "platform/portable/dsound.h"
#include "platform/portable/dsound/device_core.h"
#include "platform/portable/dsound/ref_count.h"

namespace ksound_portable {

class PrimaryBuffer;

class DirectSoundDevice final : public IDirectSound {
 public:
  explicit DirectSoundDevice(std::shared_ptr<DeviceCore> core);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                            IUnknown* outer) override;
  HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original,
                               LPDIRECTSOUNDBUFFER* duplicate) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD level) override;

 private:
  ~DirectSoundDevice();
  HRESULT SharePrimaryBuffer(DWORD flags, LPDIRECTSOUNDBUFFER* buffer);

  RefCount references;
  const std::shared_ptr<DeviceCore> core;
  std::mutex mutex;
  // DirectSound hands out one primary buffer per device; the device keeps a
  // reference of its own so that every request gets the same object.
  PrimaryBuffer* primary = nullptr;
};

}  // namespace ksound_portable
