#pragma once
// The offset to the reference lap on a map in lap colours: a thin line from the reference lap's
// car to each other lap's car at the cursor, in that lap's colour, and a tag on its middle with
// how far apart the two run across the track (the lateral offset channel at the cursor). Drawn
// every frame above the cached paths, the lines under the cars and the tags over them.

#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk::widgets {

void paint_offset_lines(const TrackMapFrame& frame, std::optional<std::size_t> only,
                        const MapTransform& transform, kui::Bounds bounds, kui::Window& window);
void paint_offset_tags(const TrackMapFrame& frame, std::optional<std::size_t> only,
                       const MapTransform& transform, kui::Bounds bounds, kui::Window& window,
                       kui::App& app);

// The tag's text: the offset's size with two decimals, and its unit's symbol when it has one.
std::string offset_tag_text(double offset, const std::string& unit);

}  // namespace kelvanor::desk::widgets
