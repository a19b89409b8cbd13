/*
 * Converts a widget snapshot into the JSON reply of a read. read_widget_data visits the snapshot's
 * variant, where overloads pick the payload for a value widget, table or histogram, and then adds
 * the fields common to all three. The payload functions turn laps, cells and bins into records,
 * and describe aggregations both as settings and as a readable label. Nothing here touches the app
 * or a window: the snapshot, widget ID and page values are the whole input.
 */
#include "kelvanor-desk/widgets/widget_data_snapshot.hpp"

#include <charconv>
#include <type_traits>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk/widgets/table/table_configuration.hpp"
#include "kelvanor-desk/widgets/table_columns.hpp"
#include "telemetry-lib/aggregation/aggregation.hpp"

namespace kelvanor::desk {

namespace {

using application::Json;
namespace ss = application::records::script_settings;
namespace wr = application::records::widgets;
namespace ts = telemetry::scripting;

std::string shortest(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json channel_record(const std::optional<std::string>& name,
                    const std::optional<std::string>& unit) {
    return Json{{"name", optional_text(name)}, {"unit", optional_text(unit)}};
}

// Takes the snapshot by value because the lap texts are moved out of it.
Json value_payload(ValueDataSnapshot value) {
    Json payload = Json::object();
    payload["name"] = value.name;
    payload["channel"] = channel_record(value.channel_name, value.channel_unit);
    // As the value widget's settings take it (a built-in name, or the library script's path,
    // name and arguments), not the whole saved script.
    payload["aggregation"] =
        ss::AggregationSettingKind::write(aggregation_setting_of(value.aggregation));
    payload["aggregation_label"] = aggregation_label(value.aggregation);
    // Depends on the aggregation as well as the channel: an integral over a channel in "m/s" has
    // the unit "m/s s". An empty result is written as null.
    const std::string unit =
        aggregation_value_unit(value.aggregation, value.channel_unit.value_or(""));
    payload["value_unit"] = unit.empty() ? Json(nullptr) : Json(unit);
    std::vector<ValueWidgetLapEntry> entries;
    entries.reserve(value.laps.size());
    for (ValueLapSnapshot& lap : value.laps)
        entries.push_back({.lap = write_lap_record(lap.lap),
                           .primary = lap.primary,
                           .value = lap.value,
                           .text = std::move(lap.text),
                           .offset = lap.offset});
    Json laps = Json::array();
    for (Json& record : value_widget_lap_entries(entries))
        laps.push_back(std::move(record));
    payload["laps"] = std::move(laps);
    if (value.cursor)
        payload["cursor"] = write_cursor_record(*value.cursor);
    return payload;
}

std::string_view kind_of(const ValueDataSnapshot&) {
    return "value";
}
std::string_view kind_of(const TableDataSnapshot&) {
    return "table";
}
std::string_view kind_of(const HistogramDataSnapshot&) {
    return "histogram";
}

// "none" maps to null only to complete the switch. Cells and rows test for it first and leave the
// key out.
Json highlight_text(BestHighlight best) {
    switch (best) {
        case BestHighlight::overall:
            return "overall";
        case BestHighlight::outing:
            return "outing";
        case BestHighlight::selection:
            return "selection";
        case BestHighlight::none:
            break;
    }
    return nullptr;
}

// The number and its displayed text are independent: a value that is not finite becomes null while
// the text is kept.
Json write_table_cell_record(const TableCellInput& cell) {
    Json record = Json::object();
    record["value"] = number_or_null(cell.value);
    record["text"] = cell.text;
    if (cell.best != BestHighlight::none)
        record["best"] = highlight_text(cell.best);
    return record;
}

// Lap and sector rows share this shape and differ in the kind and in what table_rows adds
// afterwards. The sector index and the best-time mark are present only when they apply.
Json write_table_row_record(std::string_view kind, const TableRowInput& row) {
    Json record = Json::object();
    record["kind"] = kind;
    record["label"] = row.label;
    record["time"] = number_or_null(row.time);
    record["time_text"] = row.time_text;
    record["complete"] = row.complete;
    record["optimal"] = row.optimal;
    Json cells = Json::array();
    for (const TableCellInput& cell : row.cells)
        cells.push_back(write_table_cell_record(cell));
    record["cells"] = std::move(cells);
    if (row.sector_index)
        record["sector_index"] = *row.sector_index;
    if (row.time_best != BestHighlight::none)
        record["time_best"] = highlight_text(row.time_best);
    return record;
}

// The position is the column's place in this reply, while metric_index is carried over from the
// snapshot, so the two can differ.
Json write_table_column_record(std::size_t position, const TableColumnInput& column,
                               const std::optional<std::string>& sorted) {
    Json record = Json::object();
    record["index"] = position;
    record["metric_index"] = column.metric_index;
    record["metric_header"] = column.metric_header;
    record["name"] = optional_text(column.name);
    record["channel"] = optional_text(column.channel);
    record["unit"] = column.unit;
    // In the form a table's settings take it: a built-in name, or the library script's path,
    // name and arguments.
    record["aggregation"] =
        ss::AggregationSettingKind::write(aggregation_setting_of(column.aggregation));
    record["header"] = column.header;
    // Three outcomes: null when the column has no preferred direction, otherwise which way is
    // better.
    record["better"] = !column.better                                       ? Json(nullptr)
                       : *column.better == wr::PerformanceDirection::higher ? Json("higher")
                                                                            : Json("lower");
    if (sorted)
        record["sorted"] = *sorted;
    return record;
}

std::string direction_text(wr::SortDirection direction) {
    return direction == wr::SortDirection::ascending ? "ascending" : "descending";
}

// Flattens the table into one list in display order. A group row stands alone, and each lap row is
// followed directly by its sectors, so a lap with three sectors adds four rows.
Json table_rows(const TableDataSnapshot& table) {
    Json rows = Json::array();
    for (const auto& row : table.rows) {
        if (const auto* group = std::get_if<TableGroupRow>(&row)) {
            rows.push_back(Json{{"kind", "group"},
                                {"name", group->name},
                                {"expanded", group->expanded},
                                {"lap_count", group->lap_count}});
            continue;
        }
        const auto& lap = std::get<TableLapRow>(row);
        Json lap_record = write_lap_record(lap.lap);
        // Copied before the lap record is moved into its row, as the sector rows below refer to
        // their lap by this ID. It is null for a lap without an identity.
        const Json lap_id = lap_record.value("id", Json());
        Json record = write_table_row_record("lap", lap.cells);
        record["lap"] = std::move(lap_record);
        record["visible"] = lap.visible;
        record["sectors_expanded"] = lap.sectors_expanded;
        rows.push_back(std::move(record));
        for (const TableRowInput& sector : lap.sectors) {
            Json sector_record = write_table_row_record("sector", sector);
            sector_record["lap_id"] = lap_id;
            // Sector rows are listed even when collapsed in the UI, and this flag tells the
            // difference: a sector is visible only if its lap is visible and expanded.
            sector_record["visible"] = lap.visible && lap.sectors_expanded;
            rows.push_back(std::move(sector_record));
        }
    }
    return rows;
}

Json table_payload(const TableDataSnapshot& table) {
    Json payload = Json::object();
    payload["name"] = table.name;
    payload["scope"] = table.scope == wr::TableLapScope::all ? "all" : "selected";
    // As the table's settings give it, so a metric sort names its aggregation as its column does.
    payload["sort"] = table.sort
                          ? application::write_value<application::Record<wr::TableSortSetting>>(
                                table_sort_setting_of(*table.sort))
                          : Json(nullptr);
    // Only the column at sorted_column receives this text; the others have no "sorted" key.
    const std::optional<std::string> direction =
        table.sort ? std::optional(direction_text(table.sort->direction)) : std::nullopt;
    Json columns = Json::array();
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        columns.push_back(write_table_column_record(
            i, table.columns[i], table.sorted_column == i ? direction : std::nullopt));
    payload["columns"] = std::move(columns);
    Json rows = table_rows(table);
    // Counted before the rows are moved into the payload. The count includes group and sector
    // rows.
    const std::uint64_t row_count = rows.size();
    payload["rows"] = std::move(rows);
    payload["row_count"] = row_count;
    payload["total_rows"] = table.total_rows;
    // With 500 rows written and a total of 620, this is true.
    payload["truncated"] = row_count < table.total_rows;
    payload["include_sectors"] = table.include_sectors;
    if (table.cursor)
        payload["cursor"] = write_cursor_record(*table.cursor);
    return payload;
}

// For n bins, the n lower edges from the range's start in equal steps, then the range's end.
std::vector<double> bucket_edges(double low, double high, std::size_t bins) {
    std::vector<double> edges;
    // A lap without bins gets no edges at all, which also avoids dividing by zero below.
    if (bins == 0)
        return edges;
    edges.reserve(bins + 1);
    const double step = (high - low) / static_cast<double>(bins);
    for (std::size_t i = 0; i < bins; ++i)
        edges.push_back(low + step * static_cast<double>(i));
    // The end is stored as given and not computed, so rounding in the step cannot shift it. For 0
    // to 10 in 4 bins the edges are 0, 2.5, 5, 7.5 and 10, one more than there are bins.
    edges.push_back(high);
    return edges;
}

Json histogram_payload(const HistogramDataSnapshot& histogram) {
    const bool interleaved = histogram.mode == wr::HistogramMode::interleaved;
    const bool seconds = histogram.weight == wr::HistogramWeight::time_occupancy;
    Json payload = Json::object();
    payload["name"] = histogram.name;
    payload["channel"] = channel_record(histogram.channel_name, histogram.channel_unit);
    payload["mode"] = interleaved ? "interleaved" : "multiple";
    payload["weight"] = seconds ? "time_occupancy" : "sample_count";
    payload["bin_unit"] = seconds ? "s" : "samples";
    payload["buckets"] = histogram.buckets;
    payload["configured_range"] = Json{{"min", number_or_null(histogram.value_min)},
                                       {"min_auto", histogram.value_min_auto},
                                       {"max", number_or_null(histogram.value_max)},
                                       {"max_auto", histogram.value_max_auto}};
    // In interleaved mode the first lap's range stands for all laps. In the other mode, or with no
    // laps, there is no shared range and each lap's own record gives its range.
    payload["shared_range"] = interleaved && !histogram.laps.empty()
                                  ? Json::array({number_or_null(histogram.laps.front().range_min),
                                                 number_or_null(histogram.laps.front().range_max)})
                                  : Json(nullptr);
    payload["logarithmic_count_axis"] = histogram.logarithmic_count_axis;
    std::vector<HistogramLapSeries> series;
    series.reserve(histogram.laps.size());
    for (const HistogramLapEntry& lap : histogram.laps) {
        // Lets the reference below bind to an empty list for a lap without bins. That lap is still
        // listed, with empty edges and bins.
        const std::vector<double> none;
        const std::vector<double>& bins = lap.bins ? *lap.bins : none;
        series.push_back({.lap = write_lap_record(lap.lap),
                          .range_low = lap.range_min,
                          .range_high = lap.range_max,
                          .edges = bucket_edges(lap.range_min, lap.range_max, bins.size()),
                          .bins = bins});
    }
    Json laps = Json::array();
    for (Json& record : histogram_lap_records(series))
        laps.push_back(std::move(record));
    payload["laps"] = std::move(laps);
    return payload;
}

// Takes a mutable reference, unlike the other two overloads, because the value payload consumes
// its snapshot.
Json payload_of(ValueDataSnapshot& value) {
    return value_payload(std::move(value));
}
Json payload_of(const TableDataSnapshot& table) {
    return table_payload(table);
}
Json payload_of(const HistogramDataSnapshot& histogram) {
    return histogram_payload(histogram);
}

}  // namespace

std::string aggregation_label(const SavedAggregation& aggregation) {
    if (const auto* kind = std::get_if<wr::AggregationKind>(&aggregation.value)) {
        // The enumerator's number is the index into the name table, so the two must keep the same
        // order.
        std::string label(telemetry::aggregation_names[static_cast<std::size_t>(*kind)]);
        // Shifts a lower-case ASCII letter to upper case: 'm' is 109, and 109 - 97 + 65 gives 77,
        // 'M'. The name must therefore be non-empty and begin with a lower-case letter.
        label.front() = static_cast<char>(label.front() - 'a' + 'A');
        return label;
    }
    const auto& script = *std::get<ts::SharedScriptedAggregation>(aggregation.value);
    if (script.args->empty())
        return *script.name;
    std::string label = *script.name + " (";
    bool first = true;
    // Only the argument values are shown, in the order the script's arguments are stored. A script
    // called "Band" with the arguments 5 and 0.5 reads "Band (5, 0.5)".
    for (const auto& [name, value] : *script.args) {
        label += (first ? "" : ", ") + shortest(value);
        first = false;
    }
    return label + ")";
}

std::string aggregation_value_unit(const SavedAggregation& aggregation,
                                   std::string_view channel_unit) {
    // A channel without a unit gives plain "s", with no leading space.
    const auto times_seconds = [&] {
        return channel_unit.empty() ? std::string("s") : std::string(channel_unit) + " s";
    };
    // Among the built-in aggregations only the integral changes the unit; the others keep the
    // channel's.
    if (const auto* kind = std::get_if<wr::AggregationKind>(&aggregation.value))
        return *kind == wr::AggregationKind::integral ? times_seconds() : std::string(channel_unit);
    switch (std::get<ts::SharedScriptedAggregation>(aggregation.value)->unit) {
        case ts::AggregationResultUnit::Value:
            return std::string(channel_unit);
        case ts::AggregationResultUnit::ValueTimesSeconds:
            return times_seconds();
        case ts::AggregationResultUnit::Seconds:
            return "s";
        case ts::AggregationResultUnit::None:
            return {};
    }
    return {};
}

Json read_widget_data(WidgetDataSnapshot snapshot, const application::Uuid& widget,
                      const std::optional<WidgetPageValues>& page) {
    const std::string_view kind =
        std::visit([](const auto& data) { return kind_of(data); }, snapshot.data);
    // Visits the variant as mutable so that the value overload can move from it. The snapshot must
    // not be read for its data afterwards, but the revision and time fields used below are
    // separate from it.
    Json reply = std::visit([](auto& data) { return payload_of(data); }, snapshot.data);
    // The common fields are set after the payload and would overwrite a payload key of the same
    // name, so payloads must not use these names at the top level.
    reply["widget"] = widget.to_string();
    reply["kind"] = kind;
    reply["page"] = page ? Json{{"id", page->id}, {"name", page->name}} : Json(nullptr);
    reply["pending"] = snapshot.pending;
    reply["workspace_revision"] = snapshot.workspace_revision;
    reply["selection_revision"] = snapshot.selection_revision;
    reply["computed_at_unix_ms"] = snapshot.computed_at_unix_ms;
    return reply;
}

}  // namespace kelvanor::desk
