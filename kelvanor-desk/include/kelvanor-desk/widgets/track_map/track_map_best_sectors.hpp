#pragma once
// What the track map's best-sectors colouring reads from the program: the selected laps and the
// complete laps of every loaded outing, a disabled one too, with their sector times, the current
// track's sectors, and each sector's piece of the track on the map plane. A sector click applies
// the edits that swap in the laps that set its two best times; the cursor stays where it is.

#include <optional>
#include <vector>

#include "kelvanor-desk/widgets/track_map/best_sector_comparison.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_geometry.hpp"
#include "telemetry-lib/laps/geo_math.hpp"
#include "telemetry-lib/laps/projection.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::widgets {

BestSectorInputs best_sector_inputs(const kui::App& app);

// The design colours the comparison is drawn in.
SectorColours sector_design_colours();

// One piece of the track per sector, in map-plane coordinates; empty without sector distances.
std::vector<std::vector<Vec2>> track_sector_pieces(const telemetry::Track& track,
                                                   const telemetry::LocalFrame& plane);

// Applies the swap of `sector`'s two best laps to the selection in one update; false (and nothing
// changes) when the sector has no lap on either side.
bool swap_in_sector(const BestSectorComparison& comparison, std::size_t sector, kui::App& app);

}  // namespace kelvanor::desk::widgets
