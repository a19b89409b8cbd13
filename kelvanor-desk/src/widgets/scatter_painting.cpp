/*
 * Paints a scatter plot in layers: grid, points, cursor markers, then the hover ring on top.
 * scatter_paint_style first turns the saved settings into bounded radii and opacity; the painters
 * scale the radii by rem / root_px, so markers grow with the root font size. The points go through
 * a layer keyed by points_key, while the canvas callback issues the rest directly each time it
 * runs. That callback also leaves the painted area and frame in the shared snapshot.
 */
#include "kelvanor-desk/widgets/scatter_painting.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kelvanor-desk/page/paint_helpers.hpp"
#include "kelvanor-desk/widgets/scatter_markers.hpp"
#include "kelvanor-desk/widgets/scatter_point_image.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;

constexpr float root_px = 14.0F;
// Counts steps across the span rather than lines: a range of 0 to 10 gets step 1 and shows 11
// lines.
constexpr double most_grid_lines = 10.0;
constexpr float background_share = 0.5F;   // of the radius and the opacity
constexpr float hover_ring_radius = 5.0F;  // design pixels
constexpr float widest_cursor_ring = 1.5F;
constexpr float smallest_cursor_inner = 0.5F;

ScatterAxisProjection x_projection(const ScatterFrame& frame, kui::Bounds area) {
    return {.min = frame.x_range.first,
            .max = frame.x_range.second,
            .range_start = area.left(),
            .range_end = area.right()};
}

// Screen y grows downwards: the low end of the range sits at the bottom.
ScatterAxisProjection y_projection(const ScatterAxisFrame& axis, kui::Bounds area) {
    return {.min = axis.range.first,
            .max = axis.range.second,
            .range_start = area.top(),
            .range_end = area.bottom(),
            .inverted = true,
            .logarithmic = axis.logarithmic};
}

void line(kui::Window& window, kui::Point from, kui::Point to, kui::Hsla colour) {
    kui::Path path;
    path.move_to(from).line_to(to);
    window.paint_stroke(std::move(path), colour, kui::StrokeStyle{});
}

// Grid lines at every step of the X axis and the first Y axis, the zero lines brighter.
void paint_grid(kui::Window& window, const ScatterFrame& frame, kui::Bounds area) {
    const kui::Hsla grid = design::design_color("border").opacity(0.6F);
    const kui::Hsla zero = design::design_color("muted");
    // Repeated addition can miss zero by a rounding error, so values that close are snapped to
    // exactly 0.0, which the callers compare against to pick the brighter colour.
    const auto each_line = [](double low, double high, auto&& draw) {
        const double step = grid_step(high - low);
        // Starts at the first multiple of the step not below low: for 3 to 47 the step is 5 and
        // lines run from 5 to 45. The small tolerance keeps a last line that rounding has pushed
        // just past high.
        for (double v = std::ceil(low / step) * step; v <= high + step * 1e-9; v += step)
            draw(std::abs(v) < step * 1e-9 ? 0.0 : v);
    };
    each_line(frame.x_range.first, frame.x_range.second, [&](double v) {
        // Only the x of the result is used; the low end of the first Y range merely completes the
        // point.
        if (const auto at = scatter_pixel(
                frame, 0, area, v, frame.y_axes.empty() ? 0.0 : frame.y_axes[0].range.first)) {
            // A one-pixel stroke centred on a whole coordinate would straddle two pixels; the
            // half-pixel shift keeps it on one.
            const float px = std::round(at->x) + 0.5F;
            line(window, {px, area.top()}, {px, area.bottom()}, v == 0.0 ? zero : grid);
        }
    });
    // A logarithmic first Y axis gets no horizontal lines, as grid_step yields evenly spaced
    // values. The vertical lines are already drawn by now.
    if (frame.y_axes.empty() || frame.y_axes[0].logarithmic)
        return;
    each_line(frame.y_axes[0].range.first, frame.y_axes[0].range.second, [&](double v) {
        if (const auto at = scatter_pixel(frame, 0, area, frame.x_range.first, v)) {
            const float py = std::round(at->y) + 0.5F;
            line(window, {area.left(), py}, {area.right(), py}, v == 0.0 ? zero : grid);
        }
    });
}

