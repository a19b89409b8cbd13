#pragma once
// The track map's stroked lap traces, each through its points. A path is painted only when it has
// two points or more and reaches the visible bounds; the results say which were painted, in
// input order.

#include <optional>
#include <span>
#include <vector>

#include "ui-framework/color.hpp"
#include "ui-framework/geometry.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

using MapPolyline = std::vector<kui::Point>;

// Per trace: painted in `colour` with the line width, nothing at all without a line setting.
std::vector<bool> stroke_lap_traces(std::span<const MapPolyline> traces,
                                    std::optional<float> line_width, kui::Bounds visible,
                                    kui::Hsla colour, kui::Window& window);

}  // namespace kelvanor::desk
