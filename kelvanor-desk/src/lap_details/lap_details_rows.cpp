/*
 * Prepares what the table's rows show: groups with their rows in order, row backgrounds, and fonts
 * with their sizes. The text metrics and the width function belong together, since
 * measure_lap_details_columns feeds one into the other to size the columns.
 */
#include "kelvanor-desk/lap_details/lap_details_rows.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/line_width.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace {

constexpr std::uint32_t striped_row_rgb = 0x0E0E0E;
constexpr std::uint32_t plain_row_rgb = 0x000000;
constexpr int number_font_weight = 400;

// At a rem size twice design_px_per_rem, a token of 12 becomes 24.
kui::Pixels at_window_rem(float token_px, const kui::Window& window) {
    return token_px * (window.rem_size() / orsolt::ui::design::design_px_per_rem);
}

}  // namespace

// An entry without rows gives no group, so no title stands alone.
std::optional<LapDetailsGroup> build_lap_details_group(const LapDetailsEntry& entry,
                                                       const RowOrder& order,
                                                       const OutingFlagLookup& outing_flag) {
    if (entry.rows.empty())
        return std::nullopt;
    LapDetailsGroup group;
    // The flag is looked up only for a real outing and when a lookup was given; an outing the
    // lookup does not know gets 0.
    if (!entry.outing.is_none() && outing_flag)
        group.outing_flag = outing_flag(entry.outing).value_or(0);
    group.rows = entry.rows;
    // Rows that compare equal keep the entry's order. Without an order all rows do.
    if (order)
        std::stable_sort(group.rows.begin(), group.rows.end(), order);
    // Excluded rows stay in the group and are only left out of this count.
    group.counted_rows = static_cast<std::size_t>(std::count_if(
        group.rows.begin(), group.rows.end(), [](const LapDetailsRow& r) { return !r.excluded; }));
    group.title = entry.outing.is_none() ? kui::SharedString(global_optimal_title) : entry.label;
    group.outing = entry.outing;
    return group;
}

// Hovering wins over selection, and selection wins over the stripes.
kui::Hsla lap_row_background(bool striped, bool selected, bool hovered) {
    if (hovered)
        return orsolt::ui::design::design_color("hover");
    if (selected)
        return orsolt::ui::design::design_color("selected");
    return kui::rgb(striped ? striped_row_rgb : plain_row_rgb);
}

// The label font comes wholly from its type role, while the number font takes only its size from
// one; its family and weight are fixed here. Sizes are scaled to the window, so they must be
// fetched again when its rem size changes.
LapDetailsTextMetrics lap_details_text_metrics(const kui::Window& window) {
    using orsolt::ui::design::TypeRole;
    const auto& label = orsolt::ui::design::design_type_spec(TypeRole::L1);
    const auto& number = orsolt::ui::design::design_type_spec(TypeRole::TableNumber);
    LapDetailsTextMetrics metrics;
    metrics.label_font.family = kui::SharedString(label.font_family);
    metrics.label_font.weight.value = static_cast<int>(label.weight);
    metrics.number_font.family = "Noto Sans Mono";
    metrics.number_font.weight.value = number_font_weight;
    metrics.number_font.style = kui::FontStyle::normal;
    metrics.label_size = at_window_rem(label.size_px, window);
    metrics.number_size = at_window_rem(number.size_px, window);
    metrics.label_line_height = at_window_rem(label.line_height_px, window);
    return metrics;
}

kui::Pixels measure_text_width(kui::App& app, std::string_view text, const kui::Font& font,
                               kui::Pixels size) {
    return kui::line_width(app.text_system(), text, font, size);
}

}  // namespace kelvanor::desk
