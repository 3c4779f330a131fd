// The primary buffer: the device's output format. It has no sample memory of
// its own here, since the mixer writes straight to the output.
#pragma once

#include <memory>
#include <mutex>

#include "platform/portable/dsound.h"
#include "platform/portable/dsound/device_core.h"
#include "platform/portable/dsound/ref_count.h"

namespace ksound_portable {

class PrimaryBuffer final : public IDirectSoundBuffer {
 public:
  PrimaryBuffer(std::shared_ptr<DeviceCore> core, DWORD flags);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override;
  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override;
  HRESULT GetVolume(LONG* out) override;
  HRESULT GetPan(LONG* out) override;
  HRESULT GetFrequency(LPDWORD frequency) override;
  HRESULT GetStatus(LPDWORD status) override;
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2,
               LPDWORD bytes2, DWORD flags) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD playFlags) override;
  HRESULT SetCurrentPosition(DWORD newPosition) override;
  HRESULT SetFormat(LPCWAVEFORMATEX format) override;
  HRESULT SetVolume(LONG wanted) override;
  HRESULT SetPan(LONG wanted) override;
  HRESULT SetFrequency(DWORD frequency) override;
  HRESULT Stop() override;
  HRESULT Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) override;
  HRESULT Restore() override;

 private:
  ~PrimaryBuffer();

  RefCount references;
  const std::shared_ptr<DeviceCore> core;
  const DWORD flags;
  std::mutex mutex;
  // Kept and reported; the mix is not scaled by them.
  LONG volume = 0;
  LONG pan = 0;
  bool playing = false;
};

}  // namespace ksound_portable
