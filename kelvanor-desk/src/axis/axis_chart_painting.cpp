/*
 * Paints the parts of a chart's axes: grid lines, dashed reference lines, and value tags with tick
 * marks and tick labels. The last group is drawn by paint_axis_chart, which places the tags first
 * and then gives each chart's labels the list of rectangles already taken, so tags win over
 * labels. Both solid bars and reference lines are snapped to device pixels before drawing. Sizes
 * and colours are looked up again on each call, and no state is kept between calls.
 */
#include "kelvanor-desk/axis/axis_chart_painting.hpp"

#include "kelvanor-desk/axis/axis_chart_layout.hpp"
#include "kelvanor-desk/axis/device_pixel_line.hpp"

#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace kelvanor::desk::axis {

namespace {

namespace design = orsolt::ui::design;

// Labels are drawn at three quarters of the axis colour's opacity.
constexpr float label_alpha_factor = 0.75F;

// Gives pixels at the design's own rem size, not the window's. Callers correct for the window by
// scaling the result or by handing its rem size to snap_line.
float design_px(float rems) {
    return rems * design::design_px_per_rem;
}

// An axis with its own colour takes the divider's opacity instead of its own, so its lines are as
// faint as the default ones.
kui::Hsla line_color(const AxisChart& chart) {
    const kui::Hsla divider = design::design_color("divider");
    if (!chart.color)
        return divider;
    return chart.color->with_alpha(std::clamp(divider.a, 0.0F, 1.0F));
}

// An axis colour of alpha 0.8 gives labels of alpha 0.6. The muted default is used as it is,
// without the factor.
kui::Hsla label_color(const AxisChart& chart) {
    if (!chart.color)
        return design::design_color("muted");
    return chart.color->with_alpha(std::clamp(chart.color->a * label_alpha_factor, 0.0F, 1.0F));
}

// The line height is scaled by the window's rem size over the design's, so a window with twice the
// design's rem gets twice the line height. label_font_size scales the same way, which keeps text
// and line box in proportion.
AxisChartMetrics chart_metrics(const kui::Window& window) {
    const float rem = window.rem_size();
    const design::TypeSpec& axis = design::design_type_spec(design::TypeRole::Axis);
    return {.rem = rem, .line_height = axis.line_height_px * rem / design::design_px_per_rem};
}

float label_font_size(const kui::Window& window) {
    return design::design_type_spec(design::TypeRole::Axis).size_px * window.rem_size() /
           design::design_px_per_rem;
}

kui::Font role_font(design::TypeRole role) {
    const design::TypeSpec& spec = design::design_type_spec(role);
    return {.family = kui::SharedString(spec.font_family),
            .weight = {static_cast<int>(spec.weight)},
            .style = kui::FontStyle::normal};
}

// The length is in bytes, as the callers pass std::string sizes.
kui::TextRun text_run(std::size_t len, design::TypeRole role, kui::Hsla color) {
    kui::TextRun run;
    run.len = len;
    run.font = role_font(role);
    run.color = color;
    return run;
}

// A bar of the grid width centred on `p`, across `from` to `to` on the other axis.
void paint_crisp_line(AxisOrientation orientation, float p, float from, float to, kui::Hsla color,
                      kui::Window& window) {
    // The negated comparison also turns away ends that are NaN, as well as empty and reversed
    // spans.
    if (!std::isfinite(p) || !(to > from))
        return;
    const DevicePixelLine line = snap_line(p, design_px(design::visualization_tokens().grid_width),
                                           window.rem_size(), window.scale_factor());
    // The orientation is that of the axis, not of the bar: on a vertical axis `p` is a y position,
    // so the bar runs horizontally.
    const kui::Bounds bar = orientation == AxisOrientation::Vertical
                                ? kui::Bounds{{from, line.start()}, {to - from, line.thickness()}}
                                : kui::Bounds{{line.start(), from}, {line.thickness(), to - from}};
    window.fill(bar, color);
}

// Shapes the value and the optional label as one line, so that a single width sizes the tag around
// both.
kui::ShapedLine shape_tag_text(const ReferenceLineMark& mark, float font_size, kui::App& app) {
    const std::string value = format_reference_value(mark.value);
    std::string label(mark.label.view());
    // Once a first character is found, the last one exists too. For "  max " they are at 2 and 4,
    // and the length 4 - 2 + 1 keeps "max".
    const auto first = label.find_first_not_of(" \t\n\r\f\v");
    label = first == std::string::npos
                ? std::string()
                : label.substr(first, label.find_last_not_of(" \t\n\r\f\v") - first + 1);
    std::string text = value;
    std::vector<kui::TextRun> runs{
        text_run(value.size(), design::TypeRole::Axis, design::design_color("foreground"))};
    // The joining space belongs to the label's run, hence the + 1 below: "12.5" and "max" give
    // runs of 4 and 4 bytes for the 8 bytes of "12.5 max". The run lengths must add up to the
    // whole text.
    if (!label.empty()) {
        text += " " + label;
        runs.push_back(
            text_run(label.size() + 1, design::TypeRole::L2, design::design_color("support")));
    }
    return app.text_system().shape_line(text, font_size, runs);
}

// Places tags first come, first served. `tags` carries over from chart to chart, so a tag also
// yields to those of earlier charts.
void paint_tags(const AxisChart& chart, const kui::Bounds& plot, std::vector<kui::Bounds>& tags,
                kui::Window& window, kui::App& app) {
    const AxisChartMetrics metrics = chart_metrics(window);
    const float font_size = label_font_size(window);
    kui::Hsla background = design::design_color("floating");
    background.a = orsolt::ui::design_opacity_clamped("satellite_header");
    for (const ReferenceLineMark& mark : chart.reference_lines) {
        // paint_reference_lines makes the same test, so a value without a line gets no tag either.
        if (!reference_value_drawable(chart, mark.value))
            continue;
        const kui::ShapedLine text = shape_tag_text(mark, font_size, app);
        const float p = chart.scale.to_screen(mark.value);
        auto bounds = reference_tag_bounds(chart.orientation, p, text.width(), plot, metrics);
        // A tag without bounds, or too close to one already placed, is dropped rather than moved.
        if (!bounds || std::ranges::any_of(tags, [&](const kui::Bounds& placed) {
                return crowds(*bounds, placed, metrics.gap());
            }))
            continue;
        const float border = metrics.rem / 14.0F;
        window.paint_quad({.bounds = *bounds,
                           .radii = kui::Corners<kui::Pixels>::all(metrics.tag_padding_x()),
                           .background = background,
                           .border_color = mark.color,
                           .border_widths = kui::Edges<kui::Pixels>::all(border)});
        window.paint_shaped_line(
            text,
            {bounds->left() + metrics.tag_padding_x(), bounds->top() + metrics.tag_padding_y()},
            metrics.line_height);
        // Only painted tags are recorded; a dropped one takes no room from those after it.
        tags.push_back(*bounds);
    }
}

// Text shaped once, then used both to measure the stack widths and to paint. The value is kept
// because the screen position is worked out only when painting.
struct ShapedLabel {
    kui::ShapedLine line;
    double value = 0.0;
};

// The labels come back in placement priority, not in value order. paint_labels must keep this
// order, since whichever label is tried first gets the space.
std::vector<ShapedLabel> shape_labels(const AxisChart& chart, float font_size, kui::App& app) {
    const std::vector<AxisTick> ticks = compute_axis_ticks(chart);
    const kui::Hsla color = label_color(chart);
    std::vector<ShapedLabel> labels;
    for (std::size_t index : tick_label_priority_order(ticks)) {
        const AxisTick& tick = ticks[index];
        const kui::TextRun run = text_run(tick.label.size(), design::TypeRole::Axis, color);
        labels.push_back(
            {app.text_system().shape_line(tick.label, font_size, std::span(&run, 1)), tick.value});
    }
    return labels;
}

// Sums the widths of the stacked charts with a lower stack index, wherever they stand in `charts`.
// With widths 30, 0 and 20 at indexes 0, 1 and 2 and a spacing of 8, index 2 is offset by 38: a
// chart without labels adds neither width nor spacing. `widest` must have one entry per chart.
float stack_offset(const std::vector<AxisChart>& charts, const std::vector<float>& widest,
                   std::size_t index, float spacing) {
    float offset = 0;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const auto* stacked = charts[i].label_placement
                                  ? std::get_if<StackedLabels>(&*charts[i].label_placement)
                                  : nullptr;
        if (stacked && stacked->index < index && widest[i] > 0)
            offset += widest[i] + spacing;
    }
    return offset;
}

