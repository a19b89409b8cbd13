/*
 * Picks the distance between axis ticks by trying candidate steps in order and taking the first
 * whose ticks leave room for their labels. Each trial builds the ticks the chart would have with
 * that step and measures their text, so a step that makes longer labels needs wider spacing.
 */
#include "kelvanor-desk/axis/axis_step_choice.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kelvanor-desk/axis/axis_chart_layout.hpp"
#include "kelvanor-desk/axis/axis_chart_painting.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::axis {
namespace {

// Whether ticks `step` apart, over `span` drawn on `pixel_length`, leave room for the widest
// label the axis draws with that step.
bool axis_step_fits(double step, double span, float pixel_length, const AxisStepFit& fit) {
    AxisChart labelled = fit.chart;
    labelled.step = step;
    std::vector<std::string> labels;
    for (AxisTick& tick : compute_axis_ticks(labelled))
        labels.push_back(std::move(tick.label));
    const float widest = widest_axis_label_width(labels, fit.window, fit.app);
    const auto spacing = static_cast<float>(step / span) * pixel_length;
    return spacing >= 2.0F * fit.gap + widest;
}

}  // namespace

float axis_label_gap(const kui::Window& window) {
    return AxisChartMetrics{.rem = window.rem_size()}.gap();
}

std::optional<double> choose_axis_step(double min, double max, float pixel_length,
                                       bool integer_only, const AxisStepFit& fit) {
    const double span = std::fabs(max - min);
    // The negated comparison refuses a NaN span as well as a zero one.
    if (!(span > 0.0) || !std::isfinite(span))
        return std::nullopt;
    // A span of 50 gives 25 when halved, so the base is 10. A span too small to halve gives a base
    // of 0, refused below.
    const double base = std::pow(10.0, std::floor(std::log10(0.5 * span)));
    if (!(base > 0.0) || !std::isfinite(base))
        return std::nullopt;
    for (const double step : nice_step_candidates(base, integer_only))
        if (axis_step_fits(step, span, pixel_length, fit))
            return step;
    // No candidate fitted, so the base is used anyway, raised to at least 1 on an integer axis.
    return integer_only ? std::max(base, 1.0) : base;
}

}  // namespace kelvanor::desk::axis
