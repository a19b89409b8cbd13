#pragma once
// Painting a histogram widget's charts from its prepared data: the group means behind, each
// lap's bars (one chart per lap, or every lap side by side), and with axes shown the value axis
// under the bars and the count or time axis beside them.

#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk/widgets/histogram_view.hpp"
#include "ui-framework/canvas.hpp"

namespace kelvanor::desk::widgets {

struct HistogramPaintStyle {
    bool interleaved = false;
    bool show_axes = true;
    bool time_weighted = false;
    std::string unit{};
    float label_rems = 0.0F;  // width of the count label column
};

// The tick step of a linear count axis over [lower, upper] on a plot `height` px high: the
// first candidate step whose ticks lie at least two sevenths of a rem plus a label line apart
// (`line_px` high); else the base step (at least 1 when counting samples). None for an empty
// span.
std::optional<double> count_axis_step(double lower, double upper, float height, float rem,
                                      float line_px, bool time_weighted);

// The width of the count labels' column in rems; 0 without axes or counts.
float histogram_label_rems(const HistogramData& data, bool show_axes, kui::Window& window,
                           kui::App& app);

// One chart: lap `lap` of the data (multiple mode), or every lap side by side (none).
kui::Canvas histogram_canvas(std::shared_ptr<const HistogramData> data,
                             std::optional<std::size_t> lap, HistogramPaintStyle style);

}  // namespace kelvanor::desk::widgets
