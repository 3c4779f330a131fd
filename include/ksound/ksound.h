// Everything a game includes to use the sound library.
#pragma once

#include "ksound/com.h"
#include "ksound/host_file.h"
#include "ksound/music_control.h"
#include "ksound/portable.h"
#include "ksound/sound.h"
