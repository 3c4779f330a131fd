// IDirectSoundNotify of a secondary buffer; it keeps its buffer alive.
#pragma once

#include "platform/portable/dsound.h"
#include "platform/portable/dsound/ref_count.h"

namespace ksound_portable {

class SecondaryBuffer;

// Null when memory runs out.
IDirectSoundNotify* CreatePositionNotify(SecondaryBuffer* buffer);

}  // namespace ksound_portable
