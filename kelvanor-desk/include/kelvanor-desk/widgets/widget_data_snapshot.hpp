#pragma once
// The data a widget displays, copied out of the live widget on the UI thread, and the reply of
// a widget data read built from it away from the UI thread. The reply only formats: it looks
// nothing up, so the UI thread is held only for the copy.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/widgets/widget_data_records.hpp"

namespace kelvanor::desk {

using application::records::script_settings::SavedAggregation;

struct ValueLapSnapshot {
    LapRecordInput lap;
    // Absent without a number, for a number that is not finite, and for the text "-".
    std::optional<double> value;
    std::string text;
    // The lap's start on the cursor's axis; present exactly when the snapshot has a cursor.
    std::optional<double> offset;
    bool primary = false;
};

struct ValueDataSnapshot {
    std::string name;
    std::optional<std::string> channel_name;
    std::optional<std::string> channel_unit;
    SavedAggregation aggregation;
    std::vector<ValueLapSnapshot> laps;
    // Present exactly for the built-in "current" aggregation.
    std::optional<CursorInput> cursor;
};

// overall: the best of an all-laps table; outing: the best of the lap's outing there; selection:
// the best of a selected-laps table.
enum class BestHighlight : std::uint8_t { overall, outing, selection, none };

struct TableCellInput {
    std::optional<double> value;
    std::string text;
    BestHighlight best = BestHighlight::none;
};

// One lap row or one sector row of a table, as displayed.
struct TableRowInput {
    std::string label;
    std::optional<double> time;
    std::string time_text;
    bool complete = false;
    bool optimal = false;
    std::vector<TableCellInput> cells;
    std::optional<std::uint64_t> sector_index;
    BestHighlight time_best = BestHighlight::none;
};

// One displayed column: a metric's aggregation.
struct TableColumnInput {
    std::string metric_header;
    std::string unit;
    std::string header;
    std::optional<std::string> name;
    std::optional<std::string> channel;
    SavedAggregation aggregation;
    std::uint64_t metric_index = 0;
    std::optional<application::records::widgets::PerformanceDirection> better;
};

struct TableGroupRow {
    std::string name;
    std::uint64_t lap_count = 0;
    bool expanded = true;
};

struct TableLapRow {
    LapRecordInput lap;
    TableRowInput cells;
    std::vector<TableRowInput> sectors;
    bool visible = true;
    bool sectors_expanded = false;
};

struct TableDataSnapshot {
    std::string name;
    std::vector<TableColumnInput> columns;
    std::vector<std::variant<TableGroupRow, TableLapRow>> rows;
    std::optional<application::records::widgets::TableSort> sort;
    // Set only when the table is sorted by a metric column.
    std::optional<std::size_t> sorted_column;
    std::uint64_t total_rows = 0;
    std::optional<CursorInput> cursor;
    application::records::widgets::TableLapScope scope =
        application::records::widgets::TableLapScope::selected;
    bool include_sectors = true;
};

struct HistogramLapEntry {
    LapRecordInput lap;
    double range_min = 0.0;
    double range_max = 0.0;
    // Shared with the widget, which never changes a list it has handed out.
    std::shared_ptr<const std::vector<double>> bins;
};

struct HistogramDataSnapshot {
    std::string name;
    std::optional<std::string> channel_name;
    std::optional<std::string> channel_unit;
    application::records::widgets::HistogramMode mode =
        application::records::widgets::HistogramMode::multiple;
    application::records::widgets::HistogramWeight weight =
        application::records::widgets::HistogramWeight::sample_count;
    std::uint64_t buckets = 0;
    double value_min = 0.0;
    double value_max = 0.0;
    bool value_min_auto = true;
    bool value_max_auto = true;
    bool logarithmic_count_axis = false;
    std::vector<HistogramLapEntry> laps;
};

struct WidgetDataSnapshot {
    std::variant<ValueDataSnapshot, TableDataSnapshot, HistogramDataSnapshot> data;
    std::uint64_t workspace_revision = 0;
    std::uint64_t selection_revision = 0;
    std::uint64_t computed_at_unix_ms = 0;
    // Some of the widget's data was still loading or computing.
    bool pending = false;
};

// The page a widget stands on, as the published workspace lists it.
struct WidgetPageValues {
    application::Json id;
    application::Json name;
};

// The kind's payload, then "widget", "kind", "page" (null without one), "pending" and the
// revisions and time of the snapshot.
application::Json read_widget_data(WidgetDataSnapshot snapshot, const application::Uuid& widget,
                                   const std::optional<WidgetPageValues>& page);

// "Current" ... "Max" for a built-in kind; a script's name, with its argument values in
// parentheses when it has any.
std::string aggregation_label(const SavedAggregation& aggregation);
// The unit of the aggregated value: the channel's unit, an integral's unit times seconds
// ("km/h s", or "s" without a unit), or what a script declares.
std::string aggregation_value_unit(const SavedAggregation& aggregation,
                                   std::string_view channel_unit);

}  // namespace kelvanor::desk