// The image of points changes with what is drawn where, never with the pointer or the cursor.
std::uint64_t points_key(const ScatterFrame& frame, kui::Bounds area, float scale,
                         const ScatterPaintStyle& style) {
    std::uint64_t key = 1469598103934665603ULL;
    const auto mix = [&key](std::uint64_t v) { key = (key ^ v) * 1099511628211ULL; };
    // Floating-point values are mixed by bit pattern, so even the smallest change reaches the key
    // without being rounded away.
    const auto mix_f = [&mix](float v) { mix(std::bit_cast<std::uint32_t>(v)); };
    const auto mix_d = [&mix](double v) { mix(std::bit_cast<std::uint64_t>(v)); };
    for (float v : {area.left(), area.top(), area.size.width, area.size.height, scale, style.rem,
                    style.point_radius, style.point_opacity})
        mix_f(v);
    mix_d(frame.x_range.first);
    mix_d(frame.x_range.second);
    for (const ScatterAxisFrame& axis : frame.y_axes) {
        mix_d(axis.range.first);
        mix_d(axis.range.second);
        mix(axis.logarithmic ? 1 : 0);
    }
    for (const ScatterLap& lap : frame.laps) {
        mix(lap.lap);
        mix(lap.axis);
        // The samples are not hashed; their versions stand in for them, so samples must not change
        // without a new version.
        mix(lap.versions.x_version);
        mix(lap.versions.y_version);
        mix(lap.background ? 1 : 0);
        for (float v : {lap.colour.h, lap.colour.s, lap.colour.l, lap.colour.a})
            mix_f(v);
    }
    return key;
}

// Every lap's points, in paint order, stamped into one image of the plot area's device pixels.
void paint_points(kui::Window& window, const ScatterFrame& frame, kui::Bounds area,
                  const ScatterPaintStyle& style) {
    const float unit = style.rem / root_px;
    const float scale = window.scale_factor();
    // Rounded up so that a fractional last pixel still has room: 100.3 wide at scale 1.5 gives 151
    // columns.
    ScatterPointImage image(static_cast<int>(std::ceil(area.size.width * scale)),
                            static_cast<int>(std::ceil(area.size.height * scale)));
    std::vector<ScatterPoint> device;
    for (const ScatterLap& lap : frame.laps) {
        // Keeps the index below in bounds; a lap whose axis is not in the frame draws no points.
        if (lap.axis >= frame.y_axes.size())
            continue;
        const ScatterAxisFrame& axis = frame.y_axes[lap.axis];
        LastPixel last;
        const auto positions = project_scatter_points(*lap.samples, x_projection(frame, area),
                                                      y_projection(axis, area), scale, last);
        // The buffer is reused between laps. Positions become relative to the image's corner and
        // are then scaled: a point 10 right of area.left() lands at column 20 when the scale is 2.
        device.clear();
        for (const ScatterPoint& p : positions)
            device.push_back({(p.x - area.left()) * scale, (p.y - area.top()) * scale});
        const float share = lap.background ? background_share : 1.0F;
        kui::Rgba colour = kui::to_rgba(lap.colour);
        // Replaces the alpha of the lap's colour instead of multiplying it. At opacity 1 a
        // background lap is stamped with alpha 0.5.
        colour.a = std::clamp(style.point_opacity * share, 0.0F, 1.0F);
        // From design pixels to device pixels: radius 1.5 on a background lap with rem 14 and
        // scale 2 gives 1.5 * 0.5 * 1 * 2 = 1.5.
        image.stamp(axis.shape, style.point_radius * share * unit * scale, device, colour);
    }
    window.paint_image(image.take(), area);
}

// Marks the current point of each foreground lap that has one. The full shape is filled with the
// ring colour first and the smaller one in the lap's colour over it, so the order of the two calls
// is what leaves a ring visible.
void paint_current(kui::Window& window, const ScatterFrame& frame, kui::Bounds area,
                   const ScatterPaintStyle& style) {
    const float unit = style.rem / root_px;
    const float outer = style.current_radius * unit;
    const float inner = current_marker_inner_radius(outer, style.rem);
    const kui::Hsla ring = design::design_color("foreground");
    for (const ScatterLap& lap : frame.laps) {
        if (lap.background || !lap.current)
            continue;
        const auto at = scatter_pixel(frame, lap.axis, area, lap.current->x, lap.current->y);
        if (!at)
            continue;
        const ScatterMarkerShape shape = frame.y_axes[lap.axis].shape;
        window.paint_path(marker_path(shape, *at, outer), ring);
        window.paint_path(marker_path(shape, *at, inner), lap.colour);
    }
}

