/*
 * Implements the DirectSound device object and the function that creates it. DirectSoundCreate
 * chooses an output, opens a DeviceCore on it, wraps that in a DirectSoundDevice and lists the
 * core as open. The device hands out one shared primary buffer and creates secondary buffers on
 * the core's mixer. Apart from the reference counting, the entry points first ask ShouldFail, so
 * an injected fault returns before arguments are checked or outputs written. When the last
 * reference is dropped, the device leaves the list and shuts its core down.
 */
#include "platform/portable/dsound/direct_sound.h"

#include <cstdio>
#include <new>
#include <string>

#include "platform/portable/diagnostics/fault_injection.h"
#include "platform/portable/diagnostics/live_objects.h"
#include "platform/portable/dsound/format_checks.h"
#include "platform/portable/dsound/primary_buffer.h"
#include "platform/portable/dsound/secondary_buffer.h"
#include "platform/portable/outputs/output_choice.h"

namespace ksound_portable {
DirectSoundDevice::DirectSoundDevice(std::shared_ptr<DeviceCore> core) : core(std::move(core)) {
  LiveCounters().devices.fetch_add(1);
}

DirectSoundDevice::~DirectSoundDevice() {
  // Gives back the device's own reference; a caller that still holds the primary buffer keeps it
  // alive.
  if (primary != nullptr) primary->Release();
  // Leaving the list comes before Shutdown, so that a new search for the newest device does not
  // find one that is stopping.
  UnregisterOpenDevice(core.get());
  // Buffers the caller still holds stay valid objects but fall silent.
  core->Shutdown();
  LiveCounters().devices.fetch_sub(1);
}

HRESULT DirectSoundDevice::QueryInterface(REFIID iid, void** out) {
  HRESULT failure;
  if (ShouldFail("QueryInterface", &failure)) return failure;
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IDirectSound || iid == IID_IUnknown) {
    // The pointer handed out is a new reference, which the caller must release.
    AddRef();
    *out = static_cast<IDirectSound*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG DirectSoundDevice::AddRef() { return references.Add(); }

ULONG DirectSoundDevice::Release() {
  // The count is kept in a local because delete this destroys the references member before the
  // return.
  const ULONG left = references.Drop();
  if (left == 0) delete this;
  return left;
}

HRESULT DirectSoundDevice::SetCooperativeLevel(HWND window, DWORD level) {
  HRESULT failure;
  if (ShouldFail("SetCooperativeLevel", &failure)) return failure;
  // Level 0 is refused here, so a core whose level is 0 has never had one set; CreateSoundBuffer
  // relies on that.
  if (window == nullptr || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
    return DSERR_INVALIDPARAM;
  core->SetCooperativeLevel(level);
  return DS_OK;
}

HRESULT DirectSoundDevice::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                             IUnknown* outer) {
  HRESULT failure;
  if (ShouldFail("CreateSoundBuffer", &failure)) return failure;
  if (desc == nullptr || buffer == nullptr) return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  if (outer != nullptr) return DSERR_NOAGGREGATION;
  if (core->CooperativeLevel() == 0) return DSERR_PRIOLEVELNEEDED;
  if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
    const HRESULT check = CheckPrimaryDescription(*desc);
    if (check != DS_OK) return check;
    return SharePrimaryBuffer(desc->dwFlags, buffer);
  }
  const HRESULT check = CheckSecondaryDescription(*desc);
  if (check != DS_OK) return check;
  return SecondaryBuffer::Create(core->SharedMixer(), *desc, buffer);
}

HRESULT DirectSoundDevice::SharePrimaryBuffer(DWORD flags, LPDIRECTSOUNDBUFFER* buffer) {
  std::lock_guard<std::mutex> lock(mutex);
  // The first request creates the buffer with its flags; later ones get the same object, and their
  // flags have no effect. The mutex keeps two threads from each creating one.
  if (primary == nullptr) {
    primary = new (std::nothrow) PrimaryBuffer(core, flags);
    if (primary == nullptr) return DSERR_OUTOFMEMORY;
  }
  primary->AddRef();
  *buffer = primary;
  return DS_OK;
}

HRESULT DirectSoundDevice::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original,
                                                LPDIRECTSOUNDBUFFER* duplicate) {
  HRESULT failure;
  if (ShouldFail("DuplicateSoundBuffer", &failure)) return failure;
  if (original == nullptr || duplicate == nullptr) return DSERR_INVALIDPARAM;
  *duplicate = nullptr;
  // Only our own secondary buffers can be duplicated; the primary cannot.
  auto* secondary = dynamic_cast<SecondaryBuffer*>(original);
  if (secondary == nullptr) return DSERR_INVALIDCALL;
  return secondary->Duplicate(duplicate);
}

}  // namespace ksound_portable

HRESULT DirectSoundCreate(LPCGUID, LPDIRECTSOUND* directSound, IUnknown* outer) {
  using namespace ksound_portable;
  HRESULT failure;
  if (ShouldFail("DirectSoundCreate", &failure)) return failure;
  if (directSound == nullptr) return DSERR_INVALIDPARAM;
  *directSound = nullptr;
  if (outer != nullptr) return DSERR_NOAGGREGATION;
  OutputChoice choice;
  std::string refusal;
  if (!ChooseOutput(choice, refusal)) {
    std::fputs(refusal.c_str(), stderr);
    return DSERR_NODRIVER;
  }
  // An output type may have no create function; choosing it is answered as having no driver,
  // before a mixer or core is built.
  if (choice.type->create == nullptr) return DSERR_NODRIVER;
  HRESULT result = DS_OK;
  std::shared_ptr<DeviceCore> core = DeviceCore::Open(choice, &result);
  if (!core) return result;
  auto* device = new (std::nothrow) DirectSoundDevice(core);
  // Returning drops the only reference to the core, whose destructor stops the output already
  // started.
  if (device == nullptr) return DSERR_OUTOFMEMORY;
  // Listed once nothing more can fail, so no earlier return has to take the core off the list
  // again.
  RegisterOpenDevice(core);
  *directSound = device;
  return DS_OK;
}
