#pragma once
// What the assistant reads of a lap table widget: its rows exactly as the table shows them, in
// its order (group rows of an all-laps table, lap rows with their sector rows), each cell with
// its text, its unformatted value and its best mark, within a row budget of about 50000 cells.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/widgets/table/table_best_values.hpp"

namespace kelvanor::desk {

// overall: the best of an all-laps table; outing: the best of the lap's outing there; selection:
// the best of a selected-laps table.
enum class TableBestMark : std::uint8_t { none, overall, outing, selection };

struct TableDataCell {
    std::string text;
    std::optional<double> value;
    TableBestMark best = TableBestMark::none;
};

struct TableDataRow {
    std::optional<std::size_t> sector;
    std::optional<double> time;
    std::string label;
    std::string time_text;
    std::vector<TableDataCell> cells;
    bool counts_for_best = false;
    bool is_optimal = false;
    TableBestMark time_best = TableBestMark::none;
};

struct TableDataLap {
    std::uint64_t lap_key = 0;
    std::optional<std::string> partial;  // "IN" or "OUT"
    bool group_expanded = true;
    bool sectors_expanded = false;
    TableDataRow row;
    std::vector<TableDataRow> sectors;
};

struct TableDataGroup {
    std::string name;
    std::size_t laps = 0;
    bool expanded = true;
};

// A group row (all-laps tables only) or a lap row.
struct TableDataEntry {
    std::optional<TableDataGroup> group;
    std::optional<TableDataLap> lap;
};

struct TableDataRead {
    std::vector<TableDataEntry> rows;
    std::size_t total_rows = 0;
    std::optional<std::size_t> sort_column;
    // Some values may still change: a script cell of any prepared row (returned or not) is still
    // running, with or without a value so far, or a metric's channel data is still loading.
    bool pending = false;
};

// What the read is made from: the table's groups in displayed order and its prepared rows.
struct TableDataInputs {
    const std::vector<TableLapGroup>* groups = nullptr;
    const std::unordered_map<std::uint64_t, TableLapEntry>* entries = nullptr;
    const TableCurrentValuesMap* current = nullptr;
    const BestTimes* best_times = nullptr;
    const BestMetricValues* best_values = nullptr;
    const std::vector<TableCellColumn>* cells = nullptr;
    TableLapScope scope = TableLapScope::selected;
    std::function<bool(std::uint64_t outing)> group_expanded;
    std::function<bool(std::uint64_t lap)> lap_expanded;
};

// The rows per cell budget: 50000 cells over the columns (one row at least), at most max_rows.
std::size_t table_row_budget(std::size_t columns, std::size_t max_rows);

TableDataRead read_table_data(const TableDataInputs& inputs, std::size_t max_rows,
                              bool include_sectors);

}  // namespace kelvanor::desk
