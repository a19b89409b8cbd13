/*
 * Paints a histogram chart: mean bars at the back, lap bars over them, and the axes last.
 * histogram_canvas captures the data and style, and when painted it runs paint_chart clipped to
 * its bounds. paint_chart takes bar rectangles from histogram_bars and reads the width of the
 * count label column from the style. histogram_label_rems measures such a width from the labels of
 * the candidate steps, while count_axis_step picks the step that is painted, so both must derive
 * their candidates in the same way.
 */
#include "kelvanor-desk/widgets/histogram/histogram_painting.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "kelvanor-desk-model/traces/axis_chart.hpp"
#include "kelvanor-desk/axis/axis_chart_painting.hpp"
#include "kelvanor-desk/axis/axis_step_choice.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/tooltip/tooltip.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;

// The same 14 that histogram_data.cpp divides by, so corner radii and bar gaps grow together with
// the rem.
constexpr float root_px = 14.0F;
// Means lie behind the laps and are fainter, so the lap bars stay readable on top.
constexpr float mean_opacity = 0.35F;
constexpr float lap_opacity = 0.82F;
constexpr float label_gap_rems = 2.0F / 7.0F;
// The "Axis" type's line height in design pixels.
constexpr float axis_line_design_px = 14.0F;

// Paints one series as slot k of n in each bucket. A series with no positive totals paints
// nothing.
void paint_series(kui::Window& window, kui::Bounds plot, const std::vector<double>& values,
                  const CountScale& scale, std::size_t k, std::size_t n, kui::Hsla colour,
                  float rem) {
    const float u = rem / root_px;
    for (const HistogramBar& bar : histogram_bars(plot, values, scale, k, n, rem))
        window.paint_quad(kui::QuadPrimitive{.bounds = bar.bounds,
                                             .radii = kui::Corners<kui::Pixels>::all(u),
                                             .background = colour,
                                             .border_color = colour,
                                             .border_widths = {}});
}

// The value axis takes the densest nice step whose labels, the unit's with them, still fit
// between their ticks: a decade step on a narrow chart would crowd them.
axis::AxisChart value_axis(kui::Bounds plot, HistogramBounds bounds, const std::string& unit,
                           kui::Window& window, kui::App& app) {
    axis::AxisChart values;
    values.orientation = axis::AxisOrientation::Horizontal;
    values.label_placement = axis::LeadingLabels{};
    values.labels_outside = true;
    values.scale = {.domain_start = bounds.lower,
                    .domain_end = bounds.upper,
                    .range_start = plot.left(),
                    .range_end = plot.right()};
    if (!unit.empty())
        values.unit = kui::SharedString(unit);
    // The step is found by measuring this chart's own labels, so its scale and unit must be filled
    // in before this call.
    values.step = axis::choose_axis_step(
        bounds.lower, bounds.upper, plot.size.width, false,
        {.chart = values, .window = window, .app = app, .gap = axis::axis_label_gap(window)});
    return values;
}

axis::AxisChart count_axis(kui::Bounds plot, const CountScale& scale, bool time_weighted,
                           float rem) {
    axis::AxisChart counts;
    counts.label_placement = axis::LeadingLabels{};
    counts.labels_outside = true;
    counts.logarithmic_ticks = scale.kind == CountScaleKind::logarithmic;
    // Screen positions grow downwards, so the scale is inverted to put larger counts higher,
    // matching bars that stand on the bottom edge.
    counts.scale = {.domain_start = scale.lower,
                    .domain_end = scale.upper,
                    .range_start = plot.top(),
                    .range_end = plot.bottom(),
                    .inverted = true,
                    .logarithmic = counts.logarithmic_ticks};
    // On a logarithmic scale the step stays unset, because the ticks are the decades.
    if (scale.kind == CountScaleKind::linear)
        counts.step = count_axis_step(scale.lower, scale.upper, plot.size.height, rem,
                                      axis_line_design_px * rem / root_px, time_weighted);
    if (time_weighted)
        counts.unit = kui::SharedString("s");
    return counts;
}

