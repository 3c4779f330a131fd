// A secondary DirectSound buffer: one voice of the device's mixer.
#pragma once

#include <memory>

#include "platform/portable/dsound.h"
#include "platform/portable/dsound/ref_count.h"
#include "platform/portable/mixer/mixer.h"
#include "platform/portable/mixer/voice.h"

namespace ksound_portable {

// Puts the IDirectSoundBuffer interface in front of one voice of a shared mixer. The constructor
// is private, so instances come from Create and Duplicate, which hand back an interface pointer
// rather than the class. The buffer shares ownership of the mixer and owns its voice alone, so the
// mixer cannot go while a buffer on it exists.
class SecondaryBuffer final : public IDirectSoundBuffer {
 public:
  // description has passed CheckSecondaryDescription.
  static HRESULT Create(const std::shared_ptr<Mixer>& mixer, const DSBUFFERDESC& description,
                        IDirectSoundBuffer** buffer);
  // A new buffer on the same sample memory, stopped at position 0.
  HRESULT Duplicate(IDirectSoundBuffer** duplicate);
  // Not part of IDirectSoundBuffer, so a caller needs the concrete type to reach it.
  HRESULT SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions);
  void Lose();

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override;
  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override;
  HRESULT GetVolume(LONG* volume) override;
  HRESULT GetPan(LONG* pan) override;
  HRESULT GetFrequency(LPDWORD frequency) override;
  HRESULT GetStatus(LPDWORD status) override;
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2,
               LPDWORD bytes2, DWORD lockFlags) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD playFlags) override;
  HRESULT SetCurrentPosition(DWORD newPosition) override;
  HRESULT SetFormat(LPCWAVEFORMATEX format) override;
  HRESULT SetVolume(LONG volume) override;
  HRESULT SetPan(LONG pan) override;
  HRESULT SetFrequency(DWORD frequency) override;
  HRESULT Stop() override;
  HRESULT Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) override;
  HRESULT Restore() override;

 private:
  SecondaryBuffer(std::shared_ptr<Mixer> mixer, std::unique_ptr<Voice> voice, DWORD flags);
  // Private, so that neither a stack object nor a delete from outside can bypass the reference
  // count.
  ~SecondaryBuffer();
  // Enters a new buffer in the mixer, or deletes it when that fails.
  static HRESULT Register(SecondaryBuffer* buffer, IDirectSoundBuffer** out);

  RefCount references;
  const std::shared_ptr<Mixer> mixer;
  // Declared after mixer and so destroyed before it: the voice goes while this buffer still holds
  // the mixer.
  const std::unique_ptr<Voice> voice;
  const DWORD flags;
};

}  // namespace ksound_portable
