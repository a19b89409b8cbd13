// Drawing the lap table widget: two header rows (the toggles and each metric's label, then the
// sort headers), then the body of lap groups with their lap rows and, under an expanded lap, its
// sector rows. Everything scrolls sideways together with a horizontal wheel (or shift and the
// wheel) or the scrollbar along the bottom; the rows scroll vertically under the header.

#include <fmt/format.h>

#include <algorithm>
#include <numbers>
#include <utility>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/components/lap_markers/lap_markers.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/widgets/table/table_labels.hpp"
#include "kelvanor-desk/widgets/table/table_row_order.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

using orsolt::ui::IconName;

namespace {

// Keeps the width the columns are shown at; a change draws the table again. A wider widget or
// narrower columns leave less to scroll: the columns then move back so that none is left
// hidden at the start beside an empty end.
kui::AnyElement width_probe(std::shared_ptr<TableColumnScroll> scroll, float columns_width_px) {
    // The canvas callback is given the bounds the probe was laid out at, a width that is not known
    // while render builds the elements. With columns 900 px wide and a widget grown from 500 to
    // 700 px, furthest drops from 400 to 200, so a position of 350 moves back to 200.
    auto probe =
        kui::canvas([scroll, columns_width_px](kui::Bounds bounds, kui::Window& window, kui::App&) {
            const float furthest = std::max(0.0F, columns_width_px - bounds.size.width);
            // The second test catches columns that got narrower while the widget kept its width.
            // After the two assignments neither test holds for the same sizes, so the refresh
            // leads to one more frame and not to an endless run of them.
            if (scroll->view_width_px != bounds.size.width || scroll->position_px > furthest) {
                scroll->view_width_px = bounds.size.width;
                scroll->position_px = std::min(scroll->position_px, furthest);
                window.refresh();
            }
        });
    // Out of the flow and stretched over its positioned parent, the probe takes no room from the
    // table and measures the width of the whole widget.
    probe.absolute().inset(kui::px(0));
    return kui::into_any(std::move(probe));
}

namespace wr = application::records::widgets;
namespace design = orsolt::ui::design;
using Weak = kui::WeakEntity<TableView>;

// Heights in design pixels. The row and group heights serve twice, for the drawn elements and for
// the sums in body_lines, so both places have to use the same constant.
constexpr float row_px = 22;
constexpr float header_row_px = 20;
constexpr float group_row_px = 24;
constexpr float empty_row_px = 44;
constexpr float quarter_turn = std::numbers::pi_v<float> / 2;

// Goes through rems, so a length given here grows with the window's rem size. Column widths do not
// come this way: they are already in pixels and go straight to kui::px.
kui::AbsoluteLength dp(float px) {
    return kui::rems(px / design::design_px_per_rem);
}

// Notifies after the change whether or not it altered anything, so a handler that uses this needs
// no redraw of its own, and one that fires often should test first whether there is anything to
// do.
void update(const Weak& weak, kui::App& app, const std::function<void(TableView&)>& change) {
    (void)app.update(weak, [&](TableView& t, kui::Context<TableView>& cx) {
        change(t);
        cx.notify();
    });
}

// What every element of one frame reads.
struct Frame {
    // The references point at locals of render and at members of the view, so a Frame must not
    // outlive the render call. Click handlers run later and therefore copy the weak handle and
    // plain keys out of it, never the Frame itself.
    const TableView& view;
    const PreparedTable& table;
    const std::vector<TableColumnSource>& columns;
    const std::vector<TableCellColumn>& cells;
    const BestMetricValues& best;
    const SelectedLaps& selection;
    // Each column's unit label, read once for the frame's two header rows.
    const std::vector<std::string>& units;
    // The loaded outings that came from the cloud: their groups carry the cloud icon.
    const std::vector<kui::EntityId>& cloud_outings;
    Weak weak;
};

// An outing is from the cloud when it was imported from a completed download; a closed outing
// is in no list.
std::vector<kui::EntityId> outings_from_cloud(const kui::App& app) {
    // Stays empty when there is no files panel; group headers then show no cloud icon.
    std::vector<kui::EntityId> ids;
    if (const auto panel = files_panel(app))
        for (const kui::Entity<LoadedOuting>& outing : panel->read(app).outings)
            if (outing.read(app).download)
                ids.push_back(outing.id());
    return ids;
}

// The width is fixed in pixels and the cell neither grows nor shrinks, which is what keeps header
// cells and row cells of the same column in line. Longer text is cut at the cell's edge.
kui::Div text_cell(const std::string& text, std::string_view colour, float width, bool mono,
                   int weight = 400) {
    auto cell = kui::div();
    design::apply_type_spec(std::move(cell), design::TypeRole::T1);
    if (mono)
        cell.font_family("Noto Sans Mono");
    cell.flex()
        .flex_none()
        .items_center()
        .h_full()
        .w(kui::px(width))
        .px(dp(6))
        .overflow_hidden()
        .font_weight(weight)
        .text_color(design::design_color(colour))
        .child(kui::text(kui::SharedString(text)));
    return cell;
}

// The icon points right and is turned by a quarter to point down when expanded. The size given is
// that of the box around it; the icon itself stays at 16.
kui::Div chevron(bool expanded, float size_px) {
    auto icon = kui::div();
    icon.flex().flex_none().items_center().justify_center().size(dp(size_px));
    icon.child(kui::svg()
                   .path(IconName::path(IconName::figma_chevron_right))
                   .rotate(expanded ? quarter_turn : 0.0F)
                   .size(dp(16))
                   .text_color(design::design_color("support")));
    return icon;
}

// ---- header

// What a click on one of the header's fold toggles does to its items.
struct FoldTooltips {
    const char* collapse;
    const char* expand;
};
constexpr FoldTooltips files_tooltips{"Collapse all files", "Expand all files"};
constexpr FoldTooltips laps_tooltips{"Collapse all laps", "Expand all laps"};

// The chevron shows the present state while the tooltip names what a click would do, so the two
// read as opposites. A disabled button keeps its label and tooltip but gets no click handler and
// no pointer cursor.
kui::Div toggle_button(std::string id, std::string label, FoldTooltips tooltips, bool all_expanded,
                       bool enabled, std::function<void(TableView&)> toggle, const Weak& weak) {
    auto button = kui::div();
    design::apply_type_spec(std::move(button), design::TypeRole::T1);
    button.id(kui::ElementId(kui::SharedString(id)))
        .flex()
        .flex_row()
        .items_center()
        .gap(dp(2))
        .h_full()
        .text_color(design::design_color(enabled ? "support" : "disabled_foreground"))
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(label))
        .child(chevron(all_expanded, 16))
        .child(kui::text(kui::SharedString(label)))
        .tooltip(orsolt::ui::text_tooltip(
            kui::SharedString(all_expanded ? tooltips.collapse : tooltips.expand)));
    if (enabled)
        button.cursor_pointer().on_click([weak, toggle](const kui::ClickEvent&, kui::Window&,
                                                        kui::App& a) { update(weak, a, toggle); });
    return button;
}

