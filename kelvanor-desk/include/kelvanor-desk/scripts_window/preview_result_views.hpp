#pragma once
// The result area's views of a preview result: a chart of a replayed math channel, the list of
// an event script's events, or one line per lap of an aggregation, each line with a bar of the
// lap's value against the other laps; then the run's summary figures and its diagnostics.

#include <memory>
#include <string>

#include "kelvanor-desk-model/math_channels/preview_result.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

// What every lap line of one aggregation result shares: the range the bars cover, where the
// bars' base (zero) lies in it, the colour of texts without a value and the result's unit.
struct AggregationRowContext {
    double value_min = 0.0;
    double value_span = 0.0;
    float zero_fraction = 0.0F;
    kui::Hsla muted_color{};
    std::string unit{};
};

// The range over the laps that have a value, always holding zero; a span of at least the
// smallest positive normal double.
AggregationRowContext aggregation_row_context(const PreviewResult& result);

// A bar's left edge and width as fractions of its track, from the base towards the value.
struct BarExtent {
    float left = 0.0F;
    float width = 0.0F;
};
BarExtent aggregation_bar_extent(double value, const AggregationRowContext& context);

// One lap line: label, lap time, the bar track (a bar only when the lap has a value) and the
// value, in "danger" for a failed lap and in the muted colour for a lap without a value.
kui::AnyElement render_aggregation_data_row(const PreviewLapRow& row,
                                            const AggregationRowContext& context);

// The kind's view, the summary rows and one notice per message, in that order.
kui::AnyElement render_preview_result(std::shared_ptr<const PreviewResult> result);

}  // namespace kelvanor::desk
