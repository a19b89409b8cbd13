/*
 * Predicts how many ticks a recording will have before its tables are placed, and maps memory for
 * columns of that length. The prediction takes the first table of the narrowest stride and counts
 * its rows in the database; the constructor then maps one room per expected column. An empty
 * optional means that no prediction holds, whether the strides do not fit or the count failed.
 */
#include "lmu_tick_rooms.hpp"

#include <algorithm>

#include "telemetry-lib/telemetry_files/importers/lmu/lmu_tables.hpp"

namespace kelvanor::telemetry {
namespace {

// Memory mapped ahead at most: the list may name tables that do not exist.
constexpr std::size_t most_bytes_ahead = std::size_t{1} << 30;

std::optional<std::uint64_t> count_rows(DuckDbSession& session, const std::string& table) {
    auto rows = session.query("SELECT count(*) FROM main." + quote_lmu_identifier(table));
    if (!rows) {
        return std::nullopt;
    }
    auto more = rows->advance();
    if (!more || !*more) {
        return std::nullopt;
    }
    auto count = rows->optional_int64(0);
    if (!count || !*count || **count < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(**count);
}

}  // namespace

std::optional<std::uint64_t> expected_lmu_tick_count(DuckDbSession& session,
                                                     const std::vector<LmuChannelRow>& channels) {
    const LmuChannelRow* narrowest = nullptr;
    std::uint64_t stride = 0;
    for (const LmuChannelRow& row : channels) {
        if (!has_lmu_listed_rate(row)) {
            continue;
        }
        const std::uint64_t own = lmu_stride(*row.frequency);
        if (narrowest == nullptr || own < stride) {
            narrowest = &row;
            stride = own;
        }
    }
    if (narrowest == nullptr) {
        return std::nullopt;
    }
    // A row of a wider stride falls on a tick of the narrowest table only when its stride is a
    // multiple: 4 and 8 fit, while 4 and 6 leave 6 % 4 = 2 and give no count.
    for (const LmuChannelRow& row : channels) {
        if (has_lmu_listed_rate(row) && lmu_stride(*row.frequency) % stride != 0) {
            return std::nullopt;
        }
    }
    return count_rows(session, narrowest->channel_name);
}

LmuTickRooms::LmuTickRooms(std::uint64_t ticks, std::size_t count) {
    // Every tick column holds 8 bytes a tick.
    if (ticks == 0 || ticks > most_bytes_ahead / sizeof(double)) {
        return;
    }
    const std::size_t bytes = ticks * sizeof(double);
    // Long recordings get fewer rooms: 1,440,000 ticks, an hour at 400 Hz, take 11,520,000 bytes a
    // column, so at most 93 are mapped.
    count = std::min(count, most_bytes_ahead / bytes);
    for (std::size_t r = 0; r < count; ++r) {
        rooms_.map(bytes);
    }
}

}  // namespace kelvanor::telemetry
