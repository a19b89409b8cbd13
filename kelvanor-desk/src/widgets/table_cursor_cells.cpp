/*
 * Builds the cells that follow the cursor, tells whether any aggregation needs more than the
 * cursor's value, and fills a map of rows keyed by lap.
 */
#include "kelvanor-desk/widgets/table_cursor_cells.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

using application::records::script_settings::SavedAggregation;
using application::records::widgets::AggregationKind;

bool is_current(const SavedAggregation& aggregation) {
    const auto* kind = std::get_if<AggregationKind>(&aggregation.value);
    return kind && *kind == AggregationKind::current;
}

}  // namespace

bool needs_per_lap_series(const TableAggregations& aggregations) {
    // An empty set of aggregations counts as all current, so it needs no series.
    return !std::all_of(aggregations.begin(), aggregations.end(), is_current);
}

std::vector<TableCell> table_cursor_cells(std::span<const TableCursorChannel> channels) {
    std::vector<TableCell> cells;
    for (const TableCursorChannel& channel : channels) {
        const bool has_current =
            std::any_of(channel.aggregations.begin(), channel.aggregations.end(), is_current);
        // Formed once per channel and copied to each of its current columns. Without a cursor
        // value the text is a dash as well, whatever cursor_text holds.
        const TableCell current = has_current && channel.cursor_value
                                      ? TableCell{channel.cursor_text, channel.cursor_value}
                                      : TableCell{"-", std::nullopt};
        for (const auto& aggregation : channel.aggregations)
            cells.push_back(is_current(aggregation) ? current : TableCell{"-", std::nullopt});
    }
    return cells;
}

void table_rows_by_lap(std::span<const std::uint64_t> lap_keys, const TableRowBuilder& build,
                       TableRowMap& rows) {
    // A repeated key keeps the row built last, and rows already in the map under other keys stay
    // there.
    for (std::size_t lap = 0; lap < lap_keys.size(); ++lap)
        rows.insert_or_assign(lap_keys[lap], build(lap));
}

}  // namespace kelvanor::desk
