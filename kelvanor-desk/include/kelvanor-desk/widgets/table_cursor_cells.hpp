#pragma once
// What the lap table widget prepares per channel before drawing: whether the channel needs each
// lap's series (only aggregations other than Current do; the cursor value needs none), and the
// cells of one lap row, where every Current entry shows the channel's value at the cursor and
// the other entries wait for their aggregated values ("-" until then).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"

namespace kelvanor::desk {

using TableAggregations = std::vector<application::records::script_settings::SavedAggregation>;

bool needs_per_lap_series(const TableAggregations& aggregations);

struct TableCell {
    std::string text;
    std::optional<double> value;
    friend bool operator==(const TableCell&, const TableCell&) = default;
};

// One channel of a row: its aggregations and its value at the cursor for the lap (none without
// one), with the text that value shows ("-" when the channel selection is "none").
struct TableCursorChannel {
    TableAggregations aggregations;
    std::optional<double> cursor_value;
    std::string cursor_text;
};

// The row's cells, one per aggregation of every channel, channel after channel.
std::vector<TableCell> table_cursor_cells(std::span<const TableCursorChannel> channels);

// A lap of the table with its key (two 32-bit numbers as one) and the row map the table keeps.
using TableRowMap = std::unordered_map<std::uint64_t, std::vector<TableCell>>;
using TableRowBuilder = std::function<std::vector<TableCell>(std::size_t lap)>;

// One row per lap inserted under its key, in lap order; a later lap with the same key replaces
// the earlier row.
void table_rows_by_lap(std::span<const std::uint64_t> lap_keys, const TableRowBuilder& build,
                       TableRowMap& rows);

}  // namespace kelvanor::desk
