#pragma once
// The tick step that leaves room for an axis's labels: of the nice steps around the span, the
// first whose ticks lie far enough apart for the widest label the axis would draw with it,
// measured in the axis font, with a gap on either side.

#include <optional>

#include "kelvanor-desk-model/traces/axis_chart.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk::axis {

// What a candidate step is tried against: the chart being laid out (its labels, unit included,
// are made with the candidate), the window whose font measures them and the free logical pixels
// wanted on each side of a label.
struct AxisStepFit {
    const AxisChart& chart;
    kui::Window& window;
    kui::App& app;
    float gap = 0.0F;
};

// The free room the axis chart keeps on each side of a label, in logical pixels at the window's
// rem size.
float axis_label_gap(const kui::Window& window);

// None for a span (max - min) that is zero or not finite. Otherwise the first of
// `nice_step_candidates` around the span whose spacing over `pixel_length` holds its widest
// label and a gap on each side; when none does, the base step (at least 1 with `integer_only`).
std::optional<double> choose_axis_step(double min, double max, float pixel_length,
                                       bool integer_only, const AxisStepFit& fit);

}  // namespace kelvanor::desk::axis
