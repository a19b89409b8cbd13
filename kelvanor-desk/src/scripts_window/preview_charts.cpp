/*
 * Builds the elements for a preview's curve and events, and paints the parts that depend on the
 * final size from inside canvas callbacks. render_preview_curve puts value labels beside a plot
 * painted by paint_curve; render_preview_events puts a strip painted by paint_timeline above a
 * scrolling list. The geometry and label helpers keep no state: they map times and values to
 * fractions, pixels or text, and the painters turn their answers into quads and strokes.
 */
#include "kelvanor-desk/scripts_window/preview_charts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// The sizes below that are divided by this are written in design pixels and become rems, so they
// follow the window's rem size.
constexpr float chart_rem_px = design::design_px_per_rem;
constexpr float chart_row_rems = 10.0F;
constexpr float timeline_rems = 20.0F / chart_rem_px;
constexpr float event_list_max_rems = 220.0F / chart_rem_px;
constexpr float event_time_rems = 72.0F / chart_rem_px;
constexpr float small_gap_rems = 4.0F / chart_rem_px;
constexpr float gap_rems = 8.0F / chart_rem_px;

kui::Div text_line(std::string text, design::TypeRole role, kui::Hsla color) {
    auto out = kui::div();
    design::apply_type_spec(std::move(out), role);
    out.text_color(color).child(kui::text(kui::SharedString(std::move(text))));
    return out;
}

kui::Div axis_line(std::string text) {
    return text_line(std::move(text), design::TypeRole::Axis, design::design_color("support"));
}

// The Axis text's line height, in rems.
float axis_line_rems() {
    return design::design_type_spec(design::TypeRole::Axis).line_height_px / chart_rem_px;
}

// A hairline's thickness in whole device pixels, at least one.
float hairline_device_px(const kui::Window& window) {
    const float scale = std::max(window.scale_factor(), 1e-6F);
    // The width is rounded before the floor applies: 1.6 device pixels become 2, while 0.3 rounds
    // to 0 and is raised to 1.
    return std::max(
        1.0F, std::round(design::visualization_tokens().grid_width * window.rem_size() * scale));
}

// A horizontal hairline centred on `y`, on whole device pixels so that it stays sharp; nothing
// at a position that is not a number or across no width.
void paint_hairline(kui::Window& window, float left, float right, float y) {
    // The negated comparison also catches a NaN edge, which right <= left would let through.
    if (!std::isfinite(y) || !(right > left))
        return;
    const float scale = std::max(window.scale_factor(), 1e-6F);
    const float thickness = hairline_device_px(window);
    // Thickness is in device pixels and the bounds are in layout units, hence the division: 3
    // device pixels at scale 2 are 1.5 units.
    const kui::Bounds line{kui::Point{left, preview_hairline_top(y, thickness, scale)},
                           kui::Size{right - left, thickness / scale}};
    window.paint_quad({.bounds = line,
                       .radii = {},
                       .background = design::visualization_tokens().minor_grid,
                       .border_color = {},
                       .border_widths = {}});
}

void paint_curve(const PreviewCurve& curve, kui::Bounds bounds, kui::Window& window) {
    const float rem = window.rem_size();
    // Half an axis line of inset puts the top and bottom hairlines level with the middle of the
    // maximum and minimum labels beside the chart.
    const auto [top, height] = preview_chart_area(bounds, axis_line_rems() * 0.5F * rem);
    const float left = bounds.origin.x;
    const float right = left + bounds.size.width;
    for (const float y : {top, top + height / 2, top + height})
        paint_hairline(window, left, right, y);
    const float stroke = design::visualization_tokens().trace_width * rem;
    kui::StrokeStyle style;
    style.width = 1.5F * stroke;
    // Each segment becomes a path of its own, so the gap between two segments stays empty instead
    // of being bridged by a line.
    for (const auto& segment : curve.segments) {
        std::vector<kui::Point> points;
        // One place more than the segment needs, for the second point that a lone point is given
        // below.
        points.reserve(segment.size() + 1);
        // Points are fractions of the chart, with y counted upwards while the window counts
        // downwards. With top 10 and height 100, a y of 0.25 lands at 10 + 0.75 * 100 = 85.
        for (const auto& [x, y] : segment)
            points.push_back({left + x * bounds.size.width, top + (1.0F - y) * height});
        if (points.empty())
            continue;
        // A lone point is drawn as a short dash so that it stays visible.
        if (points.size() == 1)
            points.push_back({points[0].x + 2 * stroke, points[0].y});
        window.paint_stroke(kui::Path::polyline(points), design::design_color("primary"), style);
    }
}

