// What a DirectSound device and its primary buffer share: the cooperative
// level, the primary format, the mixer and the output playing it. As on
// Windows, the primary buffer takes and reports the format set on it, while
// the mix runs in 16-bit stereo at the output's own rate.
#pragma once

#include <memory>
#include <mutex>

#include "platform/portable/dsound.h"
#include "platform/portable/mixer/mixer.h"
#include "platform/portable/outputs/output.h"
#include "platform/portable/outputs/output_choice.h"

namespace ksound_portable {

class DeviceCore {
 public:
  // The device with its output opened (once, for its whole life) and
  // started, and DirectSound's default primary format (22050 Hz, 8 bits,
  // stereo); null when the output cannot open.
  static std::shared_ptr<DeviceCore> Open(OutputChoice choice, HRESULT* result);

  explicit DeviceCore(std::shared_ptr<Mixer> mixer);
  ~DeviceCore();
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;

  const std::shared_ptr<Mixer>& SharedMixer() const { return mixer; }

  DWORD CooperativeLevel() const;
  void SetCooperativeLevel(DWORD wanted);
  WAVEFORMATEX PrimaryFormat() const;
  // DSERR_PRIOLEVELNEEDED below DSSCL_PRIORITY. The output plays on; only
  // the frames KSoundPortableAdvance counts follow the new rate.
  HRESULT SetPrimaryFormat(const WAVEFORMATEX& format);
  // The device is gone: the output stops for good and every buffer falls silent.
  void Shutdown();

 private:
  mutable std::mutex mutex;
  const std::shared_ptr<Mixer> mixer;
  std::shared_ptr<Output> output;
  DWORD level = 0;
  WAVEFORMATEX primaryFormat;
  bool shutDown = false;
};

// The primary format of the newest device still open; zeros when none is.
WAVEFORMATEX NewestPrimaryFormat();
// The rate the newest device still open mixes at; 0 when none is.
uint32_t NewestMixRate();
// Every buffer of every device still open is lost.
void LoseEveryBufferOfOpenDevices();
void RegisterOpenDevice(const std::shared_ptr<DeviceCore>& core);
void UnregisterOpenDevice(const DeviceCore* core);

}  // namespace ksound_portable
