#pragma once
// A line on screen cut to the area it is drawn in: only segments with an end inside the area are
// kept, so a long trace zoomed in strokes what shows and not the rest.

#include <optional>
#include <vector>

#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

// Runs of points separated by none, as the stroking takes them. A segment is kept when either of
// its ends lies inside `clip` (left and top edges inside, right and bottom outside); a run that
// leaves the area and comes back becomes two runs, each with its crossing segment. Runs of fewer
// than two points are dropped.
std::vector<std::optional<kui::Point>> clip_runs(const std::vector<std::optional<kui::Point>>& runs,
                                                 kui::Bounds clip);

}  // namespace kelvanor::desk