void paint_hover_ring(kui::Window& window, const ScatterFrame& frame, kui::Bounds area,
                      const ScatterHover& hover, float rem) {
    const auto at = scatter_pixel(frame, hover.axis, area, hover.x, hover.y);
    if (!at)
        return;
    const float unit = rem / root_px;
    const float r = hover_ring_radius * unit;
    // Corner radii of half the side turn the square into a circle; with a transparent fill only
    // the border, one design pixel wide, shows.
    window.paint_quad(kui::QuadPrimitive{.bounds = {{at->x - r, at->y - r}, {2 * r, 2 * r}},
                                         .radii = kui::Corners<kui::Pixels>::all(r),
                                         .background = kui::Hsla{0, 0, 0, 0},
                                         .border_color = hover.colour,
                                         .border_widths = kui::Edges<kui::Pixels>::all(unit)});
}

}  // namespace

ScatterPaintStyle scatter_paint_style(const SavedScatterWidget& saved, float rem) {
    ScatterPaintStyle style;
    style.aspect = saved.aspect_ratio;
    // The presence of a show_grid value decides, in the saved widget or in its upgraded X axis;
    // which value it is does not matter here.
    style.grid =
        saved.show_grid.has_value() ||
        application::records::widgets::upgrade_saved_scatter(saved).x_axis.show_grid.has_value();
    style.rem = rem;
    // std::clamp lets NaN through, so non-finite input is replaced before clamping. An infinite
    // radius therefore becomes the fallback 1.5, not the upper limit 3.25.
    const auto finite_or = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    style.point_radius = std::clamp(finite_or(saved.point_radius, 1.5F), 0.5F, 3.25F);
    style.point_opacity = std::clamp(finite_or(saved.point_opacity, 1.0F), 0.02F, 1.0F);
    style.current_radius = std::clamp(finite_or(saved.current_radius, 3.0F), 1.5F, 6.5F);
    return style;
}

// Rounds a tenth of the span up to 1, 2, 5 or 10 times a power of ten. A span of 44 gives raw 4.4,
// magnitude 1 and step 5; a span of 0.7 gives raw 0.07, passes 0.05 and ends at 0.1.
double grid_step(double span) {
    // Written as a negation so that NaN is caught along with zero and negative spans.
    if (!(span > 0.0) || !std::isfinite(span))
        return 1.0;
    const double raw = span / most_grid_lines;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * magnitude >= raw)
            return factor * magnitude;
    return 10.0 * magnitude;
}

// The ring is 1.5 design pixels wide but thins on small markers so that the centre keeps a radius
// of 0.5. With rem 14, outer 3 gives inner 1.5, and outer 1.5 gives 0.5. scatter_paint_style keeps
// the outer radius at 1.5 or more, so the subtraction stays positive.
float current_marker_inner_radius(float outer, float rem) {
    const float unit = rem / root_px;
    return outer - std::min(outer - smallest_cursor_inner * unit, widest_cursor_ring * unit);
}

kui::Canvas scatter_canvas(std::shared_ptr<const ScatterFrame> frame,
                           std::optional<ScatterHover> hover,
                           std::shared_ptr<ScatterPaintSnapshot> snapshot,
                           ScatterPaintStyle style) {
    // The callback owns shares of the frame and the snapshot, so both outlive this call; neither
    // pointer may be null.
    return kui::canvas([frame = std::move(frame), hover, snapshot = std::move(snapshot), style](
                           kui::Bounds bounds, kui::Window& window, kui::App&) {
        const kui::Bounds area = fit_scatter_area(bounds, style.aspect);
        // The fitted area is stored, not the full bounds, together with the frame it was painted
        // from, so that readers of the snapshot see a matching pair.
        snapshot->area = area;
        snapshot->frame = frame;
        // Clips markers that reach over the edge of the plot; it has to be matched by the pop at
        // the end.
        window.push_content_mask(area);
        if (style.grid)
            paint_grid(window, *frame, area);
        // The image of tens of thousands of points is shown off the UI thread.
        window.paint_layer_async(style.layer_slot,
                                 points_key(*frame, area, window.scale_factor(), style), area,
                                 [&] { paint_points(window, *frame, area, style); });
        // The cursor stays out of the point layer because points_key ignores it: moving it leaves
        // the key, and so the image of points, unchanged.
        paint_current(window, *frame, area, style);
        // The hover is passed separately from the frame and may name an axis this frame does not
        // have; then no ring is drawn.
        if (hover && hover->axis < frame->y_axes.size())
            paint_hover_ring(window, *frame, area, *hover, style.rem);
        window.pop_content_mask();
    });
}

}  // namespace kelvanor::desk::widgets