// Starts from false for a table without groups, since the loop alone would report an empty table
// as fully expanded and turn the chevron down beside a disabled button.
bool all_groups_expanded(const Frame& f) {
    bool all = !f.table.groups.empty();
    for (const TableLapGroup& group : f.table.groups)
        all = all && f.view.group_expanded(table_group_key(group));
    return all;
}

// Asks about the laps of the whole table, those inside folded groups too. As with the groups, no
// laps at all counts as not expanded.
bool all_laps_expanded(const Frame& f) {
    bool all = !f.table.members.empty();
    for (const auto& [key, data] : f.table.members)
        all = all && f.view.lap_expanded(key);
    return all;
}

// Spans the lap and the time column together, so that the first metric label after it starts
// exactly above the first metric column.
kui::Div toggle_cell(const Frame& f) {
    auto cell = kui::div();
    cell.flex().flex_row().flex_none().items_center().gap(dp(4)).h_full().w(
        kui::px(f.table.widths.lap_width + f.table.widths.time_width));
    // Group headers are drawn only in the scope of all laps, so in the other scopes there is
    // nothing for a files toggle to fold.
    if (f.view.shown_scope() == wr::TableLapScope::all)
        cell.child(toggle_button(
            "table-toggle-all-files", "Files", files_tooltips, all_groups_expanded(f),
            !f.table.groups.empty(), [](TableView& t) { t.toggle_all_files(); }, f.weak));
    cell.child(toggle_button(
        "table-toggle-all-laps", "Laps", laps_tooltips, all_laps_expanded(f),
        !f.table.members.empty(), [](TableView& t) { t.toggle_all_laps(); }, f.weak));
    return cell;
}