// The value labels beside the chart: the maximum at the top and the minimum at the bottom, or
// the one value centred when the curve is flat.
kui::Div value_axis(const PreviewCurve& curve, const std::string& unit) {
    auto labels = kui::div();
    labels.flex().flex_col().flex_grow();
    if (curve.value_min < curve.value_max) {
        labels.justify_between();
        labels.child(axis_line(preview_value_label(curve.value_max, unit)))
            .child(axis_line(preview_value_label(curve.value_min, unit)));
    } else {
        labels.justify_center().child(axis_line(preview_value_label(curve.value_max, unit)));
    }
    // The spacer is as tall as the row of times under the chart, so the labels spread over the
    // chart's height and not over the whole column.
    auto spacer = kui::div();
    spacer.h(kui::rems(axis_line_rems())).flex_shrink_0();
    auto column = kui::div();
    column.flex().flex_col().h_full().flex_shrink_0();
    column.child(std::move(labels)).child(std::move(spacer));
    return column;
}

// Dereferences the curve unchecked, so the caller must already have found one, as
// render_preview_curve does.
kui::Div plot_column(std::shared_ptr<const PreviewResult> result) {
    const PreviewCurve& curve = *result->curve;
    // The callback captures the shared pointer, not the curve reference above, because it can run
    // after this function has returned.
    auto chart = kui::canvas([result](kui::Bounds bounds, kui::Window& window, kui::App&) {
        paint_curve(*result->curve, bounds, window);
    });
    // A zero minimum height lets the chart shrink, so that the row of times still fits in the
    // fixed height of the whole plot.
    chart.w_full().flex_grow().min_h(kui::px(0));
    auto times = kui::div();
    times.flex().flex_row().justify_between().w_full().h(kui::rems(axis_line_rems()));
    times.child(axis_line(preview_seconds_label(curve.time_start)))
        .child(axis_line(preview_seconds_label(curve.time_end)));
    auto column = kui::div();
    column.flex().flex_col().flex_grow().min_w(kui::px(0)).h_full();
    column.child(std::move(chart)).child(std::move(times));
    return column;
}

// The centre line is painted first, then each event in list order with its span before its mark. A
// mark therefore covers its own span, and later events cover earlier ones.
void paint_timeline(const PreviewResult& result, double start, double end, kui::Bounds bounds,
                    kui::Window& window) {
    const float left = bounds.origin.x;
    const float centre = bounds.origin.y + bounds.size.height / 2;
    paint_hairline(window, left, left + bounds.size.width, centre);
    const float stroke = design::visualization_tokens().trace_width * window.rem_size();
    kui::Hsla bar = design::design_color("primary");
    // Only spans get the reduced opacity, so overlapping ones show through each other, while marks
    // keep the full colour.
    bar.a *= std::clamp(design::visualization_tokens().range_fill_opacity, 0.0F, 1.0F);
    const auto fill = [&](float from, float width, kui::Hsla color) {
        const kui::Bounds box{kui::Point{from, bounds.origin.y},
                              kui::Size{width, bounds.size.height}};
        window.paint_quad({.bounds = box,
                           .radii = {},
                           .background = color,
                           .border_color = {},
                           .border_widths = {}});
    };
    for (const PreviewEventRow& event : result.events) {
        const PreviewStripPlace place =
            preview_strip_place(event, start, end, left, bounds.size.width, stroke);
        if (place.span)
            fill(place.span->first, place.span->second, bar);
        fill(place.mark.first, place.mark.second, design::design_color("primary"));
    }
}

