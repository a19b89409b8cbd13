/*
 * Paints a plot's hover line and cursor line as vertical strokes from the top to the bottom of the
 * given bounds. The two public functions take width, colour and dashes from the design tokens and
 * leave the placing to one shared helper.
 */
#include "kelvanor-desk/plot/plot_marker_lines.hpp"

#include "kelvanor-desk/plot/plot_pointer.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"

#include "ui-framework/path.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace design = orsolt::ui::design;

void paint_marker(const axis::AxisScale& x_scale, double value, const kui::Bounds& bounds,
                  kui::Hsla color, kui::StrokeStyle stroke, kui::Window& window) {
    // A value whose position lies outside the bounds, or is NaN, gives no line; one exactly on the
    // left or right edge is still drawn.
    const std::optional<float> x = marker_line_x(x_scale, value, bounds.left(), bounds.size.width);
    if (!x)
        return;
    kui::Path path;
    path.move_to({*x, bounds.top()}).line_to({*x, bounds.bottom()});
    window.paint_stroke(std::move(path), color, std::move(stroke));
}

}  // namespace

void paint_hover_marker(const axis::AxisScale& x_scale, double value, const kui::Bounds& bounds,
                        kui::Window& window) {
    kui::StrokeStyle stroke;
    stroke.width = design::visualization_tokens().hover_width * window.rem_size();
    paint_marker(x_scale, value, bounds, design::design_color("support"), stroke, window);
}

void paint_cursor_marker(const axis::AxisScale& x_scale, double value, const kui::Bounds& bounds,
                         kui::Window& window) {
    const design::ResolvedVisualization& tokens = design::visualization_tokens();
    const float rem = window.rem_size();
    kui::StrokeStyle stroke;
    stroke.width = tokens.cursor_width * rem;
    // Dashes scale with the same rem as the width, so the pattern keeps its proportions when the
    // root size changes.
    stroke.dashes = {tokens.cursor_dash[0] * rem, tokens.cursor_dash[1] * rem};
    paint_marker(x_scale, value, bounds, design::design_color("primary"), stroke, window);
}

}  // namespace kelvanor::desk
