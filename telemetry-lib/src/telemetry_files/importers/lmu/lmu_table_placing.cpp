/*
 * Streams a table's chunks from a cursor into tick channels without holding the table in between.
 * The channels are made first, then a placer writes each chunk's columns into them in row order
 * until the rows run out or exceed the expected count.
 */
#include "lmu_table_placing.hpp"

namespace kelvanor::telemetry {

std::expected<LmuPlacedTable, LmuError> place_streamed_rows(
    DuckDbCursor& cursor, const std::string& table, std::int64_t frequency,
    const std::vector<LmuChannel>& channels, LmuTablePositions positions, std::size_t tick_count) {
    LmuPlacedTable placed{.table = {.name = table,
                                    .sampled = LmuSampled{lmu_stride(frequency), frequency},
                                    .rows = positions.rows,
                                    .channels = {}}};
    std::vector<LmuTickChannel>& ticked = placed.table.channels;
    for (const LmuChannel& channel : channels) {
        ticked.push_back(LmuTickChannel::for_ticks_of_table(channel, table, tick_count));
    }
    LmuRowPlacer placer(positions, tick_count, ticked);
    std::vector<LmuColumnBlock> columns(ticked.size());
    bool placing = true;
    while (true) {
        auto size = cursor.next_chunk();
        if (!size) {
            return std::unexpected(LmuError::database(size.error()));
        }
        if (*size == 0) {
            break;
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            columns[c] = {.values = cursor.chunk_values(c), .validity = cursor.chunk_validity(c)};
        }
        // Rows beyond the expected ones have no tick: the rest is only counted.
        placing = placing && placer.place(*size, columns);
        // A chunk running past the expected rows is refused whole but still counted: with 3000
        // expected and chunks of 2048, 2048 rows are placed and 4096 counted.
        placed.streamed_rows += *size;
    }
    if (placing) {
        placer.finish();
    }
    return placed;
}

}  // namespace kelvanor::telemetry