kui::Div event_row(const PreviewEventRow& row) {
    auto time = kui::div();
    // A fixed width that cannot shrink makes the event types start at the same place in every row.
    time.w(kui::rems(event_time_rems))
        .flex_shrink_0()
        .child(
            text_line(row.time_label, design::TypeRole::Number, design::design_color("support")));
    auto type = text_line(row.event_type, design::TypeRole::T1, design::design_color("foreground"));
    // Without the zero minimum width a flex item would not become narrower than its text, and the
    // ellipsis would not appear.
    type.whitespace_nowrap().text_ellipsis().overflow_hidden().min_w(kui::px(0));
    auto heading = kui::div();
    heading.flex().flex_row().items_center().gap(kui::rems(gap_rems)).min_w(kui::px(0));
    heading.child(std::move(type));
    // The type gives way to the details: a duration and a value cut in half would mislead.
    if (!row.details.empty()) {
        auto details =
            text_line(row.details, design::TypeRole::Number, design::design_color("foreground"));
        details.whitespace_nowrap().flex_shrink_0();
        heading.child(std::move(details));
    }
    auto body = kui::div();
    body.flex().flex_col().flex_grow().min_w(kui::px(0)).child(std::move(heading));
    if (!row.text.empty())
        body.child(text_line(row.text, design::TypeRole::T2, design::design_color("foreground")));
    auto entry = kui::div();
    entry.flex().flex_row().w_full().gap(kui::rems(gap_rems));
    entry.child(std::move(time)).child(std::move(body));
    return entry;
}

}  // namespace

// Takes the inset off both ends: a height of 140 with an inset of 10 leaves 120, starting 10 below
// the origin. Bounds shorter than two insets give a height of 0, not a negative one.
PreviewChartArea preview_chart_area(kui::Bounds bounds, float inset) {
    return {.top = bounds.origin.y + inset,
            .height = std::max(0.0F, bounds.size.height - 2 * inset)};
}

// Works in device pixels and converts back. For y 10.3, thickness 1 and scale 2, the centre is at
// 20.6 and the top at 20.1, which rounds to 20 and returns 10. The scale must not be zero;
// paint_hairline keeps it above that.
float preview_hairline_top(float y, float thickness_device_px, float scale) {
    return std::round(y * scale - thickness_device_px / 2) / scale;
}

std::string preview_value_label(double value, const std::string& unit) {
    if (unit.empty())
        return format_preview_number(value);
    // A script's values are in the canonical unit of its declared unit's kind, as every channel
    // is kept; the label names the declared unit, so it shows the value in that unit.
    const telemetry::ConcreteUnit declared = telemetry::ConcreteUnit::parse(unit);
    // Without a sub-unit the value is not converted and is printed as it came, still followed by
    // the unit text.
    const double shown = declared.has_sub_unit() ? declared.from_canonical(value) : value;
    return fmt::format("{} {}", format_preview_number(shown), unit);
}

std::string preview_seconds_label(double seconds) {
    return fmt::format("{} s", format_preview_number(seconds));
}

// Gives a time's place in the window from 0 to 1. An empty or reversed window, or one with a NaN
// end, has no usable length, so everything goes to the middle.
float preview_timeline_fraction(double time, double start, double end) {
    if (!(start < end))
        return 0.5F;
    // Scaling by the larger end first keeps the subtraction from overflowing. For -1e308 to 1e308
    // the plain difference is infinite, but scaled it is 1 - (-1) = 2, and time 0 gives 0.5. In an
    // ordinary window of 10 to 20, time 15 gives (0.75 - 0.5) / (1 - 0.5) = 0.5.
    double magnitude = std::isnan(start) ? std::abs(end) : std::max(std::abs(start), std::abs(end));
    magnitude = std::max(magnitude, std::numeric_limits<double>::min());
    const double fraction =
        ((time / magnitude) - (start / magnitude)) / ((end / magnitude) - (start / magnitude));
    // Times outside the window are held at the nearer end, and a fraction that is NaN counts as
    // the start. The NaN test has to come first because clamp would pass NaN on.
    return static_cast<float>(std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0));
}

