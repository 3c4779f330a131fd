// The text of the music controller's reports (IMusicControl::Dump), read
// from its fixed buffers without going past them.
#pragma once

#include <string>

#include "ksound/music_control.h"

namespace ksound_tools {

// The state report (kind kMusicReportState, data as the callback gets it).
std::string StateReportText(const void* data);
std::string ZoneReportText(const ZoneReport& zone);

}  // namespace ksound_tools
