#include "music/kmusic.h"

#include <cstring>

#include "core/current.h"
#include "core/diagnostics.h"
#include "core/thread_name.h"

namespace ksound {

// How the owner's thread and the worker share a player
// ----------------------------------------------------
// The owner (the game's thread, or the music controller on it) opens, plays,
// stops and closes; the worker fills halves. Three things keep them apart:
//
// - Lifetime. Everything the worker touches (the stream buffer, its size, the
//   events, the source's input window and file, the player itself) is created
//   before the worker starts and released only after Close has seen it end, so
//   thread start and thread end order those accesses; no lock is needed for
//   them. A player whose worker Close could not see end is kept whole for
//   the rest of the process, never destroyed (DisposePlayer).
// - The source lock (a critical section: blocking, re-entrant). The worker
//   holds it for one whole fill, from Lock to Unlock, with the rewinds of a
//   looped source, for the start of playback (the first half and the
//   buffer's Play) and for its look at the end of a source played once. The
//   owner takes it in Play (the request it hands over) and in Stop (the
//   request withdrawn, and in a derived Stop the source's input state). An
//   owner call thus waits at most for one fill to finish, and a fill never
//   sees half of a Stop. The worker's own Stop, once a track has been heard
//   to its end, re-enters the lock it holds, which a critical section allows.
//   The worker also takes it to note that it gave up after failed waits,
//   which Play reads.
// - No waiting under the lock. Neither side waits for an event or a thread
//   while it holds the lock, and Close takes no lock while it waits for the
//   worker: the worker can always finish its fill, return to its wait, see
//   the quit event and end. Buffer operations called under the lock never call
//   back into the player, so the only lock order is source lock, then the
//   buffer's own.
//
// The first half is decoded on the worker, not in Play: the game's thread
// only hands over the request, and the buffer starts once the half is full
// (bench/music_start.cpp measures that fill). Until then IsPlaying counts the
// request as playing.
//
// Nothing on the refill path allocates: entering the lock, locking the buffer
// and ReadPcm writing straight into the locked memory.
//
// When the buffer cannot be locked, the half behind the cursor keeps what it
// held and would be heard again, a second or more of the music out of
// place. One such refill is let pass (the half plays once more); from the
// second in a row on, the buffer is held at silence, and it keeps playing so
// that its notifications go on and the worker tries again at each. Once a
// refill locks, the silence ends as the cursor enters that fresh half. The
// owner's volume is kept meanwhile and applied then. A lost buffer is not
// playing and gives no notifications: RestoreIfLost, from the owner's
// frames, brings it back.

namespace {

// The players DisposePlayer kept, each one's nextKept leading to the next:
// never freed, and reachable from here, so that a leak checker takes them
// for kept, not lost.
std::atomic<KMusic*> g_keptPlayers{nullptr};

constexpr DWORD kStreamBufferFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLVOLUME |
                                     DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS |
                                     DSBCAPS_GETCURRENTPOSITION2;
static_assert(kStreamBufferFlags == 0x18188, "the stream buffer's capabilities");

unsigned WINAPI StreamWorker(void* argument) {
  NameThisThread("ksound-music");
  KMusic* music = static_cast<KMusic*>(argument);
  while (music->ServiceEvents() != 0) {
  }
  return 0;
}

}  // namespace

KMusic::KMusic()
    : streamBuffer(nullptr),
      notify(nullptr),
      bufferSize(0),
      loopFlag(0),
      workerThread(nullptr),
      volume(0),
      waitFailures(0),
      workerGaveUp(0),
      playRequested(0),
      requestedLoop(0),
      primed(false),
      sourceEnded(false),
      endPending(false),
      endInPlayingHalf(false),
      endHalf(0),
      endOffset(0),
      notificationsSinceEndHalf(0),
      streamDevice(nullptr),
      workerMayRun(0),
      started(false),
      sourceFailed(false),
      lockFailures(0),
      silenced(false),
      freshHalf(-1),
      restoreFailureReported(false),
      nextKept(nullptr) {
  streamFailed = false;
  std::memset(&format, 0, sizeof format);
  std::memset(notificationPositions, 0, sizeof notificationPositions);
  for (HANDLE& event : events) event = nullptr;
  InitializeCriticalSection(&sourceLock);
  InitializeCriticalSection(&volumeLock);
}

KMusic::~KMusic() {
  // A derived player has closed its source already; this releases what is
  // left of the stream (nothing, after a derived Close).
  KMusic::Close();
  DeleteCriticalSection(&volumeLock);
  DeleteCriticalSection(&sourceLock);
}

int KMusic::Open(const KSoundPathChar*) { return 0; }

void KMusic::Close() {
  Stop();
  ReleaseStream();
}

void KMusic::Play(int loop) {
  // A buffer left by a StartStream that failed, or whose worker gave up or
  // was told to quit, has nothing to refill it; playing it would loop
  // whatever it holds.
  if (streamBuffer == nullptr || workerThread == nullptr || workerMayRun != 0) return;
  SourceGuard guard(*this);
  if (workerGaveUp != 0) return;
  requestedLoop = loop;
  playRequested.store(1);
  SetEvent(events[kPlayEvent]);
}

void KMusic::Stop() {
  if (streamBuffer == nullptr) return;
  SourceGuard guard(*this);
  playRequested.store(0);
  started = false;
  streamBuffer->Stop();
}

void KMusic::Rewind() {}

void KMusic::SetVolume(LONG attenuation) {
  VolumeGuard guard(*this);
  volume = attenuation;
  if (streamBuffer != nullptr && !silenced) streamBuffer->SetVolume(attenuation);
}

void KMusic::RestoreIfLost() {
  if (streamBuffer == nullptr || workerThread == nullptr || workerMayRun != 0) return;
  DWORD status = 0;
  if (FAILED(streamBuffer->GetStatus(&status)) || (status & DSBSTATUS_BUFFERLOST) == 0) return;
  SourceGuard guard(*this);
  if (FAILED(streamBuffer->Restore())) {
    if (!restoreFailureReported) LogText("[Sound]\tMusic : stream buffer lost, Restore failed\n");
    restoreFailureReported = true;
    return;
  }
  restoreFailureReported = false;
  LogText("[Sound]\tMusic : stream buffer lost, restored\n");
  // What the buffer held is gone: it is cleared, and a stream that was
  // playing is started by the worker afresh, its first half filled first.
  ClearStreamBuffer();
  streamBuffer->SetCurrentPosition(0);
  lockFailures = 0;
  if (silenced) EndSilence();
  if (started && !sourceEnded) {
    primed = false;
    requestedLoop = loopFlag;
    playRequested.store(1);
    SetEvent(events[kPlayEvent]);
  }
  started = false;
}

// A failed wait (it does not happen with valid handles, but the worker must
// never spin on one) is retried after a pause. A run of
// kWaitFailuresBeforeGivingUp of them (about a tenth of a second) is taken as
// lasting: the worker stops the buffer, so that the player reports the end of
// its music instead of looping two stale halves, and ends. Play refuses a
// stream whose worker gave up.
int KMusic::ServiceEvents() {
  const DWORD result = WaitForMultipleObjects(kEventCount, events, FALSE, MillisecondsToEnd());
  if (result == WAIT_OBJECT_0 + kStartEvent || result == WAIT_OBJECT_0 + kMiddleEvent) {
    waitFailures = 0;
    FillHalf(static_cast<int>(result - WAIT_OBJECT_0));
    return 1;
  }
  if (result == WAIT_OBJECT_0 + kPlayEvent) {
    waitFailures = 0;
    StartPlayback();
    return 1;
  }
  if (result == WAIT_TIMEOUT) {
    waitFailures = 0;
    StopIfEndHeard();
    return 1;
  }
  if (result == WAIT_OBJECT_0 + kQuitEvent) return 0;
  if (++waitFailures < kWaitFailuresBeforeGivingUp) {
    Sleep(kWaitRetryMilliseconds);
    return 1;
  }
  SourceGuard guard(*this);
  workerGaveUp = 1;
  LogText("[Sound]\tMusic : the worker's waits keep failing, the music stops\n");
  Stop();
  return 0;
}

int KMusic::IsPlaying() {
  if (streamBuffer == nullptr) return 0;
  if (playRequested.load() != 0) return 1;
  DWORD status = 0;
  if (FAILED(streamBuffer->GetStatus(&status))) return 0;
  if ((status & DSBSTATUS_BUFFERLOST) != 0) return 0;
  return (status & DSBSTATUS_PLAYING) != 0 ? 1 : 0;
}

int KMusic::StartStream() {
  // Without a device no stream can start, and that is the sound system's
  // failure, not the stream's; every other step prints its own line.
  streamFailed = CurrentDirectSound() != nullptr;
  // A stream started over another must not leave the old worker refilling a
  // buffer that is about to be released.
  bool anyEvent = false;
  for (HANDLE event : events) anyEvent = anyEvent || event != nullptr;
  if (workerThread != nullptr || streamBuffer != nullptr || notify != nullptr || anyEvent) {
    if (!ReleaseStream()) return 0;
  }

  ComputeBufferSize();
  if (!CreateStreamBuffer()) return 0;
  if (!CreateEvents()) return 0;
  if (!CreateNotifications()) return 0;
  if (!ClearStreamBuffer()) {
    LogText("[Sound]\tMusic : Lock failed\n");
    return 0;
  }
  streamBuffer->SetCurrentPosition(0);

  waitFailures = 0;
  workerGaveUp = 0;
  playRequested.store(0);
  primed = false;
  sourceEnded = false;
  endPending = false;
  endInPlayingHalf = false;
  started = false;
  sourceFailed = false;
  lockFailures = 0;
  silenced = false;
  freshHalf = -1;
  const uintptr_t thread =
      _beginthreadex(nullptr, kWorkerStackBytes, StreamWorker, this, 0, nullptr);
  if (thread == 0) {
    LogText("[Sound]\tMusic : Create thread failed\n");
    return 0;
  }
  workerThread = reinterpret_cast<HANDLE>(thread);
  streamFailed = false;
  return 1;
}

void KMusic::ComputeBufferSize() {}

int KMusic::CreateStreamBuffer() {
  IDirectSound* device = CurrentDirectSound();
  if (device == nullptr) return 0;
  // The notify interface of an old buffer is of no use without it.
  ReleaseNotifications();
  ReleaseStreamBuffer();

  DSBUFFERDESC description;
  std::memset(&description, 0, sizeof description);
  description.dwSize = sizeof description;
  description.dwFlags = kStreamBufferFlags;
  description.dwBufferBytes = bufferSize;
  description.lpwfxFormat = &format;

  IDirectSoundBuffer* created = nullptr;
  if (SUCCEEDED(device->CreateSoundBuffer(&description, &created, nullptr)) && created != nullptr) {
    streamBuffer = created;
    device->AddRef();
    streamDevice = device;
    streamBuffer->SetVolume(volume);
    return 1;
  }
  LogText("[Sound]\tWavMusic : Create sound buffer failed\n");
  return 0;
}

void KMusic::ReleaseStreamBuffer() {
  if (streamBuffer == nullptr) return;
  streamBuffer->Release();
  streamBuffer = nullptr;
  ReleaseStreamDevice();
}

void KMusic::ReleaseStreamDevice() {
  if (streamDevice == nullptr || streamBuffer != nullptr || notify != nullptr) return;
  streamDevice->Release();
  streamDevice = nullptr;
}

int KMusic::CreateNotifications() {
  if (streamBuffer == nullptr) return 0;
  ReleaseNotifications();
  notificationPositions[0].dwOffset = 0;
  notificationPositions[0].hEventNotify = events[kStartEvent];
  notificationPositions[1].dwOffset = bufferSize / 2;
  notificationPositions[1].hEventNotify = events[kMiddleEvent];

  void* queried = nullptr;
  if (FAILED(streamBuffer->QueryInterface(IID_IDirectSoundNotify, &queried)) ||
      queried == nullptr) {
    LogText("[Sound]\tMusic : QueryInterface failed\n");
    return 0;
  }
  notify = static_cast<IDirectSoundNotify*>(queried);
  if (FAILED(notify->SetNotificationPositions(2, notificationPositions))) {
    LogText("[Sound]\tMusic : Set notification positions failed\n");
    return 0;
  }
  return 1;
}

void KMusic::ReleaseNotifications() {
  if (notify == nullptr) return;
  notify->Release();
  notify = nullptr;
  ReleaseStreamDevice();
}

int KMusic::CreateEvents() {
  CloseEvents();
  for (HANDLE& event : events) {
    event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) {
      LogText("[Sound]\tMusic : Create event failed\n");
      return 0;
    }
  }
  return 1;
}

