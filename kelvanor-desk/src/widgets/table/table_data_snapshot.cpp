/*
 * Copies a lap table's saved settings and prepared rows into one WidgetDataSnapshot.
 * table_data_snapshot first has the view prepare its data, then turns the entries it gets into
 * group rows and lap rows in the same order. The entries name their laps by key only, so a map
 * built once per snapshot from the selection and the files panel resolves those keys. The columns
 * come from flatten_table_columns, which takes the unit lookup as a function and so needs no view.
 */
#include "kelvanor-desk/widgets/table/table_data_snapshot.hpp"

#include <unordered_map>

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/lap_sources.hpp"
#include "kelvanor-desk/widgets/table/table_labels.hpp"
#include "kelvanor-desk/widgets/widget_data_inputs.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;

// There is no default case, so a compiler can warn when a new mark has no mapping. A value outside
// the listed marks falls through to the final return and gives no highlight.
BestHighlight highlight_of(TableBestMark mark) {
    switch (mark) {
        case TableBestMark::overall:
            return BestHighlight::overall;
        case TableBestMark::outing:
            return BestHighlight::outing;
        case TableBestMark::selection:
            return BestHighlight::selection;
        case TableBestMark::none:
            break;
    }
    return BestHighlight::none;
}

// Serves lap rows and their sector rows alike; sector_index stays empty unless the row carries a
// sector.
TableRowInput row_input(const TableDataRow& row) {
    TableRowInput input{.label = row.label,
                        .time = row.time,
                        .time_text = row.time_text,
                        .complete = row.counts_for_best,
                        .optimal = row.is_optimal,
                        .cells = {},
                        .sector_index = std::nullopt,
                        .time_best = highlight_of(row.time_best)};
    if (row.sector)
        input.sector_index = *row.sector;
    input.cells.reserve(row.cells.size());
    for (const TableDataCell& cell : row.cells)
        input.cells.push_back(
            {.value = cell.value, .text = cell.text, .best = highlight_of(cell.best)});
    return input;
}

// Every lap a table can show, by its key: the selected laps and the laps of the files panel.
std::unordered_map<std::uint64_t, LapHandle> laps_by_key(const kui::App& app,
                                                         const SelectedLaps& selection) {
    std::unordered_map<std::uint64_t, LapHandle> laps;
    // emplace keeps the entry already there, so a lap that is both selected and listed in the
    // panel keeps the handle from the selection.
    for (const LapHandle& lap : ordered_laps(selection))
        laps.emplace(lap.id(), lap);
    // Without a files panel only the selected laps can be resolved.
    if (const auto panel = files_panel(app))
        for (const LapSourceGroup& group : lap_source_groups(panel->read(app), app))
            for (const LapHandle& lap : group.laps)
                laps.emplace(lap.id(), lap);
    return laps;
}

LapRecordInput lap_of(const kui::App& app, const SelectedLaps& selection,
                      const std::unordered_map<std::uint64_t, LapHandle>& laps, std::uint64_t key) {
    // A key that is not found still gives a record, with no identity and an empty name, so the
    // caller keeps the row and its cells.
    const auto found = laps.find(key);
    if (found != laps.end())
        return lap_record_input(app, selection, found->second);
    // A lap gone from the program since the rows were prepared.
    return {
        .selection_colour = std::nullopt, .identity = std::nullopt, .name = {}, .reference = false};
}

bool shows_current(const std::vector<TableColumnInput>& columns) {
    for (const TableColumnInput& column : columns)
        if (const auto* kind = std::get_if<wr::AggregationKind>(&column.aggregation.value))
            if (*kind == wr::AggregationKind::current)
                return true;
    return false;
}

