// The picture of a run: the map of each area with its zones and the
// listener's walk, the timeline of the controller's state, track, volumes,
// effects and window, and the level that was heard, on one time axis.
#pragma once

#include <string>

#include "plot_levels.h"
#include "plot_record.h"

namespace ksound_play {

// The SVG document.
std::string DrawPlot(const PlotRecord& record, const HeardLevels& heard);

}  // namespace ksound_play