// Full width with the table's width as the minimum: in a wide widget the background reaches the
// far edge, and in a narrow one the strip keeps its length and is scrolled instead of squeezed.
kui::Div header_strip(const Frame& f, bool bottom_border) {
    auto row = kui::div();
    row.flex()
        .flex_row()
        .flex_none()
        .h(dp(header_row_px))
        .w_full()
        .min_w(kui::px(f.table.total_width))
        .bg(design::design_color("panel"));
    if (bottom_border)
        row.border_b(kui::px(1)).border_color(design::design_color("border"));
    return row;
}

kui::Div metric_label_row(const Frame& f) {
    auto row = header_strip(f, false);
    row.child(toggle_cell(f));
    // Runs on through the aggregations of successive metrics, because cell_widths is one flat
    // list. With two aggregations on the first metric and one on the second, the first label is as
    // wide as entries 0 and 1 together and the second as entry 2.
    std::size_t cell = 0;
    for (std::size_t c = 0; c < f.columns.size(); ++c) {
        float width = 0.0F;
        for (std::size_t a = 0; a < f.columns[c].aggregations.size(); ++a)
            width += f.table.widths.cell_widths[cell++];
        // Relies on the columns standing in the order of the saved metrics, one for one; the unit
        // is looked up by the same index.
        const auto& metric = f.view.saved().metrics[c];
        auto label =
            text_cell(table_metric_label(metric, f.units[c]), "support", width, false, 500);
        label.border_l(kui::px(1)).border_color(design::design_color("border"));
        row.child(std::move(label));
    }
    return row;
}

kui::Div sort_header(const Frame& f, std::string id, const std::string& label, float width,
                     wr::TableSortColumn column) {
    const auto& sort = f.view.saved().sort;
    // Without a saved sort this is false, which is what guards the reading of sort->direction
    // further down.
    const bool sorted = sort && same_sort_column(sort->column, column);
    auto cell = text_cell(label, "support", width, false, 500);
    cell.id(kui::ElementId(kui::SharedString(id)))
        .cursor_pointer()
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(id))
        .on_click([weak = f.weak, column](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            (void)a.update(weak, [&](TableView& t, kui::Context<TableView>& cx) {
                // Does not go through update(), whose change gets only the view, while
                // sort_by_column also needs the app.
                t.sort_by_column(column, a);
                cx.notify();
            });
        });
    if (sorted)
        cell.child(kui::div().flex().items_center().justify_center().w(dp(12)).h_full().child(
            kui::svg()
                .path(sort->direction == wr::SortDirection::ascending
                          ? IconName::path(IconName::arrow_up)
                          : IconName::path(IconName::arrow_down))
                .size(dp(12))
                .text_color(design::design_color("support"))));
    return cell;
}

kui::Div sort_header_row(const Frame& f) {
    auto row = header_strip(f, true);
    // The lap column is the default value of the sort column; the time column is its second
    // alternative, chosen by index. Reordering the alternatives would quietly swap what these
    // headers sort by.
    wr::TableSortColumn lap;
    wr::TableSortColumn time;
    time.value.emplace<1>();
    row.child(sort_header(f, "table-sort-lap", "Lap", f.table.widths.lap_width, lap));
    row.child(sort_header(f, "table-sort-time", "Time", f.table.widths.time_width, time));
    // Numbers the metric cells across the whole row. It picks the width and keeps the element ids
    // apart, which the aggregation's index alone could not do, since it starts again at zero for
    // the next metric.
    std::size_t n = 0;
    for (std::size_t c = 0; c < f.columns.size(); ++c) {
        const auto& aggregations = f.columns[c].aggregations;
        for (std::size_t a = 0; a < aggregations.size(); ++a, ++n) {
            wr::TableSortColumn column;
            // The sort refers to the metric by its position among the saved metrics, not by a
            // name, together with the aggregation, as one metric can have several sortable
            // columns.
            column.value =
                wr::SavedMetricSortColumn{.metric_index = c, .aggregation = aggregations[a]};
            auto cell = sort_header(f, fmt::format("table-sort-metric-{}", n),
                                    table_aggregation_label(aggregations[a], f.units[c]),
                                    f.table.widths.cell_widths[n], std::move(column));
            // Only the first aggregation of a metric gets the line, so it continues the one beside
            // the metric's label above and the aggregations of one metric read as a block.
            if (a == 0)
                cell.border_l(kui::px(1)).border_color(design::design_color("border"));
            row.child(std::move(cell));
        }
    }
    return row;
}