// Both pairs in the result hold a left edge and a width, not two edges, which is how
// paint_timeline passes them on.
PreviewStripPlace preview_strip_place(const PreviewEventRow& event, double start, double end,
                                      float left, float width, float mark) {
    const float at = left + preview_timeline_fraction(event.timestamp, start, end) * width;
    // The mark starts half a mark before the event's position and is one and a half wide: at
    // position 100 with mark 2 it covers 99 to 102.
    PreviewStripPlace place{.span = std::nullopt, .mark = {at - mark / 2, 1.5F * mark}};
    if (event.has_end) {
        const float to = left + preview_timeline_fraction(event.end, start, end) * width;
        // A span is at least one mark wide, so a very short event stays visible. An end before the
        // timestamp gives a negative difference and falls back to the same minimum.
        place.span = std::pair{at, std::max(to - at, mark)};
    }
    return place;
}

kui::AnyElement render_preview_curve(std::shared_ptr<const PreviewResult> result) {
    auto view = kui::div();
    view.id("preview-curve").flex().flex_col().w_full().gap(kui::rems(small_gap_rems));
    // No curve still returns an element, only an empty one, so callers can add it without a check.
    if (!result->curve)
        return kui::into_any(std::move(view));
    const PreviewCurve& curve = *result->curve;
    auto row = kui::div();
    row.flex().flex_row().w_full().h(kui::rems(chart_row_rems)).gap(kui::rems(gap_rems));
    row.child(value_axis(curve, result->unit)).child(plot_column(result));
    view.child(std::move(row));
    // The note appears only when points were left out, for instance "Showing 500 of 2000 points".
    if (curve.shown_points < curve.total_points)
        view.child(axis_line(
            fmt::format("Showing {} of {} points", curve.shown_points, curve.total_points)));
    return kui::into_any(std::move(view));
}

kui::AnyElement render_preview_events(std::shared_ptr<const PreviewResult> result) {
    auto view = kui::div();
    view.flex().flex_col().w_full().gap(kui::rems(small_gap_rems));
    // Without a window there is no scale to place events on, so the strip and its end labels are
    // left out and only the list is shown.
    if (result->events_window) {
        const auto [start, end] = *result->events_window;
        auto strip =
            kui::canvas([result, start, end](kui::Bounds bounds, kui::Window& window, kui::App&) {
                paint_timeline(*result, start, end, bounds, window);
            });
        strip.w_full().h(kui::rems(timeline_rems));
        auto ends = kui::div();
        ends.flex().flex_row().justify_between().w_full();
        ends.child(axis_line(preview_seconds_label(start)))
            .child(axis_line(preview_seconds_label(end)));
        auto timeline = kui::div();
        timeline.flex().flex_col().w_full().gap(kui::rems(small_gap_rems));
        timeline.child(std::move(strip)).child(std::move(ends));
        view.child(std::move(timeline));
    }
    auto list = kui::div();
    list.id("preview-events")
        .flex()
        .flex_col()
        .w_full()
        .max_h(kui::rems(event_list_max_rems))
        .gap(kui::rems(small_gap_rems));
    // Only the list scrolls; the strip is a sibling above it and stays in place.
    list.overflow_y_scroll();
    for (const PreviewEventRow& row : result->events)
        list.child(event_row(row));
    view.child(std::move(list));
    return kui::into_any(std::move(view));
}

}  // namespace kelvanor::desk