void paint_tick_mark(const AxisChart& chart, float p, const AxisLabelSide& side,
                     const kui::Bounds& plot, const AxisChartMetrics& metrics,
                     kui::Window& window) {
    const float length = metrics.tick_length();
    const kui::Hsla color = line_color(chart);
    // Outside marks hang below the plot's bottom edge, and inside marks stand on it. Stacking
    // plays no part on a horizontal axis.
    if (chart.orientation == AxisOrientation::Horizontal) {
        const float from = side.outside ? plot.bottom() : plot.bottom() - length;
        paint_crisp_line(AxisOrientation::Horizontal, p, from, from + length, color, window);
        return;
    }
    // Inside marks start at the left edge and point into the plot; outside marks end at that edge.
    // Stacked marks are measured from the right: with the right edge at 400, an offset of 38 and a
    // length of 4, the mark runs from 358 to 362.
    float from = plot.left();
    if (side.stacked)
        from = plot.right() - side.stack_offset - length;
    else if (side.outside)
        from = plot.left() - length;
    paint_crisp_line(AxisOrientation::Vertical, p, from, from + length, color, window);
}

void paint_labels(const AxisChart& chart, const std::vector<ShapedLabel>& labels,
                  const AxisLabelSide& side, const kui::Bounds& plot, const kui::Bounds& outer,
                  std::vector<kui::Bounds>& occupied, kui::Window& window) {
    const AxisChartMetrics metrics = chart_metrics(window);
    // Outside labels lie beyond the plot, so they are clipped to the outer bounds instead.
    const kui::Bounds clip = side.outside ? outer : plot;
    const std::vector<double> grid = axis_grid_values(chart);
    // The axis line runs along the axis while paint_crisp_line draws across it, so the opposite
    // orientation is passed.
    if (side.outside) {
        if (chart.orientation == AxisOrientation::Vertical)
            paint_crisp_line(AxisOrientation::Horizontal, plot.left(), plot.top(), plot.bottom(),
                             line_color(chart), window);
        else
            paint_crisp_line(AxisOrientation::Vertical, plot.bottom(), plot.left(), plot.right(),
                             line_color(chart), window);
    }
    for (const ShapedLabel& label : labels) {
        const float p = chart.scale.to_screen(label.value);
        if (!std::isfinite(p))
            continue;
        const kui::Bounds rect =
            axis_label_rect(chart.orientation, p, label.line.width(), side, plot, clip, metrics);
        // A label that finds no place loses its tick mark too, so this test has to come before the
        // mark is painted.
        if (!place_axis_label(rect, clip, occupied, metrics.gap()))
            continue;
        // A value on a grid line gets no tick mark, as the line already marks it. The comparison
        // is exact, so both lists must hold the very same double to match.
        if (std::ranges::find(grid, label.value) == grid.end())
            paint_tick_mark(chart, p, side, plot, metrics, window);
        window.paint_shaped_line(label.line, rect.origin, metrics.line_height);
    }
}

}  // namespace

