#pragma once
// What marks the best values of the lap table widget: the values at the cursor (the `current`
// cells, which the prepared rows leave empty), the best value of every aggregation cell over the
// regular laps (overall and per outing, for lap rows and for each sector's rows apart), and the
// colour names of a row's time and of each metric cell.
//
// Scope `all` shows the best of everything as "global_best" and each outing's best as
// "file_best"; scope `selected` shows the table's best as "file_best" and never "global_best".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "kelvanor-desk/widgets/table_prepared_rows.hpp"

namespace kelvanor::desk {

using TableLapScope = application::records::widgets::TableLapScope;
using PerformanceDirection = application::records::widgets::PerformanceDirection;

// The values of one lap at the cursor, indexed like the row cells (only `current` cells hold
// one), and the sector that holds the cursor.
struct TableCurrentValues {
    std::optional<std::size_t> sector{};
    std::vector<std::string> cell_texts{};
    std::vector<std::optional<double>> cell_values{};
};
using TableCurrentValuesMap = std::unordered_map<std::uint64_t, TableCurrentValues>;

// Per aggregation cell: its column's better direction and whether it is the `current` cell.
struct TableCellColumn {
    std::optional<PerformanceDirection> better{};
    bool current = false;
};
std::vector<TableCellColumn> table_cell_columns(
    const std::vector<TableColumnSource>& columns,
    const std::vector<std::optional<PerformanceDirection>>& better);

struct ColumnBest {
    std::optional<double> best{};
    std::unordered_map<std::uint64_t, double> best_per_file{};
};
// Keyed by the row kind: none for lap rows, a sector index for that sector's rows.
struct BestMetricValues {
    std::vector<ColumnBest> lap_rows;
    std::unordered_map<std::size_t, std::vector<ColumnBest>> sector_rows;
    const std::vector<ColumnBest>* of(const std::optional<std::size_t>& sector) const;
};

// The value a row shows in cell j: its own, or for a `current` cell the lap's value at the cursor
// on the lap row and on the sector row that holds the cursor.
std::optional<double> table_cell_value(const TableRow& row, std::size_t j, bool current,
                                       const TableCurrentValues* at_cursor);
std::string table_cell_text(const TableRow& row, std::size_t j, bool current,
                            const TableCurrentValues* at_cursor);

// What the cursor gives one lap: column c's value there, and the sector holding it. `lap_index`
// counts the laps of the groups in order, the unresolved ones too.
using TableCursorValue = std::function<std::optional<double>(
    std::size_t column, std::size_t lap_index, const TableLapRef&)>;
using TableCursorSector = std::function<std::optional<std::size_t>(const TableLapRef&)>;

// The `current` cells of every resolved lap of the groups (the other cells stay empty; nothing
// when no column has a `current` aggregation), written over `current`, the cursor's values of
// the last frame: the entries of laps still listed are overwritten in place (keeping their room,
// as the cursor moves every frame), the others dropped.
void write_current_values(const std::vector<TableLapGroup>& groups,
                          const std::vector<TableColumnSource>& columns,
                          const TableCursorValue& value, const TableCursorSector& sector,
                          TableCurrentValuesMap& current);

BestMetricValues compute_best_metric_values(
    const std::vector<TableLapGroup>& groups,
    const std::unordered_map<std::uint64_t, TableLapEntry>& entries,
    const TableCurrentValuesMap& current, const std::vector<TableCellColumn>& cells);

// The design colour of a row's time.
std::string_view table_time_color(const TableRow& row, const TableLapRef& ref, bool of_optimal_lap,
                                  const BestTimes& best, TableLapScope scope);

// The design colour of metric cell j of a row.
std::string_view table_metric_color(std::optional<double> value, std::size_t j, const TableRow& row,
                                    const TableLapRef& ref, bool of_optimal_lap,
                                    const TableCellColumn& cell, const BestMetricValues& best,
                                    TableLapScope scope);

}  // namespace kelvanor::desk