// ---- rows

struct RowPlace {
    // Borrowed from the prepared table for the length of one table_row call. at_cursor is null
    // when the view holds no current values for the lap.
    const TableLapRef& ref;
    const TableRow& row;
    const TableCurrentValues* at_cursor;
    bool last_sector = false;
    bool has_sectors = false;
    bool expanded = false;
    bool odd = false;
};

// A lap that is in the selection gets its trace colour, one that is not a faded support colour.
// Sector rows pass their lap's ref, so the bar runs on in one colour through an expanded lap.
kui::Hsla lap_bar_colour(const Frame& f, const TableLapRef& ref) {
    if (const SelectedLapEntry* entry = f.selection.find(ref.lap_key))
        return trace_color(f.selection, entry->lap, true);
    kui::Hsla support = design::design_color("support");
    support.a *= 0.45F;
    return support;
}

// A lap's label starts at 24, after 8 of padding and the 16 of the toggle box. A sector has no
// toggle box and starts at 26, so it sits slightly further in than its lap.
kui::Div label_cell(const Frame& f, const RowPlace& p) {
    auto cell = kui::div();
    cell.flex()
        .flex_row()
        .flex_none()
        .items_center()
        .h_full()
        .w(kui::px(f.table.widths.lap_width))
        .pl(dp(p.row.sector ? 26 : 8))
        .pr(dp(6))
        .overflow_hidden();
    if (!p.row.sector) {
        auto toggle = kui::div();
        toggle.flex().flex_none().items_center().justify_center().size(dp(16));
        // The box is added even when it stays empty, so that labels of laps with and without
        // sectors line up.
        if (p.has_sectors)
            toggle.child(kui::svg()
                             .path(IconName::path(IconName::figma_chevron_right))
                             .rotate(p.expanded ? quarter_turn : 0.0F)
                             .size(dp(12))
                             .text_color(design::design_color("support")));
        cell.child(std::move(toggle));
    }
    auto label = kui::div();
    design::apply_type_spec(std::move(label), design::TypeRole::T1);
    label.font_family("Noto Sans Mono")
        .font_weight(400)
        .text_color(design::design_color("support"))
        .child(kui::text(kui::SharedString(p.row.label)));
    // ref.lap can be null and is tested before its type is read. Sector rows and optimal laps are
    // left out even when the lap behind them is an in- or out-lap.
    const bool partial = !p.row.sector && p.ref.lap && !p.ref.optimal &&
                         (p.ref.lap->lap_type().kind == telemetry::LapKind::InLap ||
                          p.ref.lap->lap_type().kind == telemetry::LapKind::OutLap);
    if (!partial) {
        cell.child(std::move(label));
        return cell;
    }
    // An in- or out-lap's label says so under the pointer.
    label.aria_label(partial_lap_text);
    cell.child(partial_lap_marker(kui::ElementId(kui::SharedString("partial-lap"), p.ref.lap_key),
                                  kui::into_any(std::move(label))));
    return cell;
}

