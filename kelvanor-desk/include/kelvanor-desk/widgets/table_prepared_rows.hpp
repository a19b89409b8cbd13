#pragma once
// The prepared rows of the lap table widget: for every lap of the table's groups one lap row and
// one row per sector, each with its label, its time and one cell per aggregation of every metric
// column (column 0's aggregations first, in their order, then column 1's, ...), and the best lap
// and sector times over the regular laps, overall and per outing.
//
// The cells of built-in aggregations are read from the column's computed lap series: the whole
// lap from the series' own aggregates, a sector from its statistic samples (x = lap time) inside
// the sector's time span and the values interpolated at its edges. `current` cells are filled at
// the cursor (table_current_values.hpp), not here; script aggregations (of laps and sectors) show
// "-" here until table_script_cells.hpp fills them.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk-model/traces/lap_series.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"

namespace kelvanor::desk {

using TableMetricAggregation = application::records::script_settings::SavedAggregation;

inline constexpr double no_table_best = std::numeric_limits<double>::infinity();

// A lap of the table: its key (the lap entity's identity), the outing it belongs to (none for the
// global optimal lap) and its data (none once it no longer resolves).
struct TableLapRef {
    std::uint64_t lap_key = 0;
    std::optional<std::uint64_t> outing_key{};
    std::shared_ptr<const telemetry::LapView> lap{};
    bool optimal = false;  // an optimal lap, whatever kind its data reports
};

struct TableLapGroup {
    std::string label;
    std::vector<TableLapRef> laps;
};

// One metric column as the rows read it: its aggregations in order, its channel (for the number
// of decimals) and the computed series of a lap (none while it computes or without a channel).
struct TableColumnSource {
    std::vector<TableMetricAggregation> aggregations;
    std::optional<telemetry::scripting::Channel> channel;
    std::function<const traces::LapSeries*(const TableLapRef&)> series;
};

struct TableRow {
    std::optional<double> time{};
    std::optional<std::size_t> sector{};
    // A sector row's span in lap time, which its script cells aggregate over; none for a lap
    // row and for a sector without one.
    std::optional<std::pair<double, double>> lap_time_span{};
    std::vector<std::string> cell_texts{};
    std::vector<std::optional<double>> cell_values{};
    std::string label{};
    std::string time_text{};
    bool counts_for_best = false;
    bool is_optimal = false;
};

struct TableLapEntry {
    TableRow lap;
    std::vector<TableRow> sectors;
};

struct BestTimes {
    double best_lap = no_table_best;
    std::unordered_map<std::uint64_t, double> best_lap_per_file;
    std::vector<double> best_sectors;
    std::unordered_map<std::uint64_t, std::vector<double>> best_sectors_per_file;
};

// The label of a lap by its kind: a regular lap's number, "Discontinuous", "LIVE", "OPT", and an
// en dash for in- and out-laps.
std::string table_lap_label(const telemetry::LapType& type);

// The number of aggregation cells of the columns, all columns together.
std::size_t table_cell_count(const std::vector<TableColumnSource>& columns);

// The entry of one lap: its lap row, then one row per sector of the lap's track.
TableLapEntry build_table_lap_entry(const TableLapRef& ref,
                                    const std::vector<TableColumnSource>& columns,
                                    const std::vector<std::string>& sector_names);

// One entry per lap key in group order; a lap met twice keeps the entry built last.
std::unordered_map<std::uint64_t, TableLapEntry> build_table_entries(
    const std::vector<TableLapGroup>& groups, const std::vector<TableColumnSource>& columns,
    const std::vector<std::string>& sector_names);

// The sector names of the track of the first lap that has one, for the sector rows' labels.
std::vector<std::string> table_sector_names(const std::vector<TableLapGroup>& groups);

// The best lap and sector times of the regular laps of the groups.
BestTimes compute_best_times(const std::vector<TableLapGroup>& groups);

// The text of a metric value: the channel's display precision, without unit.
std::string table_value_text(double value,
                             const std::optional<telemetry::scripting::Channel>& channel);
// The same text written over `out`, in the room it already has.
void write_table_value_text(double value,
                            const std::optional<telemetry::scripting::Channel>& channel,
                            std::string& out);

}  // namespace kelvanor::desk
