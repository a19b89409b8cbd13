/*
 * Gives axes their marker shapes in turn, index 4 repeating index 0's.
 */
#include "kelvanor-desk/widgets/scatter/scatter_axis_steps.hpp"

namespace kelvanor::desk {

ScatterMarkerShape scatter_marker_shape(std::size_t axis_index) {
    return static_cast<ScatterMarkerShape>(axis_index % 4);
}

}  // namespace kelvanor::desk
