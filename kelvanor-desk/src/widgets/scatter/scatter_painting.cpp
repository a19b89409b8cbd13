#include "kelvanor-desk/widgets/scatter/scatter_painting.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_point_styling.hpp"

#include "kelvanor-desk/axis/axis_chart_painting.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kelvanor-desk/page/scatter_area_fit.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_axis_names.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_markers.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_point_image.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_system.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;

constexpr float root_px = 14.0F;
constexpr float background_share = 0.5F;   // of the radius and the opacity
constexpr float hover_ring_radius = 5.0F;  // design pixels
constexpr float widest_cursor_ring = 1.5F;
constexpr float smallest_cursor_inner = 0.5F;
constexpr float legend_marker_share = 0.22F;  // of a name's line height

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

// The axis charts of the frame over the plot area: the X axis's, then each Y axis's.
std::vector<axis::AxisChart> frame_charts(const ScatterFrame& frame, kui::Bounds area) {
    const ScatterChartAxis x{
        .range = frame.x_range, .logarithmic = false, .settings = &frame.x_chart};
    std::vector<ScatterChartAxis> y;
    y.reserve(frame.y_axes.size());
    for (const ScatterAxisFrame& axis : frame.y_axes)
        y.push_back(
            {.range = axis.range, .logarithmic = axis.logarithmic, .settings = &axis.chart});
    return scatter_axis_charts(x, y, area);
}

struct KeyMix {
    std::uint64_t key = 1469598103934665603ULL;
    void mix(std::uint64_t v) { key = (key ^ v) * 1099511628211ULL; }
    void mix_f(float v) { mix(std::bit_cast<std::uint32_t>(v)); }
    void mix_d(double v) { mix(std::bit_cast<std::uint64_t>(v)); }
};

// What every lap's image of points depends on besides the lap: where the plot area lies, the
// ranges and the marker style; never the pointer or the cursor.
KeyMix frame_points_key(const ScatterFrame& frame, kui::Bounds area, float scale,
                        const ScatterPaintStyle& style) {
    KeyMix key;
    for (float v : {area.left(), area.top(), area.size.width, area.size.height, scale, style.rem,
                    style.point_radius, style.point_opacity})
        key.mix_f(v);
    key.mix_d(frame.x_range.first);
    key.mix_d(frame.x_range.second);
    for (const ScatterAxisFrame& axis : frame.y_axes) {
        key.mix_d(axis.range.first);
        key.mix_d(axis.range.second);
        key.mix(axis.logarithmic ? 1 : 0);
        key.mix(static_cast<std::uint64_t>(axis.shape));
        if (const auto& placed = axis.layer_inputs) {
            for (float v : {placed->bounds.left(), placed->bounds.top(), placed->bounds.size.width,
                            placed->bounds.size.height})
                key.mix_f(v);
            for (double v : {placed->x_range.first, placed->x_range.second, placed->y_range.first,
                             placed->y_range.second})
                key.mix_d(v);
        }
    }
    return key;
}

std::uint64_t lap_points_key(KeyMix key, const ScatterLap& lap) {
    key.mix(lap.lap);
    // A layer changes by a new batch or by a new build, which replaces its first batch.
    key.mix(lap.batches.size());
    if (!lap.batches.empty()) {
        key.mix(lap.batches.front()->serial);
        key.mix(lap.batches.back()->serial);
    }
    key.mix(lap.axis);
    key.mix(lap.versions.x_version);
    key.mix(lap.versions.y_version);
    key.mix(lap.background ? 1 : 0);
    for (float v : {lap.colour.h, lap.colour.s, lap.colour.l, lap.colour.a})
        key.mix_f(v);
    return key.key;
}

// Names a lap among the widget's laps.
std::uint64_t lap_identity(const ScatterLap& lap) {
    KeyMix identity;
    identity.mix(lap.lap);
    identity.mix(lap.axis);
    identity.mix(lap.background ? 1 : 0);
    return identity.key;
}

