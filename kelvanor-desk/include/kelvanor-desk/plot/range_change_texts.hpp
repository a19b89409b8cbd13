#pragma once
// Texts a plot shows beside its traces: the change of a channel's value across a selected x range
// ("+1.25 km/h"), the longest value label a lap can produce (to reserve a value column's width),
// and the widths of the columns of one axis of the values pane.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

// The two values of a lap at the range's ends, when known, and what formats their change.
struct RangeChangeInput {
    std::optional<double> at_first;
    std::optional<double> at_second;
    bool channel_known = false;  // the trace has a channel
    bool source_available = false;
    std::uint16_t decimals = 0;  // for |change|
    std::string unit_text;
};

// "+" for a change of 0 or more (a negative number has its own sign), the change with its
// decimals, a space before a unit of two or more bytes, the unit; "-" without both values, a
// channel or the lap's source.
std::string range_change_text(const RangeChangeInput& input);

// The two values just below 3 in magnitude that get the most decimals under the default rule.
inline constexpr double widest_label_probe = 2.999999999999999;

// The values whose labels the values pane compares for a lap's cached range [min, max]: the
// maximum and the two probes clamped into the range.
std::vector<double> value_label_candidates(double min, double max);

struct CountedLabel {
    std::size_t chars = 0;
    std::string text;
    friend bool operator==(const CountedLabel&, const CountedLabel&) = default;
};

// The longest label, starting from `start`; among equally long labels the last one wins. Counts
// are code points.
CountedLabel longest_value_label(CountedLabel start, std::span<const double> candidates,
                                 const std::function<std::string(double)>& format);

struct ValuesPaneCell {
    std::string text;
    std::size_t row = 0;
};
struct ValuesPaneColumn {
    std::vector<ValuesPaneCell> cells;
    float label_width = 0.0F;
};
struct ValuesPaneSizes {
    float normal_size = 0.0F;  // role Number
    float marked_size = 0.0F;  // role H2, for the marked row
    float unit_gap = 0.0F;
    float padding = 0.0F;
};
// The width of a text at a font size, upright or italic.
using PaneTextMeasure = std::function<float(std::string_view text, float size, bool italic)>;

// Per column: label width + widest cell (the larger of its upright and italic widths) + the unit
// gap when the column has a label + 2 paddings.
std::vector<float> values_pane_column_widths(std::span<const ValuesPaneColumn> columns,
                                             std::optional<std::size_t> marked_row,
                                             const ValuesPaneSizes& sizes,
                                             const PaneTextMeasure& measure);

}  // namespace kelvanor::desk
