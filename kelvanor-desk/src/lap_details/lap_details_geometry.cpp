/*
 * Works out how wide, how tall and how far scrolled the lap details table is. Column widths come
 * from measuring the model's text, and their sum feeds both the preferred size and the limits of
 * the horizontal scroll. The frozen columns are not in those widths, so callers add their width or
 * take it off separately. Lengths pass between design pixels, rems and window pixels, and a result
 * is only right when each value is converted once.
 */
#include "kelvanor-desk/lap_details/lap_details_geometry.hpp"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

#include "kelvanor-desk/files_panel/files_panel.hpp"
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

// Scales with the window's rem size: 10 design pixels stay 10 when that size equals
// design_px_per_rem and become 20 when it is twice as large.
float window_px(float design_px, const kui::Window& window) {
    return design_px * window.rem_size() / design::design_px_per_rem;
}

// Geometry tokens are held in rems, so they are turned back into design pixels here before
// window_px can scale them.
float geometry_px(const char* token) {
    return design::design_geometry(token) * design::design_px_per_rem;
}

}  // namespace

// Gives one width per scrolling column, sectors first and metrics after them. place_columns counts
// on this order when it turns a metric index into a column index.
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
        // Room for the sort glyph is added to each label, sorted or not, so a change of sorting
        // does not change the widths. Cell texts compete without it.
        float width = measure_text_width(app, labels[c], text.label_font, text.label_size) + glyph;
        for (const auto& group : model.groups)
            for (const auto& row : group.rows) {
                const bool sector = c < model.sectors.size();
                const auto& values = sector ? row.sector_values : row.metric_values;
                // With 3 sectors, column 4 reads metric value 1.
                const std::size_t index = sector ? c : c - model.sectors.size();
                // A row may hold fewer values than there are columns; the label and the other rows
                // then decide the width.
                if (index < values.size())
                    width = std::max(width, measure_text_width(app, values[index].text,
                                                               text.number_font, text.number_size));
            }
        widths.push_back(width + padding);
    }
    return widths;
}

// total_width_px is already in window pixels and covers the frozen and scrolling columns. The rest
// is summed in rems and scaled once by rem_px at the end.
kui::Size lap_details_table_size(const std::vector<LapDetailsGroup>& groups, float total_width_px,
                                 float rem_px) {
    std::size_t rows = 0;
    std::size_t group_rows = 0;
    std::size_t gaps = 0;
    for (const LapDetailsGroup& group : groups) {
        // A group with an outing entity takes a header row. One without takes a gap instead, and
        // only when it has rows and rows came before it. An outing with 5 rows followed by a group
        // of 1 row without an outing gives 6 rows, 1 header and 1 gap.
        if (outing_entity_of(group.outing) != 0)
            ++group_rows;
        else if (rows > 0 && !group.rows.empty())
            ++gaps;
        // Added after the gap check, which must see only the rows of earlier groups.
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

// Finds the smallest scroll that brings a column into view. With widths 100, 80 and 120, 150 free
// and a scroll of 0, column 1 ends at 180 and the result is 30. A column already in view returns
// the current scroll, and an index past the end returns nothing.
std::optional<float> column_scroll_target(const std::vector<float>& widths, std::size_t column,
                                          float current_px, float free_px) {
    if (column >= widths.size())
        return std::nullopt;
    const float left = std::accumulate(widths.begin(), widths.begin() + column, 0.F);
    const float right = left + widths[column];
    // A column wider than the free space cannot fit, so its start is shown.
    if (widths[column] > free_px || left < current_px)
        return left;
    if (right > current_px + free_px)
        return right - free_px;
    return current_px;
}

float LapDetailsTable::scroll_width() const {
    return std::accumulate(column_widths.begin(), column_widths.end(), 0.F);
}

// Serves a pending metric request once the body shows more than the frozen columns, then keeps
// the columns between their start and the place where their end meets the body's right edge.
// Before the body was first laid out its width is unknown, so only the columns' start and end
// bound the scroll.
float LapDetailsTable::place_columns(const kui::Window& window) {
    const float free_px = *body_width_px - window_px(lap_details_frozen_design_px, window);
    if (scroll_to_metric && free_px > 0) {
        const std::size_t column = model->sectors.size() + *scroll_to_metric;
        // Cleared before the lookup, so a request for a column that no longer exists is dropped
        // instead of being tried on each layout.
        scroll_to_metric.reset();
        if (auto target = column_scroll_target(column_widths, column, scroll_x_px, free_px))
            scroll_x_px = *target;
    }
    // Columns of 600 in a free space of 400 can scroll by 200, and columns that fit cannot scroll
    // at all.
    const float max_scroll =
        *body_width_px > 0 ? std::max(0.F, scroll_width() - free_px) : scroll_width();
    // Clamped on each call, since columns may have narrowed or the body widened since the scroll
    // was set.
    scroll_x_px = std::clamp(scroll_x_px, 0.F, max_scroll);
    return max_scroll;
}

// The host sizes the table from what it reports; a change redraws the host.
void LapDetailsTable::report_preferred_size(const kui::Window& window,
                                            kui::Context<LapDetailsTable>& cx) {
    const kui::Size size = lap_details_table_size(
        model->groups, window_px(lap_details_frozen_design_px, window) + scroll_width(),
        window.rem_size());
    // An unchanged size must not notify, or each report would ask for another redraw.
    if (preferred_size && preferred_size->width == size.width &&
        preferred_size->height == size.height)
        return;
    preferred_size = size;
    cx.notify();
}

// The table keeps to its preferred height, within the part of the window a dialog may take
// (a tenth of the window stays free above it and below it). The settings' copy keeps a fixed
// height, which leaves room for the settings below it.
kui::AbsoluteLength LapDetailsTable::table_height(const kui::Window& window) const {
    if (headerless)
        return kui::rems(lap_details_headerless_height_rems);
    const float available =
        window.viewport_size().height * (1 - 2 * lap_details_dialog_margin_share);
    // Until a size has been reported the table takes all the available height.
    return kui::px(std::min(preferred_size ? preferred_size->height : available, available));
}

// The index counts metrics only; place_columns adds the sectors. A set skip_next_metric_request
// swallows one request and is cleared by doing so.
void LapDetailsTable::request_metric_scroll(std::size_t metric) {
    if (std::exchange(skip_next_metric_request, false))
        return;
    scroll_to_metric = metric;
}

// Answers with the reported size when there is one. Before that it builds a model and measures it,
// adding the frozen columns and column sum just as report_preferred_size does. Without a files
// panel the size is empty.
kui::Size lap_details_preferred_size(const LapDetailsTable& table, kui::Window& window,
                                     kui::App& app) {
    if (table.preferred_size)
        return *table.preferred_size;
    auto panel = table.files_panel.upgrade();
    if (!panel)
        return {};
    const LapDetailsModel model =
        build_lap_details_model(app, app.read(*panel), *lap_details_preferences_of(table, app),
                                &table.script_values.values());
    const std::vector<float> widths = measure_lap_details_columns(model, window, app);
    return lap_details_table_size(model.groups,
                                  window_px(lap_details_frozen_design_px, window) +
                                      std::accumulate(widths.begin(), widths.end(), 0.F),
                                  window.rem_size());
}

}  // namespace kelvanor::desk