void KMusic::CloseEvents() {
  for (HANDLE& event : events) {
    if (event != nullptr) {
      CloseHandle(event);
      event = nullptr;
    }
  }
}

int KMusic::FillHalf(int which) {
  if (streamBuffer == nullptr) return 0;
  const DWORD half = bufferSize / 2;
  // The start event fires as the first half begins to play: the second half
  // has just been heard and is refilled; the middle event refills the first.
  const int entering = which == kStartEvent ? 0 : 1;
  const DWORD offset = entering == 0 ? half : 0;

  SourceGuard guard(*this);
  // Each notification is one more half heard, whether or not the half behind
  // it can be locked, so that a failing Lock cannot hold back the stop.
  if (sourceEnded) PlayOutEnd(entering);
  if (silenced && freshHalf == entering) EndSilence();

  void* region = nullptr;
  DWORD regionBytes = 0;
  void* wrapped = nullptr;
  DWORD wrappedBytes = 0;
  if (FAILED(streamBuffer->Lock(offset, half, &region, &regionBytes, &wrapped, &wrappedBytes, 0))) {
    NoteLockFailure();
    return 0;
  }
  if (region == nullptr || regionBytes == 0) {
    streamBuffer->Unlock(region, regionBytes, wrapped, wrappedBytes);
    NoteLockFailure();
    return 0;
  }
  NoteLockWorks(offset == 0 ? 0 : 1);
  uint8_t* bytes = static_cast<uint8_t*>(region);
  if (sourceEnded) {
    // The half just heard plays again only if the stop comes late; it is
    // silence then.
    std::memset(bytes, 0, regionBytes);
    streamBuffer->Unlock(region, regionBytes, wrapped, wrappedBytes);
    return 1;
  }
  const DWORD written = FillFromSource(bytes, regionBytes);
  if (written < regionBytes) NoteSourceEnd(bytes, written, regionBytes, offset);
  streamBuffer->Unlock(region, regionBytes, wrapped, wrappedBytes);
  return 1;
}

