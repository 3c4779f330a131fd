// Failures that tests ask for by operation name ("Lock", "CreateEventW", ...).
#pragma once

#include "platform/portable/win32_types.h"

namespace ksound_portable {

// True when a test asked this call of `operation` to fail; `code` then holds
// the result it asked for. Cheap while no fault is set.
bool ShouldFail(const char* operation, HRESULT* code);

void SetFault(const char* operation, int count, HRESULT code);
void ClearAllFaults();

}  // namespace ksound_portable
