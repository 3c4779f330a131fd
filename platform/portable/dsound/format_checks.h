// The checks DirectSound makes of buffer descriptions and wave formats.
#pragma once

#include "platform/portable/dsound.h"

namespace ksound_portable {

// PCM, 8 or 16 bits, 1 or 2 channels, a rate DirectSound accepts and a
// consistent block alignment.
bool IsPlayablePcmFormat(const WAVEFORMATEX& format);

// DS_OK or DSERR_INVALIDPARAM for a secondary buffer description.
HRESULT CheckSecondaryDescription(const DSBUFFERDESC& description);
// DS_OK or DSERR_INVALIDPARAM for a primary buffer description.
HRESULT CheckPrimaryDescription(const DSBUFFERDESC& description);

// The record size of DSBUFFERDESC here and in the 32-bit Windows layout.
bool IsKnownDescriptionSize(DWORD size);

}  // namespace ksound_portable
