// A long PCM stream played through one looping DirectSound buffer, refilled
// half by half by a worker thread woken at the start and the middle of the
// buffer. Play hands the start to the worker, which fills the first half
// before it starts the buffer, so the source is heard from its first sample;
// a looped source goes on from its start inside the half that holds its end,
// and a source played once stops the buffer just after its last sample
// (kPlayOutMilliseconds).
// Derived classes supply the source (ReadPcm, Rewind, ComputeBufferSize,
// Open). A derived class must Close in its destructor: the worker calls its
// ReadPcm and Rewind until Close has ended it. A player whose Close could not
// see its worker end must not be destroyed at all: its owner holds it as an
// OwnedPlayer, which keeps it then.
#pragma once

#include <atomic>
#include <memory>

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

  // A stream buffer lost (another program took the sound card) stays silent
  // until its owner calls this, once a frame: the buffer is restored, and a
  // stream that was playing starts again as a new one does, from where its
  // source had got to. One line says so, or that Restore failed (once until
  // it works).
  void RestoreIfLost();
  // The last Open failed on the stream's side (its buffer, notifications,
  // events or thread), after its own line: the file is not to blame.
  bool StreamFailed() const { return streamFailed; }
  // 1 after a Close that could not see the worker end: the stream is kept as
  // it is (the worker may still use it), and so must the derived source be,
  // until a later Close sees the worker end.
  int WorkerMayRun() const { return workerMayRun; }

  // The start and middle events are the buffer's notifications; the play
  // event hands Play to the worker.
  enum EventIndex { kStartEvent = 0, kMiddleEvent = 1, kQuitEvent = 2, kPlayEvent = 3 };
  static constexpr DWORD kEventCount = 4;
  static constexpr unsigned kWorkerStackBytes = 0x40000;
  // A failed wait of the worker is retried after this pause; this many in a
  // row end it (kmusic.cpp says why).
  static constexpr DWORD kWaitRetryMilliseconds = 5;
  static constexpr int kWaitFailuresBeforeGivingUp = 20;
  // Close's wait for the worker is bounded the same way: after this many
  // failed waits, kWaitRetryMilliseconds apart, it gives up and says so.
  static constexpr int kCloseWaitAttempts = 20;
  // This many refills in a row that cannot lock the buffer silence it
  // (kmusic.cpp says why).
  static constexpr int kLockFailuresBeforeSilence = 2;
  // A source played once: the buffer plays this long past its last sample
  // (but at most an eighth of a half) before it stops and IsPlaying gives
  // 0. The cursor DirectSound reports runs ahead of the sound card's output
  // on some systems (Wine's by some 40 ms), and an owner that releases the
  // stream on learning of its end (the music controller opens its next
  // track) would cut off what the card has yet to play.
  static constexpr DWORD kPlayOutMilliseconds = 100;

 protected:
  WAVEFORMATEX format;  // of the PCM that ReadPcm delivers
  IDirectSoundBuffer* streamBuffer;
  IDirectSoundNotify* notify;
  DSBPOSITIONNOTIFY notificationPositions[2];
  HANDLE events[kEventCount];
  DWORD bufferSize;
  int loopFlag;
  HANDLE workerThread;
  LONG volume;

  // Holds a critical section for its scope.
  class SectionGuard {
   public:
    explicit SectionGuard(CRITICAL_SECTION& held) : section(held) {
      EnterCriticalSection(&section);
    }
    ~SectionGuard() { LeaveCriticalSection(&section); }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

   private:
    CRITICAL_SECTION& section;
  };
  // Serialises a refill with the owner's operations that change what a
  // refill reads (the loop flag, the source's input state). The worker holds
  // it for one whole FillHalf; see kmusic.cpp for why this cannot deadlock.
  class SourceGuard : public SectionGuard {
   public:
    explicit SourceGuard(KMusic& music) : SectionGuard(music.sourceLock) {}
  };

  // Called by the derived ReadPcm, under the source lock, when its source
  // cannot go on (a read error): the stream ends where it came short, even
  // looped, as a source played once does.
  void EndSourceForGood() { sourceFailed = true; }
  // Set false by a derived Open before it starts; StartStream sets it.
  bool streamFailed;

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
  // The worker's side of Play: the first half filled once, then the buffer
  // started. Under the source lock.
  void StartPlayback();
  // Fills bytes of region from the source, going on from its start as long
  // as a looped source ends inside it; the bytes written. Under the source
  // lock.
  DWORD FillFromSource(uint8_t* region, DWORD bytes);
  // After a fill that came short of the half at offset (of the buffer): the
  // rest of it silent, and for a source played once, its end noted.
  void NoteSourceEnd(uint8_t* region, DWORD written, DWORD bytes, DWORD offset);
  // The worker's part at a notification while the end of a source played
  // once is to be heard: the buffer stops as the play cursor reaches it.
  void PlayOutEnd(int enteringHalf);
  // How long the worker may wait before it looks whether the end has been
  // heard (INFINITE while it is not in the half playing); and the look.
  DWORD MillisecondsToEnd();
  void StopIfEndHeard();
  // Bytes the play cursor has yet to play before the stop's place; 0 once
  // it has.
  DWORD BytesBeforeEnd();
  // The buffer stopped at the end of the source, unless a Play came since.
  void StopAtEnd();
  // A fill that could not lock the buffer, and one that could; under the
  // source lock. half is the half the fill wrote.
  void NoteLockFailure();
  void NoteLockWorks(int half);
  // The buffer's own volume again after a silence.
  void EndSilence();

  CRITICAL_SECTION sourceLock;
  // Guards volume, silenced and the buffer's own volume, so that the
  // owner's SetVolume never waits for a fill (taken after the source lock
  // where both are).
  CRITICAL_SECTION volumeLock;
  class VolumeGuard : public SectionGuard {
   public:
    explicit VolumeGuard(KMusic& music) : SectionGuard(music.volumeLock) {}
  };
  int waitFailures;  // consecutive failed waits; the worker's own
  int workerGaveUp;  // 1 once the worker ended on failed waits; under the source lock
  // A Play the worker has yet to carry out, with its loop flag. Written
  // under the source lock; read without it by IsPlaying, for which a stream
  // about to start already plays.
  std::atomic<int> playRequested;
  int requestedLoop;
  // Under the source lock. The first half has been filled since StartStream.
  bool primed;
  // The end of a source played once, written in half endHalf (0 or 1): the
  // buffer stops where the cursor passes endOffset, the play-out after the
  // last sample. endPending while the cursor has yet to enter that half,
  // endInPlayingHalf once it has.
  bool sourceEnded;
  bool endPending;
  bool endInPlayingHalf;
  int endHalf;
  DWORD endOffset;
  int notificationsSinceEndHalf;
  // The device the stream buffer was created on, with the player's own
  // reference: buffer and notify interface are released through it, whatever
  // the current device is by then.
  IDirectSound* streamDevice;
  int workerMayRun;
  // Under the source lock. The worker has started the buffer and nothing
  // has stopped it since.
  bool started;
  // The derived source cannot go on (EndSourceForGood).
  bool sourceFailed;
  // Refills in a row that could not lock the buffer, under the source lock;
  // while silenced (under the volume lock too), the buffer is held at
  // silence and freshHalf is the half filled since Lock works again (-1
  // before), which is heard as the silence ends.
  int lockFailures;
  bool silenced;
  int freshHalf;
  bool restoreFailureReported;  // the owner's own
  // The next player kept by DisposePlayer.
  KMusic* nextKept;

  friend void DisposePlayer(KMusic* player);
};

// Ends a player made with new: closes it and deletes it. When that Close (or
// an earlier one) could not see its worker end, which it has said, the player
// is kept instead, with its stream, source and worker, for the rest of the
// process: the worker may still run, and everything it touches lives in the
// player.
void DisposePlayer(KMusic* player);

struct PlayerDisposer {
  void operator()(KMusic* player) const { DisposePlayer(player); }
};
// The one owner of a player made with new.
template <class Player>
using OwnedPlayer = std::unique_ptr<Player, PlayerDisposer>;

}  // namespace ksound
