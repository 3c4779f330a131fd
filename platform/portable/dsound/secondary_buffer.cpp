/*
 * Plays one voice on a shared mixer and wraps it in a reference-counted COM buffer. Create and
 * Duplicate each build a voice and hand it to Register, which puts it on the mixer; the destructor
 * takes it off again. The methods check their flags and arguments, then read or change the voice
 * under its mutex, which the mixing thread also takes. Play and Stop gather the events they pass
 * in a queue and signal them once that mutex is free. Where a method asks ShouldFail, it does so
 * first, so an injected failure changes nothing.
 */
#include "platform/portable/dsound/secondary_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/portable/diagnostics/fault_injection.h"
#include "platform/portable/diagnostics/live_objects.h"
#include "platform/portable/dsound/position_notify.h"
#include "platform/wave_format_rules.h"

namespace ksound_portable {
namespace {

// DirectSound's limit on notification positions per buffer.
constexpr DWORD kMaxNotifications = 100000;

// Call it with the voice's mutex released: SetEvent takes the kernel's mutex, and the mixing
// thread should not wait on the voice meanwhile.
void SignalAll(const NotificationQueue& passed) {
  for (size_t i = 0; i < passed.Count(); ++i) SetEvent(passed.At(i));
}

}  // namespace

// The description must have passed its checks already: the format pointer is dereferenced and the
// byte count used as they come.
HRESULT SecondaryBuffer::Create(const std::shared_ptr<Mixer>& mixer,
                                const DSBUFFERDESC& description, IDirectSoundBuffer** buffer) {
  try {
    auto memory = std::make_shared<SampleMemory>(description.dwBufferBytes);
    // A buffer that asks where its cursor is, to be refilled behind it, is
    // a stream from the start.
    if (description.dwFlags & DSBCAPS_CTRLPOSITIONNOTIFY) memory->MarkStreamed();
    std::unique_ptr<Voice> voice(new Voice(std::move(memory), *description.lpwfxFormat));
    // Until the constructor takes it over, the unique_ptr owns the voice, so an allocation that
    // throws here frees it.
    return Register(new SecondaryBuffer(mixer, std::move(voice), description.dwFlags), buffer);
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
}

// Takes over the reference the buffer was created with. On success it becomes the caller's; when
// the mixer cannot add the voice, dropping it deletes the buffer and leaves *out untouched.
HRESULT SecondaryBuffer::Register(SecondaryBuffer* buffer, IDirectSoundBuffer** out) {
  if (!buffer->mixer->Add(buffer->voice.get())) {
    buffer->Release();
    return DSERR_OUTOFMEMORY;
  }
  *out = buffer;
  return DS_OK;
}

SecondaryBuffer::SecondaryBuffer(std::shared_ptr<Mixer> mixer, std::unique_ptr<Voice> voice,
                                 DWORD flags)
    : mixer(std::move(mixer)), voice(std::move(voice)), flags(flags) {
  LiveCounters().buffers.fetch_add(1);
}

SecondaryBuffer::~SecondaryBuffer() {
  // The mixer holds a bare pointer to the voice, so it must let go before the voice member is
  // destroyed, which happens after this body. This also runs for a buffer whose Add failed.
  mixer->Remove(voice.get());
  LiveCounters().buffers.fetch_sub(1);
}

// The new buffer plays the same SampleMemory with its own voice. Volume, pan, frequency and the
// creation flags are carried over; the play position, looping and notification positions are not.
HRESULT SecondaryBuffer::Duplicate(IDirectSoundBuffer** duplicate) {
  try {
    std::unique_ptr<Voice> copy;
    {
      // Held while copying, so that volume, pan and frequency belong to the same moment.
      std::lock_guard<std::mutex> lock(voice->mutex);
      copy.reset(new Voice(voice->memory, voice->format));
      copy->volume = voice->volume;
      copy->pan = voice->pan;
      copy->frequency = voice->frequency;
    }
    // The copy is not on the mixer yet, so no other thread can see it and its mutex need not be
    // held.
    copy->SetGainsLocked();
    return Register(new SecondaryBuffer(mixer, std::move(copy), flags), duplicate);
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
}

// After this, Play and Lock answer DSERR_BUFFERLOST and GetStatus reports the loss until Restore
// is called.
void SecondaryBuffer::Lose() {
  std::lock_guard<std::mutex> lock(voice->mutex);
  voice->lost = true;
  voice->SetPlayingLocked(false);
}

HRESULT SecondaryBuffer::QueryInterface(REFIID iid, void** out) {
  HRESULT failure;
  if (ShouldFail("QueryInterface", &failure)) return failure;
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IDirectSoundBuffer || iid == IID_IUnknown) {
    AddRef();
    *out = static_cast<IDirectSoundBuffer*>(this);
    return S_OK;
  }
  // The notify interface exists only for a buffer created with position control; other buffers
  // answer E_NOINTERFACE.
  if (iid == IID_IDirectSoundNotify && (flags & DSBCAPS_CTRLPOSITIONNOTIFY)) {
    IDirectSoundNotify* notify = CreatePositionNotify(this);
    if (notify == nullptr) return E_OUTOFMEMORY;
    *out = notify;
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG SecondaryBuffer::AddRef() { return references.Add(); }

ULONG SecondaryBuffer::Release() {
  // The result is kept in a local because no member may be touched after the delete.
  const ULONG left = references.Drop();
  if (left == 0) delete this;
  return left;
}

HRESULT SecondaryBuffer::GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) {
  if (playCursor == nullptr && writeCursor == nullptr) return DSERR_INVALIDPARAM;
  // Asked before the voice's mutex is taken, so the mixer is not called while it is held.
  const uint32_t latency = mixer->LatencyFrames();
  std::lock_guard<std::mutex> lock(voice->mutex);
  const DWORD play = voice->PlayByteLocked();
  // With GETCURRENTPOSITION2 the play cursor is what is being heard; without
  // it, as in the first DirectSound, it is where the mix has got to, just
  // behind the write cursor.
  if (playCursor != nullptr)
    *playCursor = (flags & DSBCAPS_GETCURRENTPOSITION2) ? voice->HeardByteLocked(latency) : play;
  // The write cursor wraps at the end of the buffer: with 1000 bytes, play at 900 and a read-ahead
  // of 300, it is 1200 % 1000 = 200. While stopped, nothing is read ahead and it equals the play
  // position.
  if (writeCursor != nullptr) {
    // Ahead of the play cursor lies what the next mix may already read.
    *writeCursor = voice->PlayingLocked()
                       ? (play + voice->ReadAheadBytesLocked(latency)) % voice->memory->size
                       : play;
  }
  return DS_OK;
}

HRESULT SecondaryBuffer::GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated,
                                   LPDWORD sizeWritten) {
  // A null format asks only for the size needed.
  if (format == nullptr) {
    if (sizeWritten == nullptr) return DSERR_INVALIDPARAM;
    *sizeWritten = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  if (sizeAllocated < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
  std::memcpy(format, &voice->format, sizeof(WAVEFORMATEX));
  // No extra format bytes follow the record handed back.
  format->cbSize = 0;
  if (sizeWritten != nullptr) *sizeWritten = sizeof(WAVEFORMATEX);
  return DS_OK;
}

HRESULT SecondaryBuffer::GetVolume(LONG* volume) {
  // The missing control is reported before a null pointer is, here and in the other getters that
  // depend on a flag.
  if (!(flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(voice->mutex);
  *volume = voice->volume;
  return DS_OK;
}

HRESULT SecondaryBuffer::GetPan(LONG* pan) {
  if (!(flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (pan == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(voice->mutex);
  *pan = voice->pan;
  return DS_OK;
}

HRESULT SecondaryBuffer::GetFrequency(LPDWORD frequency) {
  if (!(flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  if (frequency == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(voice->mutex);
  *frequency = voice->frequency;
  return DS_OK;
}

HRESULT SecondaryBuffer::GetStatus(LPDWORD status) {
  HRESULT failure;
  if (ShouldFail("GetStatus", &failure)) return failure;
  if (status == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(voice->mutex);
  DWORD result = 0;
  if (voice->PlayingLocked()) {
    result |= DSBSTATUS_PLAYING;
    // Looping is reported only together with playing, so a stopped buffer shows no trace of its
    // last Play.
    if (voice->looping) result |= DSBSTATUS_LOOPING;
  }
  if (voice->lost) result |= DSBSTATUS_BUFFERLOST;
  *status = result;
  return DS_OK;
}

// Hands out pointers straight into the sample memory, in two pieces when the range runs past the
// end. The mutex is released on return, so the mixer can go on playing while the caller writes;
// Unlock takes it again.
HRESULT SecondaryBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1,
                              LPVOID* audio2, LPDWORD bytes2, DWORD lockFlags) {
  HRESULT failure;
  if (ShouldFail("Lock", &failure)) return failure;
  if (audio1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
  SampleMemory& memory = *voice->memory;
  // The question is put to the memory and not to this voice, since duplicates play the same
  // samples. It comes before the voice's mutex is taken.
  if (!memory.Streamed() && memory.PlayingVoices() > 0) mixer->StreamMemory(&memory);
  const uint32_t latency = mixer->LatencyFrames();
  std::lock_guard<std::mutex> lock(voice->mutex);
  if (voice->lost) return DSERR_BUFFERLOST;
  const DWORD size = voice->memory->size;
  // The caller's offset is ignored here and replaced by the write cursor, worked out as in
  // GetCurrentPosition.
  if (lockFlags & DSBLOCK_FROMWRITECURSOR) {
    const DWORD play = voice->PlayByteLocked();
    offset = voice->PlayingLocked() ? (play + voice->ReadAheadBytesLocked(latency)) % size : play;
  }
  if (lockFlags & DSBLOCK_ENTIREBUFFER) bytes = size;
  // Checked after the flags have replaced offset and bytes, so a whole-buffer lock accepts
  // whatever byte count was passed. It still needs a valid offset, and wraps unless that is 0.
  if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
  uint8_t* base = voice->memory->bytes.get();
  // With 1000 bytes, offset 800 and 500 wanted, the first piece is 200 bytes at 800 and the second
  // 300 bytes at the start. Without audio2 the caller gets the first 200 only.
  const DWORD first = std::min(bytes, size - offset);
  const DWORD second = audio2 != nullptr ? bytes - first : 0;
  *audio1 = base + offset;
  *bytes1 = first;
  if (audio2 != nullptr) *audio2 = second > 0 ? base : nullptr;
  if (bytes2 != nullptr) *bytes2 = second;
  return DS_OK;
}

HRESULT SecondaryBuffer::Play(DWORD reserved, DWORD priority, DWORD playFlags) {
  HRESULT failure;
  if (ShouldFail("Play", &failure)) return failure;
  if (reserved != 0) return DSERR_INVALIDPARAM;
  // A priority means something only to voices managed at play time.
  if (priority != 0 && !(flags & DSBCAPS_LOCDEFER)) return DSERR_INVALIDPARAM;
  // Made here, on the caller's thread, before the mixer may need it.
  voice->PrepareCopy();
  // Declared outside the locked block so that the events outlive the lock.
  NotificationQueue passed;
  {
    std::lock_guard<std::mutex> lock(voice->mutex);
    if (voice->lost) return DSERR_BUFFERLOST;
    voice->PlayLocked((playFlags & DSBPLAY_LOOPING) != 0, passed);
  }
  // A position at the start cursor is signalled as playback starts.
  SignalAll(passed);
  return DS_OK;
}

HRESULT SecondaryBuffer::SetCurrentPosition(DWORD newPosition) {
  HRESULT failure;
  if (ShouldFail("SetCurrentPosition", &failure)) return failure;
  std::lock_guard<std::mutex> lock(voice->mutex);
  // Valid offsets run from 0 to size - 1; the size itself is refused, not wrapped.
  if (newPosition >= voice->memory->size) return DSERR_INVALIDPARAM;
  voice->SetPlayByteLocked(newPosition);
  return DS_OK;
}

HRESULT SecondaryBuffer::SetFormat(LPCWAVEFORMATEX) {
  HRESULT failure;
  if (ShouldFail("SetFormat", &failure)) return failure;
  // Only the primary buffer's format can change.
  return DSERR_INVALIDCALL;
}

HRESULT SecondaryBuffer::SetVolume(LONG volume) {
  HRESULT failure;
  if (ShouldFail("SetVolume", &failure)) return failure;
  if (!(flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  // Out-of-range values are refused, not clamped, and the old volume stays.
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(voice->mutex);
  voice->volume = volume;
  // Volume and pan both feed the gains, so each setter must renew them after storing its value.
  voice->SetGainsLocked();
  return DS_OK;
}

HRESULT SecondaryBuffer::SetPan(LONG pan) {
  HRESULT failure;
  if (ShouldFail("SetPan", &failure)) return failure;
  if (!(flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(voice->mutex);
  voice->pan = pan;
  voice->SetGainsLocked();
  return DS_OK;
}

HRESULT SecondaryBuffer::SetFrequency(DWORD frequency) {
  if (!(flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  uint32_t outputRate;
  {
    std::lock_guard<std::mutex> lock(voice->mutex);
    // Replaced before the range check, so that the steps below work with a real rate.
    if (frequency == DSBFREQUENCY_ORIGINAL) frequency = voice->format.nSamplesPerSec;
    if (!ksound::IsBufferRate(frequency)) return DSERR_INVALIDPARAM;
    outputRate = voice->OutputRateLocked();
  }
  // A new ratio's filter table takes a millisecond or two to build: build it
  // before taking the voice's lock, which the mixing thread waits on. Should
  // the output rate change meanwhile, the locked call builds its own.
  Voice::PrepareFilter(frequency, outputRate);
  // The mutex was free while the filter was built. If two calls overlap, the last to get here sets
  // the frequency.
  std::lock_guard<std::mutex> lock(voice->mutex);
  voice->SetFrequencyLocked(frequency);
  return DS_OK;
}

// Does not look at the lost flag, so stopping a lost buffer succeeds.
HRESULT SecondaryBuffer::Stop() {
  HRESULT failure;
  if (ShouldFail("Stop", &failure)) return failure;
  NotificationQueue passed;
  {
    std::lock_guard<std::mutex> lock(voice->mutex);
    voice->StopLocked(passed);
  }
  SignalAll(passed);
  return DS_OK;
}

HRESULT SecondaryBuffer::Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) {
  HRESULT failure;
  if (ShouldFail("Unlock", &failure)) return failure;
  // Taking the voice's mutex publishes what was written to the mixer.
  std::lock_guard<std::mutex> lock(voice->mutex);
  const uintptr_t base = reinterpret_cast<uintptr_t>(voice->memory->bytes.get());
  const uintptr_t size = voice->memory->size;
  const uintptr_t first = reinterpret_cast<uintptr_t>(audio1);
  // Compared as integers, and in this order, so that no subtraction goes below zero and no sum
  // overflows. With 1000 bytes and a pointer 800 in, up to 200 bytes are accepted.
  if (audio1 == nullptr || first < base || first - base > size || bytes1 > size - (first - base))
    return DSERR_INVALIDPARAM;
  // Lock's second piece starts at the beginning of the memory, so no other address is accepted.
  // With a null audio2, bytes2 is ignored.
  if (audio2 != nullptr && (reinterpret_cast<uintptr_t>(audio2) != base || bytes2 > size))
    return DSERR_INVALIDPARAM;
  voice->memory->CountWrite();
  return DS_OK;
}

// Clears only the flag: samples are not rewritten and playback does not restart. A buffer that was
// not lost gets DS_OK too.
HRESULT SecondaryBuffer::Restore() {
  HRESULT failure;
  if (ShouldFail("Restore", &failure)) return failure;
  std::lock_guard<std::mutex> lock(voice->mutex);
  voice->lost = false;
  return DS_OK;
}

// Replaces the whole set; a count of 0 clears it. Everything is checked and built first, so a
// failing call leaves the old positions in force.
HRESULT SecondaryBuffer::SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) {
  HRESULT failure;
  if (ShouldFail("SetNotificationPositions", &failure)) return failure;
  if (count > 0 && positions == nullptr) return DSERR_INVALIDPARAM;
  if (count > kMaxNotifications) return DSERR_INVALIDPARAM;
  const DWORD size = voice->memory->size;
  for (DWORD i = 0; i < count; ++i) {
    if (positions[i].hEventNotify == nullptr) return DSERR_INVALIDPARAM;
    // The stop marker is no byte offset, so it is exempt from the range check and sorted into its
    // own list below.
    if (positions[i].dwOffset >= size && positions[i].dwOffset != DSBPN_OFFSETSTOP)
      return DSERR_INVALIDPARAM;
  }
  std::vector<NotificationPoint> points;
  std::vector<HANDLE> stopEvents;
  // Built before the lock is taken, so the mixing thread does not wait on these allocations.
  try {
    for (DWORD i = 0; i < count; ++i) {
      if (positions[i].dwOffset == DSBPN_OFFSETSTOP)
        stopEvents.push_back(positions[i].hEventNotify);
      else
        points.push_back(NotificationPoint{positions[i].dwOffset, positions[i].hEventNotify});
    }
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  // Stable, so events at the same offset keep the caller's order: 400, 100, 400 becomes 100, then
  // the first 400, then the second.
  std::stable_sort(
      points.begin(), points.end(),
      [](const NotificationPoint& a, const NotificationPoint& b) { return a.offset < b.offset; });
  std::lock_guard<std::mutex> lock(voice->mutex);
  // Tested under the same lock as the swap, so playback cannot start between the two.
  if (voice->PlayingLocked()) return DSERR_INVALIDCALL;
  // Swapping allocates nothing. The old lists are freed after the lock is released, since the
  // locals are destroyed in reverse order.
  voice->positions.swap(points);
  voice->stopEvents.swap(stopEvents);
  voice->ForgetSignalledCursorLocked();
  return DS_OK;
}

}  // namespace ksound_portable