// Each axis's labels keep to their own room: the values to the band under the plot, the counts
// to the column beside it. Past the plot's ends the value labels would run into the widget's
// rounded corners, which cut the unit's descenders ("g", "mph"). The two rooms do not meet, so
// the labels of one axis need not keep clear of the other's.
void paint_axes(kui::Window& window, kui::App& app, kui::Bounds chart, HistogramBounds bounds,
                const CountScale& scale, const HistogramPaintStyle& style) {
    const float rem = window.rem_size();
    // Axes are painted only when the style shows them, so passing true gives the same plot area as
    // the one the bars were laid out in.
    const kui::Bounds plot = histogram_plot_area(chart, rem, style.label_rems, true);
    const kui::Bounds under_plot{{plot.left(), plot.bottom()},
                                 {plot.size.width, chart.bottom() - plot.bottom()}};
    axis::paint_axis_chart({value_axis(plot, bounds, style.unit, window, app)}, plot, under_plot,
                           {}, window, app);
    axis::paint_axis_chart({count_axis(plot, scale, style.time_weighted, rem)}, plot, chart, {},
                           window, app);
}

void paint_chart(kui::Window& window, kui::App& app, kui::Bounds chart, const HistogramData& data,
                 std::optional<std::size_t> lap, const HistogramPaintStyle& style) {
    // Without a count in any bucket there is nothing to measure bars or counts against, so the
    // chart stays blank; the hover cells over it still answer the pointer.
    if (data.count_scale.kind == CountScaleKind::empty)
        return;
    const float rem = window.rem_size();
    const kui::Bounds plot = histogram_plot_area(chart, rem, style.label_rems, style.show_axes);
    // Stays empty when the laps have no shared range; the bars are then painted without axes,
    // since no single value axis would be true for them.
    std::optional<HistogramBounds> bounds;
    // A given lap has the chart to itself: its means and its bars both fill the whole bucket, and
    // the axis follows its own bounds. An index past the laps paints nothing.
    if (lap) {
        if (*lap >= data.laps.size())
            return;
        const LapHistogram& shown = data.laps[*lap];
        for (const auto& mean : *shown.means)
            paint_series(window, plot, *mean.values, data.count_scale, 0, 1,
                         mean.colour.opacity(mean_opacity), rem);
        paint_series(window, plot, *shown.values, data.count_scale, 0, 1,
                     shown.colour.opacity(lap_opacity), rem);
        bounds = shown.bounds;
    } else {
        // Shared means span the whole bucket as slot 0 of 1, while the laps in front of them
        // divide it.
        for (const auto& mean : *data.shared_means)
            paint_series(window, plot, *mean.values, data.count_scale, 0, 1,
                         mean.colour.opacity(mean_opacity), rem);
        const std::size_t n = std::max<std::size_t>(data.laps.size(), 1);
        // With three laps, the second one (k = 1) takes the middle third of each bucket's bar
        // room.
        for (std::size_t k = 0; k < data.laps.size(); ++k)
            paint_series(window, plot, *data.laps[k].values, data.count_scale, k, n,
                         data.laps[k].colour.opacity(lap_opacity), rem);
        if (data.has_shared_bounds)
            bounds = data.shared_bounds;
    }
    if (style.show_axes && bounds)
        paint_axes(window, app, chart, *bounds, data.count_scale, style);
}

}  // namespace

// Returns the first candidate step whose ticks lie far enough apart for a line of text, or nothing
// when the range has no usable span. Over counts 0 to 40 on 200 pixels, with a rem and line height
// of 14, ticks need 18 pixels: a step of 2 would give 10 and is too tight, a step of 5 would give
// 25 and fits.
std::optional<double> count_axis_step(double lower, double upper, float height, float rem,
                                      float line_px, bool time_weighted) {
    const double span = std::fabs(upper - lower);
    // Written as a negation so that a NaN span is turned away too.
    if (!(span > 0.0) || !std::isfinite(span))
        return std::nullopt;
    const double base = std::pow(10.0, std::floor(std::log10(0.5 * span)));
    // A tiny span can make the power underflow to zero, which is no usable step.
    if (!(base > 0.0) || !std::isfinite(base))
        return std::nullopt;
    // Two gaps of a seventh of a rem plus the line itself: 4 + 14 at a rem of 14.
    const double least_spacing = 2.0 * (rem / 7.0) + line_px;
    for (const double step : axis::nice_step_candidates(base, !time_weighted))
        if (step / span * height >= least_spacing)
            return step;
    // Reached when the chart is too low for all the candidates. Plain counts do not go below a
    // step of 1: a span of 1 gives a base of 0.1, which is raised to 1, while a time axis may keep
    // 0.1.
    return time_weighted ? base : std::max(base, 1.0);
}

