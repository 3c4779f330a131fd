#include "platform/portable/dsound/format_checks.h"

#include "platform/wave_format_rules.h"

namespace ksound_portable {

HRESULT CheckWaveFormat(const WAVEFORMATEX& format) {
  // A record that cannot describe any sound is a bad argument; a sound this
  // mixer does not play (compressed, 24-bit, surround) is a bad format.
  switch (ksound::FindWaveFormatFault(format)) {
    case ksound::WaveFormatFault::kNone:
      return DS_OK;
    case ksound::WaveFormatFault::kDescribesNoSound:
    case ksound::WaveFormatFault::kRate:
    case ksound::WaveFormatFault::kBlockAlign:
      return DSERR_INVALIDPARAM;
    case ksound::WaveFormatFault::kNotPcm:
    case ksound::WaveFormatFault::kSampleWidth:
    case ksound::WaveFormatFault::kChannelCount:
      return DSERR_BADFORMAT;
  }
  return DSERR_INVALIDPARAM;
}

bool IsKnownDescriptionSize(DWORD size) {
  // 36 is the record with its 32-bit format pointer, as a Windows program fills it.
  return size == sizeof(DSBUFFERDESC) || size == 36;
}

HRESULT CheckSecondaryDescription(const DSBUFFERDESC& description) {
  if (!IsKnownDescriptionSize(description.dwSize)) return DSERR_INVALIDPARAM;
  const DWORD flags = description.dwFlags;
  if ((flags & DSBCAPS_LOCHARDWARE) && (flags & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
  if (description.lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
  const HRESULT format = CheckWaveFormat(*description.lpwfxFormat);
  if (format != DS_OK) return format;
  // 3D voices are mono in DirectSound.
  if ((flags & DSBCAPS_CTRL3D) && description.lpwfxFormat->nChannels != 1)
    return DSERR_INVALIDPARAM;
  if (ksound::FindBufferBytesFault(description.dwBufferBytes, *description.lpwfxFormat) !=
      ksound::BufferBytesFault::kNone)
    return DSERR_INVALIDPARAM;
  return DS_OK;
}

HRESULT CheckPrimaryDescription(const DSBUFFERDESC& description) {
  if (!IsKnownDescriptionSize(description.dwSize)) return DSERR_INVALIDPARAM;
  if (description.dwBufferBytes != 0 || description.lpwfxFormat != nullptr)
    return DSERR_INVALIDPARAM;
  const DWORD refused = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX |
                        DSBCAPS_STATIC | DSBCAPS_LOCDEFER;
  if (description.dwFlags & refused) return DSERR_INVALIDPARAM;
  return DS_OK;
}

}  // namespace ksound_portable