// Measures with the same font and size as shape_labels, so the width fits what is painted later;
// the colour has no bearing on it. An empty list gives 0.
float widest_axis_label_width(const std::vector<std::string>& labels, kui::Window& window,
                              kui::App& app) {
    const float font_size = label_font_size(window);
    float widest = 0;
    for (const std::string& label : longest_axis_labels(labels)) {
        const kui::TextRun run =
            text_run(label.size(), design::TypeRole::Axis, design::design_color("muted"));
        widest = std::max(
            widest, app.text_system().shape_line(label, font_size, std::span(&run, 1)).width());
    }
    return widest;
}

// Each line crosses the whole plot at right angles to its axis. Values without a finite screen
// position are dropped by paint_crisp_line.
void paint_axis_grid(const AxisChart& chart, const kui::Bounds& plot_bounds, kui::Window& window) {
    const bool vertical = chart.orientation == AxisOrientation::Vertical;
    const float from = vertical ? plot_bounds.left() : plot_bounds.top();
    const float to = vertical ? plot_bounds.right() : plot_bounds.bottom();
    const kui::Hsla color = line_color(chart);
    for (double value : axis_grid_values(chart))
        paint_crisp_line(chart.orientation, chart.scale.to_screen(value), from, to, color, window);
}

void paint_reference_lines(const AxisChart& chart, const kui::Bounds& plot_bounds,
                           kui::Window& window) {
    const design::ResolvedVisualization& tokens = design::visualization_tokens();
    const float sf = window.scale_factor() > 0 ? window.scale_factor() : 1.0F;
    const float rem_scale = window.rem_size() / design::design_px_per_rem;
    kui::StrokeStyle stroke;
    // Multiplying by rem_scale cancels the design's rem size: a dash of 0.25 rem in a window with
    // a rem of 20 comes to 5 pixels.
    stroke.dashes = {design_px(tokens.sector_dash[0]) * rem_scale,
                     design_px(tokens.sector_dash[1]) * rem_scale};
    for (const ReferenceLineMark& mark : chart.reference_lines) {
        if (!reference_value_drawable(chart, mark.value))
            continue;
        const DevicePixelLine line =
            snap_line(chart.scale.to_screen(mark.value), design_px(tokens.trace_width),
                      window.rem_size(), sf);
        // A stroke spreads evenly to both sides of its path, so the path runs through the middle
        // of the snapped bar: a start of 10 and a thickness of 2 give 11, which covers 10 to 12.
        const float c = line.start() + line.thickness() / 2;
        stroke.width = line.thickness();
        kui::Path path;
        if (chart.orientation == AxisOrientation::Vertical)
            path.move_to({plot_bounds.left(), c}).line_to({plot_bounds.right(), c});
        else
            path.move_to({c, plot_bounds.top()}).line_to({c, plot_bounds.bottom()});
        window.paint_stroke(std::move(path), mark.color, stroke);
    }
}

