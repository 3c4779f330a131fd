/*
 * Opens the DirectSound device, then sets its cooperative level, creates the primary buffer and
 * gives it a format, each step relying on the one before. A failure after the first step returns 0
 * but keeps the device, which KSoundShell::Init still hands to its context; the next CreateDevice
 * or ReleaseDevice lets it go.
 */
#include "shell/sound_device.h"

#include <cstring>

#include "core/diagnostics.h"

namespace ksound {

namespace {

WAVEFORMATEX PrimaryFormat() {
  WAVEFORMATEX format;
  std::memset(&format, 0, sizeof format);
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = kPrimaryRate;
  // Two channels of 2 bytes make a 4-byte frame, so 22050 * 4 = 88200 bytes a second.
  format.nAvgBytesPerSec = kPrimaryRate * 4;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  format.cbSize = 0;
  return format;
}

}  // namespace

int SoundDevice::CreateDevice(HWND window) {
  if (device != nullptr) ReleaseDevice();

  HRESULT result = DirectSoundCreate(nullptr, &device, nullptr);
  if (FAILED(result)) {
    device = nullptr;
    if (result != DSERR_NODRIVER)
      LogWithCode("DirectSoundCreate8 failed 0x%x\n", static_cast<uint32_t>(result));
    return 0;
  }

  // DirectSound refuses SetFormat on the primary buffer below the priority level.
  result = device->SetCooperativeLevel(window, DSSCL_PRIORITY);
  if (FAILED(result)) {
    LogWithCode("SetCooperativeLevel failed 0x%x\n", static_cast<uint32_t>(result));
    return 0;
  }

  DSBUFFERDESC description;
  // Size and format stay zero, as DirectSound demands for a primary buffer; SetFormat follows
  // instead.
  std::memset(&description, 0, sizeof description);
  description.dwSize = sizeof description;
  description.dwFlags = DSBCAPS_PRIMARYBUFFER;
  if (FAILED(device->CreateSoundBuffer(&description, &primaryBuffer, nullptr))) {
    primaryBuffer = nullptr;
    LogText("[Sound]\tCreate primary sound buffer failed\n");
    return 0;
  }

  const WAVEFORMATEX format = PrimaryFormat();
  if (FAILED(primaryBuffer->SetFormat(&format))) {
    LogText("[Sound]\tSet primary sound buffer format failed\n");
    return 0;
  }
  return 1;
}

void SoundDevice::ReleaseDevice() {
  if (primaryBuffer != nullptr) {
    primaryBuffer->Release();
    primaryBuffer = nullptr;
  }
  if (device != nullptr) {
    device->Release();
    device = nullptr;
  }
}

}  // namespace ksound
