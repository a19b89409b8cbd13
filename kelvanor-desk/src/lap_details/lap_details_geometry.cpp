#include "kelvanor-desk/lap_details/lap_details_geometry.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "kelvanor-desk/lap_details/lap_details_table.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// The table's own geometry is written over the design base of 14 pixels.
float design_rems(float design_px) {
    return design_px / design::design_px_per_rem;
}

float window_px(float design_px, const kui::Window& window) {
    return design_px * window.rem_size() / design::design_px_per_rem;
}

float geometry_px(const char* token) {
    return design::design_geometry(token) * design::design_px_per_rem;
}

}  // namespace

std::vector<float> measure_lap_details_columns(const LapDetailsModel& model, kui::Window& window,
                                               kui::App& app) {
    const LapDetailsTextMetrics text = lap_details_text_metrics(window);
    std::vector<std::string> labels;
    for (const auto& sector : model.sectors)
        labels.push_back(sector.label);
    labels.insert(labels.end(), model.metric_labels.begin(), model.metric_labels.end());
    const float padding =
        window_px(2 * geometry_px("table_padding_x") + geometry_px("table_divider_width"), window);
    const float glyph = window_px(geometry_px("sort_glyph") + geometry_px("sort_gap"), window);
    std::vector<float> widths;
    for (std::size_t c = 0; c < labels.size(); ++c) {
        float width = measure_text_width(app, labels[c], text.label_font, text.label_size) + glyph;
        for (const auto& group : model.groups)
            for (const auto& row : group.rows) {
                const bool sector = c < model.sectors.size();
                const auto& values = sector ? row.sector_values : row.metric_values;
                const std::size_t index = sector ? c : c - model.sectors.size();
                if (index < values.size())
                    width = std::max(width, measure_text_width(app, values[index].text,
                                                               text.number_font, text.number_size));
            }
        widths.push_back(width + padding);
    }
    return widths;
}

kui::Size lap_details_table_size(const std::vector<LapDetailsGroup>& groups, float total_width_px,
                                 float rem_px) {
    std::size_t rows = 0;
    std::size_t group_rows = 0;
    std::size_t gaps = 0;
    for (const LapDetailsGroup& group : groups) {
        if (outing_entity_of(group.outing) != 0)
            ++group_rows;
        else if (rows > 0 && !group.rows.empty())
            ++gaps;
        rows += group.rows.size();
    }
    const float scrollbar = design_rems(lap_details_scrollbar_design_px);
    const float width_rems = 2 * design::design_geometry("domain_table_inset_x") + scrollbar;
    const float title_bar_rems =
        design::design_geometry("icon_tile") + 2 * design::design_geometry("dialog_padding");
    const float height_rems =
        design_rems(1) + title_bar_rems + 2 * design::design_geometry("domain_table_inset_y") +
        design::design_geometry("domain_table_header") +
        static_cast<float>(group_rows) * design_rems(lap_details_group_row_design_px) +
        static_cast<float>(rows) * design::design_geometry("domain_table_row") +
        static_cast<float>(gaps) * design_rems(lap_details_optimal_gap_design_px) + scrollbar;
    return {total_width_px + width_rems * rem_px, height_rems * rem_px};
}

std::optional<float> column_scroll_target(const std::vector<float>& widths, std::size_t column,
                                          float current_px, float free_px) {
    if (column >= widths.size())
        return std::nullopt;
    const float left = std::accumulate(widths.begin(), widths.begin() + column, 0.F);
    const float right = left + widths[column];
    if (widths[column] > free_px || left < current_px)
        return left;
    if (right > current_px + free_px)
        return right - free_px;
    return current_px;
}

}  // namespace kelvanor::desk