// Lap rows are separated by a line on top and striped by p.odd. Sector rows take the panel
// background instead, and the last of them closes the block with a line below.
kui::Div table_row(const Frame& f, const RowPlace& p) {
    const TableLapScope scope = f.view.shown_scope();
    auto row = kui::div();
    row.relative_position()
        .flex()
        .flex_row()
        .flex_none()
        .h(dp(row_px))
        .w_full()
        .min_w(kui::px(f.table.total_width));
    if (!p.row.sector) {
        row.border_t(kui::px(1)).border_color(design::design_color("border"));
        if (p.odd)
            row.bg(design::design_color("subtle"));
    } else {
        row.bg(design::design_color("panel"));
        if (p.last_sector)
            row.border_b(kui::px(1)).border_color(design::design_color("border"));
    }
    // Placed absolutely against the row, which is why the row is positioned: the bar lies over the
    // left edge and does not push the cells out of line with the header.
    row.child(kui::div()
                  .absolute()
                  .left(kui::px(0))
                  .top(kui::px(0))
                  .bottom(kui::px(0))
                  .w(dp(2))
                  .bg(lap_bar_colour(f, p.ref)));
    row.child(label_cell(f, p));
    auto time = text_cell(p.row.time_text,
                          table_time_color(p.row, p.ref, p.ref.optimal, f.table.best_times, scope),
                          f.table.widths.time_width, true);
    row.child(std::move(time.justify_end()));
    // Counts cells across the metrics as the header rows do. Widths, cell columns and row values
    // are read by this one index, so skipping a cell here without advancing it would shift the
    // ones that follow.
    std::size_t j = 0;
    for (std::size_t c = 0; c < f.columns.size(); ++c) {
        for (std::size_t a = 0; a < f.columns[c].aggregations.size(); ++a, ++j) {
            const bool current = f.cells[j].current;
            // The value chooses the colour and the text is what gets shown; both calls must be
            // given the same row, index and cursor values, or a cell could be coloured for another
            // number than it displays.
            const auto value = table_cell_value(p.row, j, current, p.at_cursor);
            auto cell = text_cell(
                table_cell_text(p.row, j, current, p.at_cursor),
                table_metric_color(value, j, p.row, p.ref, p.row.is_optimal || p.ref.optimal,
                                   f.cells[j], f.best, scope),
                f.table.widths.cell_widths[j], true);
            cell.justify_end();
            if (a == 0)
                cell.border_l(kui::px(1)).border_color(design::design_color("border"));
            row.child(std::move(cell));
        }
    }
    // The whole row is the click target, not just the chevron. Only a lap row that has sectors
    // gets here: sector lines leave has_sectors at false.
    if (p.has_sectors)
        row.id(kui::ElementId(kui::SharedString("table-lap-toggle"), p.ref.lap_key))
            .cursor_pointer()
            .on_click([weak = f.weak, key = p.ref.lap_key](const kui::ClickEvent&, kui::Window&,
                                                           kui::App& a) {
                update(weak, a, [key](TableView& t) { t.toggle_lap(key); });
            });
    return row;
}

// The key is copied into the click handler, because the group itself belongs to data of this frame
// and may be gone when the click comes.
kui::Div group_header(const Frame& f, const TableLapGroup& group, bool expanded) {
    const std::uint64_t key = table_group_key(group);
    auto label = kui::div();
    design::apply_type_spec(std::move(label), design::TypeRole::T1);
    // The label takes the room that is left and may shrink to nothing, so a long name is cut and
    // the icon and the count after it keep their place at the right end.
    label.flex_1()
        .min_w(kui::px(0))
        .overflow_hidden()
        .font_weight(500)
        .text_color(design::design_color("support"))
        .child(kui::text(kui::SharedString(group.label)));
    auto count = kui::div();
    design::apply_type_spec(std::move(count), design::TypeRole::T1);
    count.font_family("Noto Sans Mono")
        .text_color(design::design_color("muted"))
        .child(kui::text(kui::SharedString(std::to_string(group.laps.size()))));
    // Key zero gets a fixed id of its own; other groups carry their key, so their id stays the
    // same when sorting moves them.
    const std::string id =
        key == 0 ? std::string("table-file-group-global") : fmt::format("table-file-group-{}", key);
    auto row = kui::div();
    row.id(kui::ElementId(kui::SharedString(id)))
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(id))
        .flex()
        .flex_row()
        .flex_none()
        .items_center()
        .gap(dp(4))
        .px(dp(4))
        .h(dp(group_row_px))
        .w_full()
        .min_w(kui::px(f.table.total_width))
        .border_b(kui::px(1))
        .border_color(design::design_color("border"))
        .bg(design::design_color("panel"))
        .cursor_pointer()
        .on_click([weak = f.weak, key](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            update(weak, a, [key](TableView& t) { t.toggle_group(key); });
        })
        .child(chevron(expanded, 18))
        .child(std::move(label));
    row = orsolt::ui::hover_bg_token_hover(std::move(row));
    // The first lap stands for the outing of its group. An empty group, or a first lap without an
    // outing key, shows no icon. The conditional yields a temporary optional, which the const
    // reference keeps alive to the end of the function.
    const auto& first = group.laps.empty() ? std::nullopt : group.laps.front().outing_key;
    if (first && std::ranges::find(f.cloud_outings, *first) != f.cloud_outings.end())
        row.child(kui::svg()
                      .path("icons/figma-cloud.svg")
                      .size(dp(14))
                      .flex_none()
                      .text_color(design::design_color("primary")));
    row.child(std::move(count));
    return row;
}