void KMusic::NoteLockFailure() {
  if (++lockFailures < kLockFailuresBeforeSilence || silenced) return;
  VolumeGuard guard(*this);
  silenced = true;
  freshHalf = -1;
  streamBuffer->SetVolume(DSBVOLUME_MIN);
  LogText("[Sound]\tMusic : Lock failed, the music is silent until it works again\n");
}

void KMusic::NoteLockWorks(int half) {
  lockFailures = 0;
  if (silenced && freshHalf < 0) freshHalf = half;
}

void KMusic::EndSilence() {
  VolumeGuard guard(*this);
  silenced = false;
  freshHalf = -1;
  streamBuffer->SetVolume(volume);
}

DWORD KMusic::FillFromSource(uint8_t* region, DWORD bytes) {
  DWORD written = 0;
  for (bool rewound = false;; rewound = true) {
    const int produced = ReadPcm(region + written, bytes - written);
    DWORD count = produced < 0 ? 0 : static_cast<DWORD>(produced);
    if (count > bytes - written) count = bytes - written;
    written += count;
    if (written == bytes || loopFlag == 0 || sourceFailed) return written;
    // A source that gives nothing from its start would be rewound for ever.
    if (rewound && count == 0) return written;
    Rewind();
  }
}

void KMusic::NoteSourceEnd(uint8_t* region, DWORD written, DWORD bytes, DWORD offset) {
  std::memset(region + written, 0, bytes - written);
  // Looped, the fill has rewound already: only a source that gives nothing
  // from its start leaves silence. A source that failed ends, looped or not.
  if (loopFlag != 0 && !sourceFailed) return;
  // A Play while the end plays out goes on from the start.
  Rewind();
  sourceEnded = true;
  endPending = true;
  endInPlayingHalf = false;
  endHalf = offset == 0 ? 0 : 1;
  // The buffer plays on past the last sample for the play-out time, in the
  // silence that follows it (the rest of this half, then the other half,
  // silenced as the cursor enters this one).
  const DWORD half = bufferSize / 2;
  DWORD playOut =
      static_cast<DWORD>(uint64_t{format.nAvgBytesPerSec} * kPlayOutMilliseconds / 1000);
  if (playOut > half / 8) playOut = half / 8;
  if (format.nBlockAlign > 0) playOut -= playOut % format.nBlockAlign;
  endOffset = (offset + written + playOut) % bufferSize;
  notificationsSinceEndHalf = 0;
}