bool has_visible_name(const std::optional<std::string>& name) {
    return name && name->find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

// Gives one column per aggregation, in metric order and then aggregation order, the same flat
// counting as table_sort_cell. Metrics with 2, 0 and 3 aggregations give five columns whose
// metric_index runs 0, 0, 2, 2, 2; the metric without aggregations has no column but still uses up
// its index.
std::vector<TableColumnInput> flatten_table_columns(
    const std::vector<wr::PersistedTableMetric>& metrics,
    const std::function<std::string(std::size_t)>& unit_of) {
    std::vector<TableColumnInput> columns;
    for (std::size_t m = 0; m < metrics.size(); ++m) {
        const wr::PersistedTableMetric& metric = metrics[m];
        const std::string unit = unit_of(m);
        const std::string metric_header = table_metric_label(metric, unit);
        std::optional<std::string> channel;
        if (metric.channel.channel)
            channel = metric.channel.channel->label();
        // A name of whitespace alone is passed on as no name. A visible name is passed on with its
        // surrounding spaces, while metric_header holds the trimmed one.
        for (const SavedAggregation& aggregation : metric.aggregations)
            columns.push_back({.metric_header = metric_header,
                               .unit = aggregation_value_unit(aggregation, unit),
                               .header = table_aggregation_label(aggregation, unit),
                               .name = has_visible_name(metric.name) ? metric.name : std::nullopt,
                               .channel = channel,
                               .aggregation = aggregation,
                               .metric_index = m,
                               .better = metric.better});
    }
    return columns;
}

WidgetDataSnapshot table_data_snapshot(widgets::TableView& table, kui::Window& window,
                                       kui::App& app, std::size_t max_rows, bool include_sectors) {
    TableDataRead read = table.prepare_data(window, app, max_rows, include_sectors);
    const wr::PersistedTableWidget& saved = table.saved();
    const SelectedLaps& selection = app.global<SelectedLapsEntity>().entity.read(app);
    const auto laps = laps_by_key(app, selection);
    TableDataSnapshot snapshot{
        .name = saved.name,
        .columns = flatten_table_columns(saved.metrics,
                                         [&](std::size_t m) { return table.unit_label(m); }),
        .rows = {},
        .sort = saved.sort,
        .sorted_column = read.sort_column,
        .total_rows = read.total_rows,
        .cursor = std::nullopt,
        .scope = saved.scope,
        .include_sectors = include_sectors};
    // The cursor is read only if a column shows the value at it; otherwise the snapshot's cursor
    // stays empty.
    if (shows_current(snapshot.columns)) {
        const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
        snapshot.cursor = cursor_input(cursor.axis, cursor.value);
    }
    snapshot.rows.reserve(read.rows.size());
    for (const TableDataEntry& entry : read.rows) {
        // The group is tested first, so an entry that has one becomes a group row whatever else it
        // holds. An entry with neither group nor lap is dropped, so the snapshot can hold fewer
        // rows than were read.
        if (entry.group) {
            snapshot.rows.emplace_back(TableGroupRow{.name = entry.group->name,
                                                     .lap_count = entry.group->laps,
                                                     .expanded = entry.group->expanded});
            continue;
        }
        if (!entry.lap)
            continue;
        const TableDataLap& lap = *entry.lap;
        // Laps of a collapsed group are not left out but marked as not visible, and the sectors
        // that were read are added even when sectors_expanded is false. A reader that wants what
        // is on screen has to test both flags.
        TableLapRow row{.lap = lap_of(app, selection, laps, lap.lap_key),
                        .cells = row_input(lap.row),
                        .sectors = {},
                        .visible = lap.group_expanded,
                        .sectors_expanded = lap.sectors_expanded};
        for (const TableDataRow& sector : lap.sectors)
            row.sectors.push_back(row_input(sector));
        snapshot.rows.emplace_back(std::move(row));
    }
    // The revisions and the time are left at 0 here; only pending is carried over from the read.
    return {.data = std::move(snapshot),
            .workspace_revision = 0,
            .selection_revision = 0,
            .computed_at_unix_ms = 0,
            .pending = read.pending};
}

}  // namespace kelvanor::desk