// One line of the body before it is built: a group header (with `group`), or a lap or sector row.
struct BodyLine {
    // Either group is set, or both ref and row are; body_line tells the two kinds apart by group
    // alone. The pointers lead into the ordered groups, the prepared table and the view's current
    // values, none of which may change while the lines are in use.
    const TableLapGroup* group = nullptr;
    const TableLapRef* ref = nullptr;
    const TableRow* row = nullptr;
    const TableCurrentValues* at_cursor = nullptr;
    bool last_sector = false;
    bool has_sectors = false;
    bool expanded = false;
    bool odd = false;
    float height_px = 0;
};

// Lists what is unfolded as plain data with heights, without creating elements, so that body can
// work out which lines are near the view before it pays for building them.
std::vector<BodyLine> body_lines(const Frame& f, const std::vector<TableLapGroup>& groups,
                                 float rem) {
    const bool all = f.view.shown_scope() == wr::TableLapScope::all;
    // Must give the same heights as group_header and table_row set on their elements. If one
    // changes alone, the gaps in body no longer match the rows they replace and the content jumps
    // while scrolling.
    const auto px = [rem](float dp_px) { return dp(dp_px).to_pixels(rem); };
    std::vector<BodyLine> lines;
    // Sector lines advance the counter too, so the stripe of later laps depends on what is open.
    // After a closed first lap the next one has number 1 and is striped; after a first lap opened
    // with three sectors it has number 4 and is not.
    std::size_t counter = 0;
    for (const TableLapGroup& group : groups) {
        // Outside the scope of all laps no header is pushed, so a group folded earlier counts as
        // open; otherwise its laps would be hidden with nothing to click to get them back.
        const bool expanded = !all || f.view.group_expanded(table_group_key(group));
        if (all)
            lines.push_back({.group = &group, .expanded = expanded, .height_px = px(group_row_px)});
        if (!expanded)
            continue;
        for (const TableLapRef& ref : group.laps) {
            // A lap without a prepared entry gets no line and no stripe number, though the count
            // in the group's header still includes it.
            const auto entry = f.table.entries.find(ref.lap_key);
            if (entry == f.table.entries.end())
                continue;
            const auto cursor = f.view.current_values().find(ref.lap_key);
            const TableCurrentValues* at_cursor =
                cursor == f.view.current_values().end() ? nullptr : &cursor->second;
            const auto& sectors = entry->second.sectors;
            const bool lap_open = f.view.lap_expanded(ref.lap_key);
            lines.push_back({.ref = &ref,
                             .row = &entry->second.lap,
                             .at_cursor = at_cursor,
                             .has_sectors = !sectors.empty(),
                             .expanded = lap_open,
                             .odd = counter++ % 2 == 1,
                             .height_px = px(row_px)});
            if (!lap_open)
                continue;
            // Sectors reuse the lap's ref and its cursor values. has_sectors stays false on these
            // lines, so a click on a sector row folds nothing.
            for (std::size_t s = 0; s < sectors.size(); ++s)
                lines.push_back({.ref = &ref,
                                 .row = &sectors[s],
                                 .at_cursor = at_cursor,
                                 .last_sector = s + 1 == sectors.size(),
                                 .odd = counter++ % 2 == 1,
                                 .height_px = px(row_px)});
        }
    }
    return lines;
}

// Dereferences ref and row without a test, which holds because body_lines sets both on any line
// that has no group.
kui::Div body_line(const Frame& f, const BodyLine& line) {
    if (line.group)
        return group_header(f, *line.group, line.expanded);
    return table_row(f, {.ref = *line.ref,
                         .row = *line.row,
                         .at_cursor = line.at_cursor,
                         .last_sector = line.last_sector,
                         .has_sectors = line.has_sectors,
                         .expanded = line.expanded,
                         .odd = line.odd});
}