// `occupied` is taken by value, so the caller's list does not change.
void paint_axis_chart(const std::vector<AxisChart>& charts, const kui::Bounds& plot_bounds,
                      const kui::Bounds& outer_bounds, std::vector<kui::Bounds> occupied,
                      kui::Window& window, kui::App& app) {
    std::vector<kui::Bounds> tags;
    for (const AxisChart& chart : charts)
        paint_tags(chart, plot_bounds, tags, window, app);
    // Tags are compared only with each other; the caller's rectangles join them here, and both
    // then hold labels off.
    tags.insert(tags.end(), occupied.begin(), occupied.end());
    occupied = std::move(tags);

    const float font_size = label_font_size(window);
    std::vector<std::vector<ShapedLabel>> label_sets;
    std::vector<float> widest;
    // All charts are shaped before any is painted, because a stack offset may depend on the widths
    // of later charts. A chart without a label placement still adds an empty set and a width of 0,
    // which keeps the indexes in step with `charts`.
    for (const AxisChart& chart : charts) {
        label_sets.push_back(chart.label_placement ? shape_labels(chart, font_size, app)
                                                   : std::vector<ShapedLabel>{});
        float width = 0;
        for (const ShapedLabel& label : label_sets.back())
            width = std::max(width, label.line.width());
        widest.push_back(width);
    }
    const AxisChartMetrics metrics = chart_metrics(window);
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const AxisChart& chart = charts[i];
        // Without a placement the chart gets no labels, tick marks or axis line here, though its
        // tags are already painted.
        if (!chart.label_placement)
            continue;
        AxisLabelSide side;
        if (const auto* stacked = std::get_if<StackedLabels>(&*chart.label_placement)) {
            side.stacked = true;
            side.stack_offset =
                stack_offset(charts, widest, stacked->index, metrics.stack_spacing());
        } else {
            side.outside = chart.labels_outside;
        }
        paint_labels(chart, label_sets[i], side, plot_bounds, outer_bounds, occupied, window);
    }
}

}  // namespace kelvanor::desk::axis
