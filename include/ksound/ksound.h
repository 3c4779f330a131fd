// Everything a game includes to use the sound library: CreateSound and
// ISound (sound.h), IMusicControl and its report callback (music_control.h),
// the library's lines in the game's log (diagnostics.h), the file system the
// game supplies (host_file.h), the calling-convention macros and the path
// type (com.h), and the portable build's hooks (portable.h). Link ksound::ksound (CMake) or ksound
// (pkg-config); the portable build's ordinary-file HostFileSystem is <ksound/os_file_system.h> in
// ksound::host (ksound-host).
#pragma once

#include "ksound/com.h"
#include "ksound/diagnostics.h"
#include "ksound/host_file.h"
#include "ksound/music_control.h"
#include "ksound/portable.h"
#include "ksound/sound.h"