// The image of points changes with what is drawn where, never with the pointer or the cursor.
std::uint64_t points_key(const KeyMix& common, const ScatterFrame& frame) {
    KeyMix key = common;
    for (const ScatterLap& lap : frame.laps)
        key.mix(lap_points_key(common, lap));
    return key.key;
}

// Where a window pixel of a layer placed for one mapping lies under another: the same value's
// pixel, an affine map along each axis (in the logarithm's space on a logarithmic axis).
struct AxisMove {
    float factor = 1.0F;
    float offset = 0.0F;
    float at(float px) const { return factor * px + offset; }
};

std::optional<float> place(const ScatterAxisProjection& axis, double value) {
    LastPixel unused;
    const ScatterSample sample{.carried = 0.0, .x = value, .y = value};
    const auto placed = project_scatter_points(std::span(&sample, 1), axis, axis, 1.0F, unused);
    if (placed.empty())
        return std::nullopt;
    return placed.front().x;
}

std::optional<AxisMove> axis_move(const ScatterAxisProjection& from,
                                  const ScatterAxisProjection& to) {
    const auto from_low = place(from, from.min);
    const auto from_high = place(from, from.max);
    const auto to_low = place(to, from.min);
    const auto to_high = place(to, from.max);
    if (!from_low || !from_high || !to_low || !to_high || *from_high == *from_low)
        return std::nullopt;
    const float factor = (*to_high - *to_low) / (*from_high - *from_low);
    return AxisMove{.factor = factor, .offset = *to_low - factor * *from_low};
}

// One lap's layer stamped into `image`, of the plot area's device pixels, its markers moved from
// the inputs they were placed for to the frame's plot area and ranges.
void stamp_lap_points(ScatterPointImage& image, float scale, const ScatterFrame& frame,
                      const ScatterLap& lap, kui::Bounds area, const ScatterPaintStyle& style) {
    const ScatterAxisFrame& axis = frame.y_axes[lap.axis];
    if (!axis.layer_inputs || lap.batches.empty())
        return;
    const auto x_move = axis_move(axis.layer_inputs->x_mapping(), x_projection(frame, area));
    const auto y_move = axis_move(axis.layer_inputs->y_mapping(), y_projection(axis, area));
    if (!x_move || !y_move)
        return;
    const float share = lap.background ? background_share : 1.0F;
    kui::Rgba colour = kui::to_rgba(lap.colour);
    colour.a = std::clamp(style.point_opacity * share, 0.0F, 1.0F);
    std::vector<ScatterPoint> device;
    for (const auto& batch : lap.batches) {
        device.clear();
        device.reserve(batch->positions.size());
        for (const ScatterPoint& p : batch->positions)
            device.push_back(
                {(x_move->at(p.x) - area.left()) * scale, (y_move->at(p.y) - area.top()) * scale});
        image.stamp(batch->shape, batch->radius_px * scale, device, colour);
    }
}

bool has_axis(const ScatterFrame& frame, const ScatterLap& lap) {
    return lap.axis < frame.y_axes.size();
}

