#include "kelvanor-desk/widgets/scatter_painting.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk/page/paint_helpers.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;

constexpr float root_px = 14.0F;
constexpr double most_grid_lines = 10.0;

ScatterAxisProjection x_projection(const ScatterFrame& frame, kui::Bounds area) {
    return {.min = frame.x_range.first,
            .max = frame.x_range.second,
            .range_start = area.left(),
            .range_end = area.right(),
            .inverted = false,
            .logarithmic = false};
}

// Screen y grows downwards: the low end of the range sits at the bottom.
ScatterAxisProjection y_projection(const ScatterFrame& frame, kui::Bounds area) {
    return {.min = frame.y_range.first,
            .max = frame.y_range.second,
            .range_start = area.bottom(),
            .range_end = area.top(),
            .inverted = false,
            .logarithmic = false};
}

float place(double value, const ScatterAxisProjection& axis) {
    const double t = (value - axis.min) / (axis.max - axis.min);
    return axis.range_start + static_cast<float>(t) * (axis.range_end - axis.range_start);
}

void line(kui::Window& window, kui::Point from, kui::Point to, kui::Hsla colour) {
    kui::Path path;
    path.move_to(from).line_to(to);
    window.paint_stroke(std::move(path), colour, kui::StrokeStyle{});
}

// Grid lines at every step, the zero lines brighter.
void paint_grid(kui::Window& window, const ScatterFrame& frame, kui::Bounds area) {
    const auto x = x_projection(frame, area);
    const auto y = y_projection(frame, area);
    const kui::Hsla grid = design::design_color("border").opacity(0.6F);
    const kui::Hsla zero = design::design_color("muted");
    const auto each_line = [](double low, double high, auto&& draw) {
        const double step = grid_step(high - low);
        for (double v = std::ceil(low / step) * step; v <= high + step * 1e-9; v += step)
            draw(std::abs(v) < step * 1e-9 ? 0.0 : v);
    };
    each_line(x.min, x.max, [&](double v) {
        const float px = std::round(place(v, x)) + 0.5F;
        line(window, {px, area.top()}, {px, area.bottom()}, v == 0.0 ? zero : grid);
    });
    each_line(y.min, y.max, [&](double v) {
        const float py = std::round(place(v, y)) + 0.5F;
        line(window, {area.left(), py}, {area.right(), py}, v == 0.0 ? zero : grid);
    });
}

void paint_points(kui::Window& window, const ScatterLap& lap, kui::Bounds area,
                  const ScatterFrame& frame, const ScatterPaintStyle& style) {
    LastPixel last;
    const auto points =
        project_scatter_points(lap.samples, x_projection(frame, area), y_projection(frame, area),
                               window.scale_factor(), last);
    const float r = style.point_radius_px;
    const kui::Hsla colour = lap.colour.opacity(style.point_opacity);
    for (const ScatterPoint& p : points)
        window.fill({{p.x - r, p.y - r}, {2 * r, 2 * r}}, colour);
}

void paint_current(kui::Window& window, const ScatterLap& lap, kui::Bounds area,
                   const ScatterFrame& frame, const ScatterPaintStyle& style) {
    if (!lap.current)
        return;
    const kui::Point centre{place(lap.current->x, x_projection(frame, area)),
                            place(lap.current->y, y_projection(frame, area))};
    if (!area.contains(centre))
        return;
    const float r = style.current_radius_px;
    window.paint_quad(kui::QuadPrimitive{.bounds = {{centre.x - r, centre.y - r}, {2 * r, 2 * r}},
                                         .radii = kui::Corners<kui::Pixels>::all(r),
                                         .background = lap.colour,
                                         .border_color = design::design_color("foreground"),
                                         .border_widths = kui::Edges<kui::Pixels>::all(1.0F)});
}

}  // namespace

ScatterPaintStyle scatter_paint_style(const SavedScatterWidget& saved, float rem) {
    const float unit = rem / root_px;
    ScatterPaintStyle style;
    style.aspect = saved.aspect_ratio;
    style.grid = saved.show_grid.has_value();
    const auto finite_or = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    style.point_radius_px = std::clamp(finite_or(saved.point_radius, 1.5F), 0.5F, 8.0F) * unit;
    style.point_opacity = std::clamp(finite_or(saved.point_opacity, 1.0F), 0.0F, 1.0F);
    style.current_radius_px = std::clamp(finite_or(saved.current_radius, 3.0F), 1.0F, 16.0F) * unit;
    return style;
}

double grid_step(double span) {
    if (!(span > 0.0) || !std::isfinite(span))
        return 1.0;
    const double raw = span / most_grid_lines;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * magnitude >= raw)
            return factor * magnitude;
    return 10.0 * magnitude;
}

kui::Canvas scatter_canvas(std::shared_ptr<const ScatterFrame> frame, ScatterPaintStyle style) {
    return kui::canvas(
        [frame = std::move(frame), style](kui::Bounds bounds, kui::Window& window, kui::App&) {
            const kui::Bounds area = fit_scatter_area(bounds, style.aspect);
            window.push_content_mask(area);
            if (style.grid)
                paint_grid(window, *frame, area);
            for (const ScatterLap& lap : frame->laps)
                paint_points(window, lap, area, *frame, style);
            for (const ScatterLap& lap : frame->laps)
                paint_current(window, lap, area, *frame, style);
            window.pop_content_mask();
        });
}

}  // namespace kelvanor::desk::widgets
