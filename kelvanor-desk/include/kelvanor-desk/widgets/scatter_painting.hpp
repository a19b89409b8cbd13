#pragma once
// Painting a scatter widget's frame: the plot area (square, 4:3, 16:9 or filling the widget),
// its grid and zero lines, every lap's points and the points at the cursor.

#include <memory>

#include "kelvanor-desk/widgets/scatter_view.hpp"
#include "ui-framework/canvas.hpp"

namespace kelvanor::desk::widgets {

struct ScatterPaintStyle {
    application::records::widgets::ScatterAspectRatio aspect =
        application::records::widgets::ScatterAspectRatio::square;
    bool grid = true;
    float point_radius_px = 1.0F;
    float point_opacity = 1.0F;
    float current_radius_px = 5.0F;
};

ScatterPaintStyle scatter_paint_style(const SavedScatterWidget& saved, float rem);

// A grid step of 1, 2 or 5 times a power of ten giving about four to ten lines over the span.
double grid_step(double span);

kui::Canvas scatter_canvas(std::shared_ptr<const ScatterFrame> frame, ScatterPaintStyle style);

}  // namespace kelvanor::desk::widgets