// Every lap's points, in paint order, each lap's image over the ones before. A lap stamped for
// the same inputs before is taken from `kept`, which afterwards holds the laps drawn now. When
// no lap was drawn before with the same inputs (a new widget, new ranges), every lap is stamped
// into one image, as an image for each lap costs more; the laps get images of their own at the
// next change that keeps some of them, and from then on only the laps that change are stamped.
void paint_points(kui::Window& window, const ScatterFrame& frame, kui::Bounds area,
                  const ScatterPaintStyle& style, const KeyMix& common, ScatterLapImages& kept) {
    const float scale = window.scale_factor();
    // One stamp for every lap stamped again: taking an image leaves it clear.
    std::optional<ScatterPointImage> stamp;
    const auto stamp_of = [&]() -> ScatterPointImage& {
        if (!stamp)
            stamp.emplace(static_cast<int>(std::ceil(area.size.width * scale)),
                          static_cast<int>(std::ceil(area.size.height * scale)));
        return *stamp;
    };
    const auto kept_image = [&](const ScatterLap& lap) -> const ScatterLapImage* {
        const auto found = kept.find(lap_identity(lap));
        return found != kept.end() && found->second.key == lap_points_key(common, lap)
                   ? &found->second
                   : nullptr;
    };
    const bool any_kept = std::ranges::any_of(frame.laps, [&](const ScatterLap& lap) {
        return has_axis(frame, lap) && kept_image(lap) != nullptr;
    });
    ScatterLapImages drawn;
    if (!any_kept) {
        // The laps are remembered without images of their own.
        for (const ScatterLap& lap : frame.laps)
            if (has_axis(frame, lap)) {
                stamp_lap_points(stamp_of(), scale, frame, lap, area, style);
                drawn.insert_or_assign(lap_identity(lap),
                                       ScatterLapImage{.key = lap_points_key(common, lap)});
            }
        window.paint_image(stamp_of().take(), area);
        kept = std::move(drawn);
        return;
    }
    for (const ScatterLap& lap : frame.laps) {
        if (!has_axis(frame, lap))
            continue;
        ScatterLapImage image;
        if (const ScatterLapImage* found = kept_image(lap); found && found->image) {
            image = *found;
        } else {
            stamp_lap_points(stamp_of(), scale, frame, lap, area, style);
            image = {.key = lap_points_key(common, lap), .image = stamp_of().take()};
        }
        window.paint_image(image.image, area);
        drawn.insert_or_assign(lap_identity(lap), std::move(image));
    }
    kept = std::move(drawn);
}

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
    window.paint_quad(kui::QuadPrimitive{.bounds = {{at->x - r, at->y - r}, {2 * r, 2 * r}},
                                         .radii = kui::Corners<kui::Pixels>::all(r),
                                         .background = kui::Hsla{0, 0, 0, 0},
                                         .border_color = hover.colour,
                                         .border_widths = kui::Edges<kui::Pixels>::all(unit)});
}

struct ShapedName {
    kui::ShapedLine line;
    float line_height = 0.0F;
};

ShapedName shape_name(const std::string& text, design::TypeRole role, float rem, kui::App& app) {
    const design::TypeSpec& spec = design::design_type_spec(role);
    kui::TextRun run;
    run.len = text.size();
    run.font = {.family = kui::SharedString(spec.font_family),
                .weight = {static_cast<int>(spec.weight)},
                .style = kui::FontStyle::normal};
    run.color = design::design_color("support");
    const float unit = rem / root_px;
    return {app.text_system().shape_line(text, spec.size_px * unit, std::span(&run, 1)),
            spec.line_height_px * unit};
}

// The Y names (a legend with markers once there are two Y axes) and the X name, each only when
// its axis shows its values (with several Y axes the names always show, as a caption when no
// axis shows values).
// Returns the rectangles the names took, the X name's first, which the value labels keep clear of.
std::vector<kui::Bounds> paint_axis_names(kui::Window& window, kui::App& app,
                                          const ScatterFrame& frame, kui::Bounds area, float rem) {
    const std::size_t n = frame.y_axes.size();
    const bool any_values = std::ranges::any_of(frame.y_axes, &ScatterAxisFrame::values_on);
    const bool show_y = n >= 2 || (n == 1 && frame.y_axes[0].values_on);
    const design::TypeRole y_role =
        n >= 2 && !any_values ? design::TypeRole::Caption : design::TypeRole::L2;
    std::vector<ShapedName> y_names;
    std::vector<float> y_widths;
    if (show_y)
        for (const ScatterAxisFrame& axis : frame.y_axes) {
            y_names.push_back(shape_name(axis.name, y_role, rem, app));
            y_widths.push_back(y_names.back().line.width());
        }
    std::optional<ShapedName> x_name;
    if (frame.x_values_on && frame.x_name)
        x_name = shape_name(*frame.x_name, design::TypeRole::L2, rem, app);
    const float y_line = y_names.empty() ? 0.0F : y_names.front().line_height;
    const float slot = n >= 2 ? y_line : 0.0F;
    const ScatterNameBoxes placed = place_scatter_axis_names(
        area, rem, y_line, y_widths, slot,
        x_name ? std::optional(ScatterXName{x_name->line.width(), x_name->line_height})
               : std::nullopt);
    if (x_name && placed.x)
        window.paint_shaped_line(x_name->line, placed.x->origin, x_name->line_height);
    const kui::Hsla support = design::design_color("support");
    for (std::size_t i = 0; i < placed.y.size(); ++i) {
        const kui::Bounds box = placed.y[i];
        if (n >= 2)
            window.paint_path(marker_path(frame.y_axes[i].shape,
                                          {box.left() + y_line / 2, box.top() + y_line / 2},
                                          legend_marker_share * y_line),
                              support);
        window.paint_shaped_line(y_names[i].line, {box.left() + slot, box.top()}, y_line);
    }
    std::vector<kui::Bounds> taken;
    if (placed.x)
        taken.push_back(*placed.x);
    taken.insert(taken.end(), placed.y.begin(), placed.y.end());
    return taken;
}

}  // namespace