void KMusic::PlayOutEnd(int enteringHalf) {
  if (endInPlayingHalf) {
    // The stop is made when the cursor is seen past its place; should that
    // look fail, the buffer stops once it has come round to the end's half
    // again, still in silence.
    if (++notificationsSinceEndHalf >= 2) StopAtEnd();
    return;
  }
  if (!endPending || enteringHalf != endHalf) return;
  endPending = false;
  endInPlayingHalf = true;
}

DWORD KMusic::BytesBeforeEnd() {
  DWORD played = 0;
  DWORD writeCursor = 0;
  if (FAILED(streamBuffer->GetCurrentPosition(&played, &writeCursor)) || played >= bufferSize)
    return 0;
  // Measured forward from the cursor, round the buffer. Just after the
  // cursor has entered the end's half, that is at most a half and the
  // play-out (an eighth of a half at most; a little more where the reported
  // cursor lags the notification); once the stop's place has played, nearly
  // the whole buffer.
  const DWORD ahead = (endOffset + bufferSize - played) % bufferSize;
  return ahead <= bufferSize / 2 + bufferSize / 4 ? ahead : 0;
}

DWORD KMusic::MillisecondsToEnd() {
  SourceGuard guard(*this);
  if (!endInPlayingHalf || streamBuffer == nullptr || format.nAvgBytesPerSec == 0) return INFINITE;
  // Rounded up: the look comes once the last sample has played.
  const uint64_t bytes = BytesBeforeEnd();
  return static_cast<DWORD>((bytes * 1000 + format.nAvgBytesPerSec - 1) / format.nAvgBytesPerSec);
}

