#pragma once
// The value-axis furniture that plots and chart widgets draw beside their data: where ticks and
// grid lines go, what the tick labels read, and which tick step leaves room for the labels. All of
// it is a function of the chart description, except label measuring, which the caller supplies.

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk-model/traces/axis_scale.hpp"

#include "ui-framework/color.hpp"
#include "ui-framework/shared_string.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvanor::desk::axis {

using application::records::plot::ShowAxisGrid;

// Maps values to logical pixels along one screen direction: the domain start lands on the range
// start and the domain end on the range end, swapped when inverted (vertical axes: larger values
// higher up). The one mapping of plots, traces and charts.
using traces::AxisScale;

// Labels beside the axis: at the left of a vertical axis (bottom of a horizontal one), inside the
// plot area or outside it when the chart's `labels_outside` is set.
struct LeadingLabels {};
// Labels inside the plot area at its right edge, in column `index`; lower indexes lie further
// right.
struct StackedLabels {
    std::size_t index = 0;
};
using AxisLabelPlacement = std::variant<LeadingLabels, StackedLabels>;

enum class AxisOrientation { Vertical, Horizontal };

struct ReferenceLineMark {
    kui::SharedString label;
    double value = 0.0;
    kui::Hsla color;
};

// One axis for one paint; its caller builds it each frame and owns it.
struct AxisChart {
    std::optional<double> step;  // requested distance between ticks; none spaces them automatically
    std::optional<AxisLabelPlacement> label_placement;  // none: no labels, tick marks or axis line
    std::vector<ReferenceLineMark> reference_lines;
    AxisScale scale;
    std::optional<kui::SharedString> unit;  // appended to the last tick label
    std::optional<kui::Hsla> color;         // none: the theme's neutral colours
    AxisOrientation orientation = AxisOrientation::Vertical;
    bool logarithmic_ticks = false;
    bool labels_outside = false;
    std::optional<ShowAxisGrid> show_grid;

    AxisChart with_reference_lines(std::vector<ReferenceLineMark> lines) &&;
};

struct AxisTickValue {
    double value = 0.0;
    bool major = false;
    friend bool operator==(const AxisTickValue&, const AxisTickValue&) = default;
};

struct AxisTick {
    double value = 0.0;
    bool major = false;
    std::string label;
};

// A step that would give more ticks than this is not used; the axis spaces itself instead.
inline constexpr double max_requested_ticks = 100.0;

// Tick values in ascending order: multiples of the step (majors every ten steps), or decades and
// their multiples when `logarithmic_ticks` (majors at the decades; decades alone from 13 decades
// apart). Empty for equal, non-finite or (logarithmic) non-positive bounds.
std::vector<AxisTickValue> axis_tick_values(const AxisChart& chart);
// The tick values with their label texts; the last label carries the chart's unit.
std::vector<AxisTick> compute_axis_ticks(const AxisChart& chart);
// Where grid lines go: none, the zero line when zero is in range, or every tick plus zero.
std::vector<double> axis_grid_values(const AxisChart& chart);

// `value` with as many decimals as `step` needs (at most six), never in exponent form; values
// negligible against the step read "0".
std::string format_axis_tick_label(double value, double step);
// A reference line's value with at most three decimals and no trailing zeros.
std::string format_reference_value(double value);

// The order in which labels claim room: 0 for zero, 1 for a major tick, 2 for the rest.
std::uint8_t tick_label_priority(double value, bool major);
// Tick indexes sorted stably by `tick_label_priority`.
std::vector<std::size_t> tick_label_priority_order(const std::vector<AxisTick>& ticks);

// 1, 2 and 5 times the decade below `base`'s nearest decade and times that decade; with
// `integer_only` those below one are dropped, leaving at least the single step 1.
std::vector<double> nice_step_candidates(double base, bool integer_only);

// The labels worth measuring: those with the most characters, each distinct text once. The axis
// font is monospaced, so one of them is the widest.
std::vector<std::string> longest_axis_labels(const std::vector<std::string>& labels);

}  // namespace kelvanor::desk::axis