ScatterPaintStyle scatter_paint_style(const SavedScatterWidget& saved, float rem) {
    ScatterPaintStyle style;
    style.aspect = saved.aspect_ratio;
    style.rem = rem;
    const SavedScatterWidget in_range = with_point_styling_in_range(saved);
    style.point_radius = in_range.point_radius;
    style.point_opacity = in_range.point_opacity;
    style.current_radius = in_range.current_radius;
    return style;
}

float current_marker_inner_radius(float outer, float rem) {
    const float unit = rem / root_px;
    return outer - std::min(outer - smallest_cursor_inner * unit, widest_cursor_ring * unit);
}

kui::Canvas scatter_canvas(std::shared_ptr<const ScatterFrame> frame,
                           std::optional<ScatterHover> hover,
                           std::shared_ptr<ScatterPaintSnapshot> snapshot,
                           ScatterPaintStyle style) {
    return kui::canvas([frame = std::move(frame), hover, snapshot = std::move(snapshot), style](
                           kui::Bounds bounds, kui::Window& window, kui::App& app) {
        const kui::Bounds area = fit_scatter_area(bounds, style.aspect);
        // The point layers are placed for the plot area of the last paint: a new one is taken
        // up by the next frame, which this one asks for.
        if (snapshot->area != area)
            window.refresh();
        snapshot->area = area;
        snapshot->frame = frame;
        window.push_content_mask(area);
        const std::vector<axis::AxisChart> charts = frame_charts(*frame, area);
        for (const axis::AxisChart& chart : charts)
            axis::paint_axis_grid(chart, area, window);
        // The image of tens of thousands of points is shown off the UI thread. While the plot is
        // resized the points are painted in place, moved to the new area at their own radius:
        // the last image stretched over it would stretch the markers with it.
        const KeyMix common = frame_points_key(*frame, area, window.scale_factor(), style);
        window.paint_layer_async(
            style.layer_slot, points_key(common, *frame), area,
            [&] { paint_points(window, *frame, area, style, common, *snapshot->lap_images); },
            kui::Window::WhileResized::paint_in_place);
        paint_current(window, *frame, area, style);
        if (hover && hover->axis < frame->y_axes.size())
            paint_hover_ring(window, *frame, area, *hover, style.rem);
        const std::vector<kui::Bounds> names =
            paint_axis_names(window, app, *frame, area, style.rem);
        // Value labels and reference lines with their tags lie over the points, clear of the
        // axis names.
        for (const axis::AxisChart& chart : charts)
            axis::paint_reference_lines(chart, area, window);
        axis::paint_axis_chart(charts, area, area, names, window, app);
        window.pop_content_mask();
        if (snapshot->after_paint)
            app.defer(snapshot->after_paint);
    });
}

}  // namespace kelvanor::desk::widgets
