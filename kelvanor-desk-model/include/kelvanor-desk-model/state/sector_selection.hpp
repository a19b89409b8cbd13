#pragma once
// One sector as a range of the cursor's axis, and choosing it as the cursor's comparison range:
// what the sector strip and the sector bar do when a sector is clicked. On track distance a
// sector runs between two of the track's boundaries; on time or distance it is the sector of
// the reference lap (or of the followed live lap) in that lap's own units. UI thread only.

#include <cstddef>
#include <optional>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// None without a track (on track distance), without a reference lap (on time or distance), or
// when the sector does not exist or cannot be placed.
std::optional<AxisRange> sector_range(const kui::App& app, std::size_t sector);

// Makes the sector's range the cursor's comparison range, fitted into the extent; nothing when
// the sector has no range.
void select_sector_range(std::size_t sector, kui::App& app);

// A sector cell toggled on sets its range (clamped into the extent, or no range while the extent
// is unknown); toggled off it clears the range, but only while the range is still exactly its.
void toggle_sector_range(const AxisRange& range, bool selected, kui::App& app);

}  // namespace kelvanor::desk