void KMusic::StopIfEndHeard() {
  SourceGuard guard(*this);
  if (endInPlayingHalf && streamBuffer != nullptr && BytesBeforeEnd() == 0) StopAtEnd();
}

void KMusic::StopAtEnd() {
  endPending = false;
  endInPlayingHalf = false;
  // A Play that came meanwhile goes on with the source instead.
  if (playRequested.load() != 0) return;
  Stop();
}

void KMusic::StartPlayback() {
  SourceGuard guard(*this);
  if (playRequested.load() == 0 || streamBuffer == nullptr) return;
  loopFlag = requestedLoop;
  sourceEnded = false;
  endPending = false;
  endInPlayingHalf = false;
  if (!primed) {
    primed = true;
    void* region = nullptr;
    DWORD regionBytes = 0;
    void* wrapped = nullptr;
    DWORD wrappedBytes = 0;
    // A half that cannot be locked plays as it was cleared, and the
    // notifications go on from there.
    if (SUCCEEDED(streamBuffer->Lock(0, bufferSize / 2, &region, &regionBytes, &wrapped,
                                     &wrappedBytes, 0))) {
      if (region != nullptr && regionBytes != 0) {
        NoteLockWorks(0);
        uint8_t* bytes = static_cast<uint8_t*>(region);
        const DWORD written = FillFromSource(bytes, regionBytes);
        if (written < regionBytes) NoteSourceEnd(bytes, written, regionBytes, 0);
      }
      streamBuffer->Unlock(region, regionBytes, wrapped, wrappedBytes);
    } else {
      NoteLockFailure();
    }
  }
  if (FAILED(streamBuffer->Play(0, 0, DSBPLAY_LOOPING))) {
    LogText("[Sound]\tMusic : Play failed\n");
  } else {
    started = true;
  }
  playRequested.store(0);
}

