// A long PCM stream played through one looping DirectSound buffer, refilled
// half by half by a worker thread woken at the start and the middle of the
// buffer. Derived classes supply the source (ReadPcm, Rewind,
// ComputeBufferSize, Open). A derived class must Close in its destructor: the
// worker calls its ReadPcm and Rewind until Close has ended it.
#pragma once

#include "ksound/com.h"
#include "platform/platform.h"

namespace ksound {

class KMusic {
 public:
  KMusic();
  // Virtual operations in their fixed slot order; derived classes append.
  virtual ~KMusic();                                        // 0
  virtual int Open(const KSoundPathChar* path);             // 1: 1 when ready to play
  virtual void Close();                                     // 2
  virtual void Play(int loop);                              // 3: loop 0 plays the source once
  virtual void Stop();                                      // 4
  virtual void Rewind();                                    // 5
  virtual void SetVolume(LONG attenuation);                 // 6: hundredths of a dB, -10000..0
  virtual int ServiceEvents();                              // 7: 0 once the quit event fired
  virtual int IsPlaying();                                  // 8
  virtual int StartStream();                                // 9
  virtual void ComputeBufferSize();                         // 10
  virtual int CreateStreamBuffer();                         // 11
  virtual void ReleaseStreamBuffer();                       // 12
  virtual int CreateNotifications();                        // 13
  virtual void ReleaseNotifications();                      // 14
  virtual int CreateEvents();                               // 15
  virtual void CloseEvents();                               // 16
  virtual int FillHalf(int which);                          // 17: 0 refills the second half
  virtual int ClearStreamBuffer();                          // 18
  virtual int ReadPcm(void* destination, DWORD byteCount);  // 19: bytes produced

  KMusic(const KMusic&) = delete;
  KMusic& operator=(const KMusic&) = delete;

  enum EventIndex { kStartEvent = 0, kMiddleEvent = 1, kQuitEvent = 2 };
  static constexpr unsigned kWorkerStackBytes = 0x40000;
  // A failed wait of the worker is retried after this pause; this many in a
  // row end it (kmusic.cpp says why).
  static constexpr DWORD kWaitRetryMilliseconds = 5;
  static constexpr int kWaitFailuresBeforeGivingUp = 20;
  // Close's wait for the worker is bounded the same way: after this many
  // failed waits, kWaitRetryMilliseconds apart, it gives up and says so.
  static constexpr int kCloseWaitAttempts = 20;

 protected:
  WAVEFORMATEX format;  // of the PCM that ReadPcm delivers
  IDirectSoundBuffer* streamBuffer;
  IDirectSoundNotify* notify;
  DSBPOSITIONNOTIFY notificationPositions[2];
  HANDLE events[3];
  DWORD bufferSize;
  int loopFlag;
  HANDLE workerThread;
  LONG volume;

  // Serialises a refill with the owner's operations that change what a
  // refill reads (the loop flag, the source's input state). The worker holds
  // it for one whole FillHalf; see kmusic.cpp for why this cannot deadlock.
  class SourceGuard {
   public:
    explicit SourceGuard(KMusic& music) : owner(music) { EnterCriticalSection(&owner.sourceLock); }
    ~SourceGuard() { LeaveCriticalSection(&owner.sourceLock); }
    SourceGuard(const SourceGuard&) = delete;
    SourceGuard& operator=(const SourceGuard&) = delete;

   private:
    KMusic& owner;
  };

  // Called by a derived Rewind: a source that starts again has no end to
  // play out.
  void ForgetSourceEnd();
  // 1 after a Close that could not see the worker end: the stream is kept as
  // it is (the worker may still use it), and so must the derived source be,
  // until a later Close sees the worker end.
  int WorkerMayRun() const { return workerMayRun; }

 private:
  // Quit event, wait for the worker (a bounded number of attempts), close
  // its handle. 0 when the worker could not be seen to end; the handle stays.
  int EndWorker();
  // Everything StartStream creates, released in Close's order; 0, with
  // nothing released, when the worker could not be seen to end.
  int ReleaseStream();
  // Drops the reference on the device of the stream once neither the buffer
  // nor its notify interface is left.
  void ReleaseStreamDevice();

  CRITICAL_SECTION sourceLock;
  int waitFailures;  // consecutive failed waits; the worker's own
  int workerGaveUp;  // 1 once the worker ended on failed waits; under the source lock
  // Halves still to be heard after a source played once ran out, before the
  // worker stops the buffer; 0 while the source lasts. Under the source lock.
  int halvesToDrain;
  // The device the stream buffer was created on, with the player's own
  // reference: buffer and notify interface are released through it, whatever
  // the current device is by then.
  IDirectSound* streamDevice;
  int workerMayRun;
};

}  // namespace ksound
