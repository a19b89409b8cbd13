/*
 * Writes the change of a value across a range as text and works out the widths that value labels
 * and pane columns need. Widths come from the formatted texts themselves, counted or measured.
 * value_label_candidates picks the few values worth formatting, and longest_value_label keeps the
 * longest of their texts.
 */
#include "kelvanor-desk/plot/range_change_texts.hpp"

#include <algorithm>
#include <compare>

#include "kelvanor-desk-model/traces/channel_value_text.hpp"
#include "kelvanor-desk/plot/plot_values_layout.hpp"

namespace kelvanor::desk {
namespace {

// The total order also ranks NaN and signed zeros, so argument order does not decide the result.
float larger(float a, float b) {
    return std::strong_order(a, b) < 0 ? b : a;
}

float widest_cell(const ValuesPaneColumn& column, std::optional<std::size_t> marked_row,
                  const ValuesPaneSizes& sizes, const PaneTextMeasure& measure) {
    float widest = 0.0F;
    for (const ValuesPaneCell& cell : column.cells) {
        // The marked row has its own text size, so widths must be measured again when the mark
        // moves.
        const float size = cell.row == marked_row ? sizes.marked_size : sizes.normal_size;
        // A cell may be drawn italic later: it reserves the wider of its two forms.
        widest =
            larger(widest, larger(measure(cell.text, size, false), measure(cell.text, size, true)));
    }
    return widest;
}

}  // namespace

std::string range_change_text(const RangeChangeInput& input) {
    if (!input.at_first || !input.at_second || !input.channel_known || !input.source_available)
        return "-";
    // Adding 0.0 turns a change of -0 (from -0 and +0 ends) into +0, written "+0.00".
    const double delta = (*input.at_second - *input.at_first) + 0.0;
    // Going from 10 to 12.5 puts a plus before 2.5; from 12.5 to 10 the change is -2.5 and gets no
    // prefix.
    const std::string sign = delta >= 0.0 ? "+" : "";
    return sign + traces::format_value_with_unit(delta, input.decimals, input.unit_text);
}

std::vector<double> value_label_candidates(double min, double max) {
    const auto clamped = [&](double v) { return std::max(min, std::min(v, max)); };
    // A probe outside the range becomes the nearer end, so entries can repeat.
    return {max, clamped(-widest_label_probe), clamped(widest_label_probe)};
}

CountedLabel longest_value_label(CountedLabel start, std::span<const double> candidates,
                                 const std::function<std::string(double)>& format) {
    for (double value : candidates) {
        CountedLabel label{.chars = 0, .text = format(value)};
        label.chars = text_chars(label.text);
        // On a tie the later candidate wins; without candidates, start comes back unchanged.
        if (label.chars >= start.chars)
            start = std::move(label);
    }
    return start;
}

std::vector<float> values_pane_column_widths(std::span<const ValuesPaneColumn> columns,
                                             std::optional<std::size_t> marked_row,
                                             const ValuesPaneSizes& sizes,
                                             const PaneTextMeasure& measure) {
    std::vector<float> widths;
    widths.reserve(columns.size());
    for (const ValuesPaneColumn& column : columns) {
        // Without a label there is no gap: cells 30 wide with padding 6 make 42, while a label of
        // 12 and a gap of 4 make 58.
        const float gap = column.label_width > 0.0F ? sizes.unit_gap : 0.0F;
        widths.push_back(column.label_width + widest_cell(column, marked_row, sizes, measure) +
                         gap + 2.0F * sizes.padding);
    }
    return widths;
}

}  // namespace kelvanor::desk