int KMusic::ClearStreamBuffer() {
  if (streamBuffer == nullptr) return 0;
  void* region = nullptr;
  DWORD regionBytes = 0;
  void* wrapped = nullptr;
  DWORD wrappedBytes = 0;
  if (FAILED(streamBuffer->Lock(0, bufferSize, &region, &regionBytes, &wrapped, &wrappedBytes, 0)))
    return 0;
  if (region != nullptr && regionBytes != 0) std::memset(region, 0, regionBytes);
  streamBuffer->Unlock(region, regionBytes, wrapped, wrappedBytes);
  return 1;
}

int KMusic::ReadPcm(void*, DWORD) { return 0; }

int KMusic::EndWorker() {
  if (events[kQuitEvent] != nullptr) SetEvent(events[kQuitEvent]);
  if (workerThread == nullptr) {
    workerMayRun = 0;
    return 1;
  }
  // Nothing the worker uses may go before it has ended, so a failed wait is
  // retried after a pause. The worker needs nothing from this thread to end
  // (no lock is held here): it ends on the quit event, or by itself after a
  // run of failed waits of its own. A wait that keeps failing is given up
  // rather than hang the game: what the worker may still touch is kept, not
  // released, and the next Close tries again.
  for (int attempt = 0; attempt < kCloseWaitAttempts; ++attempt) {
    if (attempt > 0) Sleep(kWaitRetryMilliseconds);
    if (WaitForSingleObject(workerThread, INFINITE) == WAIT_OBJECT_0) {
      CloseHandle(workerThread);
      workerThread = nullptr;
      workerMayRun = 0;
      return 1;
    }
  }
  if (workerMayRun == 0)
    LogText(
        "[Sound]\tMusic : wait for the worker thread failed; its thread handle, events, stream "
        "buffer and source are left unreleased\n");
  workerMayRun = 1;
  return 0;
}

int KMusic::ReleaseStream() {
  if (!EndWorker()) return 0;
  ReleaseNotifications();
  ReleaseStreamBuffer();
  CloseEvents();
  return 1;
}

void DisposePlayer(KMusic* player) {
  if (player == nullptr) return;
  player->Close();
  if (player->WorkerMayRun() == 0) {
    delete player;
    return;
  }
  KMusic* next = g_keptPlayers.load();
  do {
    player->nextKept = next;
  } while (!g_keptPlayers.compare_exchange_weak(next, player));
}

}  // namespace ksound
