#pragma once
// Painting a histogram widget's charts from its prepared data: the group means behind, each
// lap's bars (one chart per lap, or every lap side by side), and with axes shown the value axis
// under the bars and the count or time axis beside them.

#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk/widgets/histogram/histogram_data.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/interactivity.hpp"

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

// The width of the count labels' column in rems; 0 without axes or counts. The step the axis
// takes depends on the plot's height, so the column is as wide as the widest label of every step
// it may take: the logarithmic ticks, or each candidate step of a linear axis (whole numbers
// only when counting samples). A resize then never makes the labels outgrow their column.
float histogram_label_rems(const HistogramData& data, bool show_axes, bool time_weighted,
                           kui::Window& window, kui::App& app);

// The tooltip of a bucket's hover cell: the bucket's range on its first line, its count or time
// on the second.
kui::TooltipBuilder bucket_tooltip(BucketTooltip tip);

// One chart: lap `lap` of the data (multiple mode), or every lap side by side (none).
kui::Canvas histogram_canvas(std::shared_ptr<const HistogramData> data,
                             std::optional<std::size_t> lap, HistogramPaintStyle style);

}  // namespace kelvanor::desk::widgets
