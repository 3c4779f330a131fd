// The checks DirectSound makes of buffer descriptions and wave formats.
#pragma once

#include "platform/portable/dsound.h"

namespace ksound_portable {

// DS_OK for PCM, 8 or 16 bits, 1 or 2 channels, a rate DirectSound accepts
// and a consistent block alignment; DSERR_BADFORMAT for a well-formed format
// of another kind, DSERR_INVALIDPARAM for a record that makes no sense.
HRESULT CheckWaveFormat(const WAVEFORMATEX& format);

// DS_OK, DSERR_INVALIDPARAM or DSERR_BADFORMAT for a secondary buffer description.
HRESULT CheckSecondaryDescription(const DSBUFFERDESC& description);
// DS_OK or DSERR_INVALIDPARAM for a primary buffer description.
HRESULT CheckPrimaryDescription(const DSBUFFERDESC& description);

// The record size of DSBUFFERDESC here and in the 32-bit Windows layout.
bool IsKnownDescriptionSize(DWORD size);

}  // namespace ksound_portable
