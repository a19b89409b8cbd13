#pragma once
// What the lap table widget prepares per channel before drawing: whether the channel needs each
// lap's series (only aggregations other than Current do; the cursor value needs none), and the
// cells of one lap row, where every Current entry shows the channel's value at the cursor and
// the other entries wait for their aggregated values ("-" until then).

#include <optional>
#include <span>
#include <string>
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

}  // namespace kelvanor::desk
