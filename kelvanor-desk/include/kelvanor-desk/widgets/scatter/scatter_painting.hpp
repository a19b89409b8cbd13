#pragma once
// Painting a scatter widget's frame: the plot area (square, 4:3, 16:9 or filling the widget),
// its grid and zero lines, every lap's points as markers of their axis's shape, the markers at
// the cursor and the ring around the hovered point.

#include <memory>
#include <optional>

#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "ui-framework/canvas.hpp"

namespace kelvanor::desk::widgets {

struct ScatterPaintStyle {
    application::records::widgets::ScatterAspectRatio aspect =
        application::records::widgets::ScatterAspectRatio::square;
    float rem = 14.0F;
    float point_radius = 1.5F;  // design pixels (pixels at the 14 px root size)
    float point_opacity = 1.0F;
    float current_radius = 3.0F;  // design pixels
    // Names the widget's cached image of points (its entity id).
    std::uint64_t layer_slot = 0;
};

// The saved styling, held in its ranges (with_point_styling_in_range).
ScatterPaintStyle scatter_paint_style(const SavedScatterWidget& saved, float rem);

// The cursor marker of radius `outer` (pixels) is a foreground ring of at most 1.5 design pixels
// around a marker in the lap's colour: this is that inner radius.
float current_marker_inner_radius(float outer, float rem);

// Paints the frame; records in `snapshot` the plot area it drew and the frame.
kui::Canvas scatter_canvas(std::shared_ptr<const ScatterFrame> frame,
                           std::optional<ScatterHover> hover,
                           std::shared_ptr<ScatterPaintSnapshot> snapshot, ScatterPaintStyle style);

}  // namespace kelvanor::desk::widgets