// Must not shrink: the column would otherwise squeeze the gap and the scroll range with it.
kui::Div gap_of(const Frame& f, float height_px) {
    auto gap = kui::div();
    gap.flex_none().w_full().min_w(kui::px(f.table.total_width)).h(kui::px(height_px));
    return gap;
}

// The rows in the scrolled view and a view's height either side of it are built; the others
// are stood in for by gaps of their height, so that the rows scroll as far as before. Before
// the rows are first painted the window's height stands for the view's.
kui::Div body(const Frame& f, const std::vector<TableLapGroup>& groups, kui::Window& window) {
    const bool all = f.view.shown_scope() == wr::TableLapScope::all;
    const std::vector<BodyLine> lines = body_lines(f, groups, window.rem_size());
    float content = 0;
    for (const BodyLine& line : lines)
        content += line.height_px;
    const kui::ScrollHandle& scroll = f.view.rows_scroll();
    const float view = scroll.bounds().size.height > 0 ? scroll.bounds().size.height
                                                       : window.viewport_size().height;
    // The handle's offset is negative when scrolled down, hence the sign. Clamping matters after
    // rows were folded away: an offset still pointing past the new end would build nothing in
    // view. The inner max keeps the upper limit from falling below zero when the content is
    // shorter than the view.
    const float offset = std::clamp(-scroll.offset().y, 0.0F, std::max(content - view, 0.0F));
    const float built_from = offset - view;
    const float built_to = offset + 2 * view;
    auto column = kui::div();
    column.flex().flex_col().flex_none().w_full().min_w(kui::px(f.table.total_width));
    float top = 0;
    float gap = 0;
    for (const BodyLine& line : lines) {
        const bool built = top + line.height_px > built_from && top < built_to;
        top += line.height_px;
        if (!built) {
            gap += line.height_px;
            continue;
        }
        // Neighbouring skipped lines are merged into one gap, placed just before the next built
        // line. The exchange resets the sum so that it is not added again at the end.
        if (gap > 0)
            column.child(gap_of(f, std::exchange(gap, 0.0F)));
        column.child(body_line(f, line));
    }
    if (gap > 0)
        column.child(gap_of(f, gap));
    // Depends on the table having no laps, not on the list of lines being empty: with every file
    // folded there are laps, and no message appears.
    if (f.table.members.empty()) {
        auto empty = kui::div();
        design::apply_type_spec(std::move(empty), design::TypeRole::T1);
        empty.flex()
            .items_center()
            .flex_none()
            .h(dp(empty_row_px))
            .px(dp(12))
            .w_full()
            .min_w(kui::px(f.table.total_width))
            .text_color(design::design_color("muted"))
            .child(kui::text(all ? "No laps" : "No selected laps"));
        column.child(std::move(empty));
    }
    return column;
}

}  // namespace

