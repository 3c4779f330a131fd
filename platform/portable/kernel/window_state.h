#pragma once

namespace ksound_portable {

// Every window back to "not minimised".
void ForgetMinimisedWindows();

}  // namespace ksound_portable
