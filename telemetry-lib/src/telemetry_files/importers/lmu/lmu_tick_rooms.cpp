#include "lmu_tick_rooms.hpp"

#include "telemetry-lib/telemetry_files/importers/lmu/lmu_tables.hpp"
#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {
namespace {

// Columns of the ticks' length that the assembly makes beside the tables'
// own: the track's four, converted copies of the speed and g forces, and a
// few event channels.
constexpr std::size_t assembly_columns = 8;

// The rates the channel list reads, as read_lmu_listing keeps them.
bool is_listed_rate(const LmuChannelRow& row) {
    return row.frequency && *row.frequency >= 1 && *row.frequency <= 400;
}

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
        if (!is_listed_rate(row)) {
            continue;
        }
        const std::uint64_t own = lmu_stride(*row.frequency);
        if (own * static_cast<std::uint64_t>(*row.frequency) != 400) {
            return std::nullopt;
        }
        if (narrowest == nullptr || own < stride) {
            narrowest = &row;
            stride = own;
        }
    }
    if (narrowest == nullptr) {
        return std::nullopt;
    }
    for (const LmuChannelRow& row : channels) {
        if (is_listed_rate(row) && lmu_stride(*row.frequency) % stride != 0) {
            return std::nullopt;
        }
    }
    return count_rows(session, narrowest->channel_name);
}

LmuTickRooms::LmuTickRooms(DuckDbSession& session, const std::vector<LmuChannelRow>& channels) {
    const std::optional<std::uint64_t> ticks = expected_lmu_tick_count(session, channels);
    if (!ticks) {
        return;
    }
    std::size_t count = assembly_columns;
    for (const LmuChannelRow& row : channels) {
        count += is_listed_rate(row) ? 1 : 0;
    }
    // Every tick column holds 8 bytes a tick.
    const std::size_t bytes = *ticks * sizeof(double);
    making_.emplace([this, count, bytes] {
        run_parallel(count, [&](std::size_t) {
            if (!stopped_.load(std::memory_order_relaxed)) {
                rooms_.prepare(bytes);
            }
        });
    });
}

LmuTickRooms::~LmuTickRooms() {
    stop();
    making_.reset();  // the rooms begun are made before the rest are given back
}

}  // namespace kelvanor::telemetry