namespace {

// The steps a count axis may take over the data's count range: none for a logarithmic axis (its
// ticks are the decades), else the candidates around its span.
std::vector<std::optional<double>> count_step_candidates(const CountScale& scale,
                                                         bool time_weighted) {
    // One entry without a step, not an empty list, so that the measuring loop still runs once and
    // sees the decade labels.
    if (scale.kind == CountScaleKind::logarithmic)
        return {std::nullopt};
    const double span = scale.upper - scale.lower;
    if (span == 0.0 || !std::isfinite(span))
        return {};
    // Must stay the same formula as in count_axis_step, or the column would be measured for other
    // labels than those painted.
    const double base = std::pow(10.0, std::floor(std::log10(std::fabs(span) * 0.5)));
    // Besides zero, isnormal also rejects infinite, NaN and subnormal values.
    if (!std::isnormal(base) || !(base > 0.0))
        return {};
    std::vector<std::optional<double>> steps;
    for (const double step : axis::nice_step_candidates(base, !time_weighted))
        steps.emplace_back(step);
    return steps;
}

}  // namespace

// Measures the room for the count labels, in rems. The painted step depends on the chart's height,
// which is not known here, so the labels of all the candidate steps are measured and the widest
// decides.
float histogram_label_rems(const HistogramData& data, bool show_axes, bool time_weighted,
                           kui::Window& window, kui::App& app) {
    if (!show_axes || data.count_scale.kind == CountScaleKind::empty)
        return 0.0F;
    axis::AxisChart counts;
    // The pixel range is left out because only the tick labels are used.
    counts.scale = {.domain_start = data.count_scale.lower, .domain_end = data.count_scale.upper};
    counts.logarithmic_ticks = data.count_scale.kind == CountScaleKind::logarithmic;
    counts.scale.logarithmic = counts.logarithmic_ticks;
    // The painted time axis ends its last label in the unit, so the column is measured with it.
    if (time_weighted)
        counts.unit = kui::SharedString("s");
    std::vector<std::string> labels;
    for (const std::optional<double> step :
         count_step_candidates(data.count_scale, time_weighted)) {
        counts.step = step;
        for (const auto& tick : axis::compute_axis_ticks(counts))
            labels.push_back(tick.label);
    }
    const float rem = window.rem_size();
    const float widest = axis::widest_axis_label_width(labels, window, app);
    // A widest label of 24 pixels at a rem of 14 gets a gap of 4, and 28 / 14 gives 2 rems.
    return (widest + label_gap_rems * rem) / rem;
}

// The texts are captured by value, since the tooltip is built later, when the caller's tip may be
// gone. The inner builder takes a copy, so the outer one can run more than once.
kui::TooltipBuilder bucket_tooltip(BucketTooltip tip) {
    return [tip = std::move(tip)](kui::Window& window, kui::App& app) {
        return orsolt::ui::Tooltip::element([tip](kui::Window&, kui::App&) {
                   auto column = kui::div();
                   column.flex().flex_col();
                   // The pairs point into the captured tip, which lives through the loop, and set
                   // the bucket's range in the stronger colour above its count or time.
                   for (const auto& [text, colour] :
                        {std::pair{&tip.title, "foreground"}, std::pair{&tip.text, "muted"}})
                       column.child(kui::div()
                                        .text_color(design::design_color(colour))
                                        .whitespace_nowrap()
                                        .child(kui::text(kui::SharedString(*text))));
                   return kui::into_any(std::move(column));
               })
            .build(window, app);
    };
}

// The canvas shares ownership of the data, so it remains valid until painting even if the view has
// moved on to newer data.
kui::Canvas histogram_canvas(std::shared_ptr<const HistogramData> data,
                             std::optional<std::size_t> lap, HistogramPaintStyle style) {
    return kui::canvas([data = std::move(data), lap, style](kui::Bounds bounds, kui::Window& window,
                                                            kui::App& app) {
        // The mask keeps bars and labels inside the chart. paint_chart returns early in some
        // cases, but its returns end there, so the pop below still runs; a return placed between
        // the two calls here would leave the mask in force for whatever is painted next.
        window.push_content_mask(bounds);
        paint_chart(window, app, bounds, *data, lap, style);
        window.pop_content_mask();
    });
}

}  // namespace kelvanor::desk::widgets