kui::AnyElement TableView::render(kui::Window& window, kui::Context<TableView>& cx) {
    kui::App& app = cx.app();
    // Comes before prepared_, saved_ and current_ are read, so that the frame is drawn from the
    // state this leaves behind.
    prepare(window, app);
    // A scope change takes its steps frame by frame until its traces are in.
    if (scope_change_ || !retired_.empty()) {
        // Both conditions are tested again in the next frame, so the requests stop with the first
        // render that finds no scope change and nothing retired.
        cx.notify();
        window.request_animation_frame();
    }
    const auto table = prepared_;  // held for the frame
    const auto columns = column_sources();
    std::vector<std::optional<PerformanceDirection>> better;
    // Parallel to the saved metrics, so it shares the column index with column_sources.
    for (const auto& metric : saved_.metrics)
        better.push_back(metric.better);
    const auto cells = table_cell_columns(columns, better);
    // Is told nothing of what is folded, so folding a file or a lap does not change which values
    // count as best.
    const BestMetricValues best =
        compute_best_metric_values(table->groups, table->entries, current_, cells);
    // A copy that lives as long as order, which only points at it; null there means that no sort
    // is saved.
    const auto sort = saved_.sort;
    const TableOrderInputs order{.sort = sort ? &*sort : nullptr,
                                 .columns = &columns,
                                 .entries = &table->entries,
                                 .current = &current_};
    // The body lines point into this vector, so it has to stay in place until body has returned.
    const auto groups = ordered_table_groups(table->groups, order);
    std::vector<std::string> units;
    for (std::size_t c = 0; c < columns.size(); ++c)
        units.push_back(unit_label(c));
    const std::vector<kui::EntityId> cloud_outings = outings_from_cloud(app);
    const Frame f{.view = *this,
                  .table = *table,
                  .columns = columns,
                  .cells = cells,
                  .best = best,
                  .selection = app.global<SelectedLapsEntity>().entity.read(app),
                  .units = units,
                  .cloud_outings = cloud_outings,
                  .weak = cx.weak_entity()};
    // The minimum height of zero lets the area become shorter than its rows, without which it
    // would grow with them instead of scrolling. The tracked handle is the same one that body
    // reads its offset and height from.
    auto rows = kui::div();
    rows.id(kui::ElementId(kui::SharedString("table-rows"), cx.entity_id()))
        .flex()
        .flex_col()
        .flex_1()
        .min_h(kui::px(0))
        .overflow_y_scroll()
        .track_scroll(rows_scroll_)
        .child(body(f, groups, window));
    // Header rows and body sit in one strip and are moved by one negative margin, so they cannot
    // drift apart sideways: at a position of 120 the strip starts 120 px left of the widget's
    // edge, where the columns area cuts it off.
    auto strip = kui::div();
    strip.flex()
        .flex_col()
        .flex_none()
        .h_full()
        .w_full()
        .min_w(kui::px(table->total_width))
        .ml(kui::px(-columns_scroll_->position_px))
        .child(metric_label_row(f))
        .child(sort_header_row(f))
        .child(std::move(rows));
    // The columns area: as wide as the widget, the strip of all columns moved along it by the
    // column scroll.
    auto columns_area = kui::div();
    columns_area.id(kui::ElementId(kui::SharedString("table-columns")))
        .flex()
        .flex_row()
        .size_full()
        .min_w(kui::px(0))
        .overflow_hidden()
        .child(std::move(strip));
    // Under the pointer the scrollbars stay shown; elsewhere they show while the table scrolls.
    const auto bars =
        hovered_ ? orsolt::ui::ScrollbarShow::Always : orsolt::ui::ScrollbarShow::WhileScrolling;
    // Columns cut by the widget's edge keep their bar shown, so that a cut column reads as one
    // scrolled out of view rather than as a value missing its digits.
    const bool columns_cut = columns_scroll_->view_width_px > 0.0F &&
                             table->total_width > columns_scroll_->view_width_px + 0.5F;
    // While the stored view width is zero nothing counts as cut. The half pixel absorbs rounding:
    // in a view of 600, columns of 600.4 leave the bar to the usual rule, while 601 keep it shown.
    const auto column_bar = columns_cut ? orsolt::ui::ScrollbarShow::Always : bars;
    auto root = kui::div();
    root.id(kui::ElementId(kui::SharedString("table-widget"), cx.entity_id()))
        .relative_position()
        .flex()
        .flex_row()
        .size_full()
        .min_w(kui::px(0))
        .overflow_hidden()
        .on_scroll_wheel(
            [weak = f.weak](const kui::ScrollWheelEvent& event, kui::Window& w, kui::App& a) {
                const kui::Point delta = event.delta.pixel_delta(w.rem_size());
                // With shift held the vertical wheel movement is taken as the sideways one, and
                // the horizontal part is ignored.
                const float dx = event.modifiers.shift ? delta.y : delta.x;
                // A plain vertical wheel step gives zero here and so neither moves the columns nor
                // draws the table again on their account.
                if (dx != 0)
                    update(weak, a, [dx](TableView& t) { t.scroll_by(-dx); });
            })
        .on_hover([weak = f.weak](bool hovered, kui::Window&, kui::App& a) {
            (void)a.update(weak, [hovered](TableView& t, kui::Context<TableView>& cx) {
                // Stores the new state and compares it with the old one in a single step; a
                // repeated report of the same state costs no frame.
                if (std::exchange(t.hovered_, hovered) != hovered)
                    cx.notify();
            });
        })
        .child(std::move(columns_area))
        .child(width_probe(columns_scroll_, table->total_width))
        .child(table_rows_scrollbar(rows_scroll_, dp(2 * header_row_px), bars))
        .child(table_column_scrollbar(columns_scroll_, table->total_width, column_bar));
    return kui::into_any(std::move(root));
}

}  // namespace kelvanor::desk::widgets
