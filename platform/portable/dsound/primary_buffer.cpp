/*
 * Implements the primary buffer as a thin front for the device core's output format. SetFormat and
 * GetFormat go through to the core, and a format change needs a sufficient cooperative level
 * there. Volume, pan and the playing flag are only remembered under this object's mutex and
 * reported back; none of them reaches the mixer. Calls that would need sample memory or a play
 * cursor are refused, or answer zero. Several callers may share one object, so a value set by one
 * is seen by the others.
 */
#include "platform/portable/dsound/primary_buffer.h"

#include <cstring>

#include "platform/portable/diagnostics/fault_injection.h"
#include "platform/portable/diagnostics/live_objects.h"
#include "platform/portable/dsound/format_checks.h"

namespace ksound_portable {

PrimaryBuffer::PrimaryBuffer(std::shared_ptr<DeviceCore> core, DWORD flags)
    : core(std::move(core)), flags(flags) {
  LiveCounters().buffers.fetch_add(1);
}

PrimaryBuffer::~PrimaryBuffer() { LiveCounters().buffers.fetch_sub(1); }

HRESULT PrimaryBuffer::QueryInterface(REFIID iid, void** out) {
  HRESULT failure;
  if (ShouldFail("QueryInterface", &failure)) return failure;
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IDirectSoundBuffer || iid == IID_IUnknown) {
    AddRef();
    *out = static_cast<IDirectSoundBuffer*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG PrimaryBuffer::AddRef() { return references.Add(); }

ULONG PrimaryBuffer::Release() {
  const ULONG left = references.Drop();
  if (left == 0) delete this;
  return left;
}

HRESULT PrimaryBuffer::GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) {
  // Either cursor may be left out, but asking for neither is an error.
  if (playCursor == nullptr && writeCursor == nullptr) return DSERR_INVALIDPARAM;
  // The mix goes straight to the output: there is no primary memory to point into.
  if (playCursor != nullptr) *playCursor = 0;
  if (writeCursor != nullptr) *writeCursor = 0;
  return DS_OK;
}

HRESULT PrimaryBuffer::GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) {
  if (format == nullptr) {
    // A null format asks only for the size, so here sizeWritten is required; in the copying case
    // below it is optional.
    if (sizeWritten == nullptr) return DSERR_INVALIDPARAM;
    *sizeWritten = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  if (sizeAllocated < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
  const WAVEFORMATEX current = core->PrimaryFormat();
  std::memcpy(format, &current, sizeof current);
  if (sizeWritten != nullptr) *sizeWritten = sizeof(WAVEFORMATEX);
  return DS_OK;
}

HRESULT PrimaryBuffer::GetVolume(LONG* out) {
  // The flags given at creation decide which controls exist, and a missing control is reported
  // before the pointer is looked at.
  if (!(flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (out == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(mutex);
  *out = volume;
  return DS_OK;
}

HRESULT PrimaryBuffer::GetPan(LONG* out) {
  if (!(flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (out == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(mutex);
  *out = pan;
  return DS_OK;
}

HRESULT PrimaryBuffer::GetFrequency(LPDWORD) { return DSERR_CONTROLUNAVAIL; }

HRESULT PrimaryBuffer::GetStatus(LPDWORD status) {
  HRESULT failure;
  if (ShouldFail("GetStatus", &failure)) return failure;
  if (status == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(mutex);
  *status = playing ? (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) : 0;
  return DS_OK;
}

// No level gives access: below DSSCL_WRITEPRIMARY the caller is told to raise the level, and at
// DSSCL_WRITEPRIMARY the call itself is invalid.
HRESULT PrimaryBuffer::Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) {
  HRESULT failure;
  if (ShouldFail("Lock", &failure)) return failure;
  // Writing the primary buffer directly is not offered.
  return core->CooperativeLevel() < DSSCL_WRITEPRIMARY ? DSERR_PRIOLEVELNEEDED : DSERR_INVALIDCALL;
}

HRESULT PrimaryBuffer::Play(DWORD reserved, DWORD priority, DWORD playFlags) {
  HRESULT failure;
  if (ShouldFail("Play", &failure)) return failure;
  if (reserved != 0 || priority != 0) return DSERR_INVALIDPARAM;
  // The primary buffer always plays looping.
  if (!(playFlags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(mutex);
  // Only GetStatus reads this flag. Secondary buffers are mixed whether or not the primary was
  // ever played.
  playing = true;
  return DS_OK;
}

HRESULT PrimaryBuffer::SetCurrentPosition(DWORD) {
  HRESULT failure;
  if (ShouldFail("SetCurrentPosition", &failure)) return failure;
  return DSERR_INVALIDCALL;
}

HRESULT PrimaryBuffer::SetFormat(LPCWAVEFORMATEX format) {
  HRESULT failure;
  if (ShouldFail("SetFormat", &failure)) return failure;
  if (format == nullptr) return DSERR_INVALIDPARAM;
  // The format is checked before the core looks at the cooperative level, so a bad format is
  // reported as such at any level. Stereo 24-bit with a block of 6 bytes is consistent (2 * 3) and
  // gives DSERR_BADFORMAT; with a block of 4 it gives DSERR_INVALIDPARAM.
  const HRESULT check = CheckWaveFormat(*format);
  if (check != DS_OK) return check;
  return core->SetPrimaryFormat(*format);
}

HRESULT PrimaryBuffer::SetVolume(LONG wanted) {
  HRESULT failure;
  if (ShouldFail("SetVolume", &failure)) return failure;
  if (!(flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  // Both limits are themselves accepted; a value outside them is refused, not clamped, and the old
  // volume stays.
  if (wanted < DSBVOLUME_MIN || wanted > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(mutex);
  volume = wanted;
  return DS_OK;
}

HRESULT PrimaryBuffer::SetPan(LONG wanted) {
  HRESULT failure;
  if (ShouldFail("SetPan", &failure)) return failure;
  if (!(flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (wanted < DSBPAN_LEFT || wanted > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(mutex);
  pan = wanted;
  return DS_OK;
}

HRESULT PrimaryBuffer::SetFrequency(DWORD) { return DSERR_CONTROLUNAVAIL; }

HRESULT PrimaryBuffer::Stop() {
  HRESULT failure;
  if (ShouldFail("Stop", &failure)) return failure;
  std::lock_guard<std::mutex> lock(mutex);
  // Stopping twice, or before any Play, succeeds as well.
  playing = false;
  return DS_OK;
}

// Lock never succeeds on this buffer, so there is never a locked range to give back.
HRESULT PrimaryBuffer::Unlock(LPVOID, DWORD, LPVOID, DWORD) {
  HRESULT failure;
  if (ShouldFail("Unlock", &failure)) return failure;
  return DSERR_INVALIDCALL;
}

// There is no sample memory that could be lost, so restoring has nothing to do.
HRESULT PrimaryBuffer::Restore() { return DS_OK; }

}  // namespace ksound_portable
