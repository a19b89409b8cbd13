#pragma once
// One sector as a range of the cursor's axis, which the sector bar zooms to when a sector is
// clicked and highlights while one is hovered. On track distance a sector runs between two of
// the track's boundaries; on time or distance it is the sector of the reference lap (or of the
// followed live lap) in that lap's own units. UI thread only.

#include <cstddef>
#include <optional>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// None without a track (on track distance), without a reference lap (on time or distance), or
// when the sector does not exist or cannot be placed.
std::optional<AxisRange> sector_range(const kui::App& app, std::size_t sector);

}  // namespace kelvanor::desk
