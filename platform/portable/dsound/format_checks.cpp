#include "platform/portable/dsound/format_checks.h"

namespace ksound_portable {

bool IsPlayablePcmFormat(const WAVEFORMATEX& format) {
  if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
  if (format.nChannels != 1 && format.nChannels != 2) return false;
  if (format.nSamplesPerSec < DSBFREQUENCY_MIN || format.nSamplesPerSec > DSBFREQUENCY_MAX)
    return false;
  return format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

bool IsKnownDescriptionSize(DWORD size) {
  // 36 is the record with its 32-bit format pointer, as a Windows program fills it.
  return size == sizeof(DSBUFFERDESC) || size == 36;
}

HRESULT CheckSecondaryDescription(const DSBUFFERDESC& description) {
  if (!IsKnownDescriptionSize(description.dwSize)) return DSERR_INVALIDPARAM;
  const DWORD flags = description.dwFlags;
  if ((flags & DSBCAPS_LOCHARDWARE) && (flags & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
  if (description.lpwfxFormat == nullptr || !IsPlayablePcmFormat(*description.lpwfxFormat))
    return DSERR_INVALIDPARAM;
  // 3D voices are mono in DirectSound.
  if ((flags & DSBCAPS_CTRL3D) && description.lpwfxFormat->nChannels != 1) return DSERR_INVALIDPARAM;
  if (description.dwBufferBytes < DSBSIZE_MIN || description.dwBufferBytes > DSBSIZE_MAX)
    return DSERR_INVALIDPARAM;
  if (description.dwBufferBytes < description.lpwfxFormat->nBlockAlign) return DSERR_INVALIDPARAM;
  return DS_OK;
}

HRESULT CheckPrimaryDescription(const DSBUFFERDESC& description) {
  if (!IsKnownDescriptionSize(description.dwSize)) return DSERR_INVALIDPARAM;
  if (description.dwBufferBytes != 0 || description.lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
  const DWORD refused = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX |
                        DSBCAPS_STATIC | DSBCAPS_LOCDEFER;
  if (description.dwFlags & refused) return DSERR_INVALIDPARAM;
  return DS_OK;
}

}  // namespace ksound_portable
