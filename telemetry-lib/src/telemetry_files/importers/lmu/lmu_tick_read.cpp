// Reading an LMU database straight onto its tick base. The ticks follow from
// the rate and row count of every sampled table. Where one table's count
// foretells them, the tables are placed while the catalog is read (see
// lmu_early_tables.hpp); otherwise, or when that guess fails, they are made
// from the row counts DuckDB keeps for its tables. Each table's rows are
// streamed from the database into their final tick columns, the tables side
// by side, without holding any table's result or values twice. Those counts
// also hold rows deleted since: a table that streams another number of rows
// has its true count then, and the tables are placed once more.

#include "lmu_tick_read.hpp"

#include <algorithm>
#include <numeric>

#include "lmu_early_tables.hpp"
#include "lmu_recording.hpp"
#include "lmu_table_placing.hpp"
#include "lmu_tick_rooms.hpp"
#include "util/worker_pool.hpp"

namespace kelvanor::telemetry {
namespace {

// A listed channel table with value columns.
struct SampledRead {
    const LmuChannelTableRead* listed = nullptr;
    LmuTableQuery query;
};

std::expected<LmuPlacedTable, LmuError> place_rows(DuckDbSession& connection,
                                                   const SampledRead& read, std::uint64_t rows,
                                                   const LmuRowPositions& positions) {
    auto cursor = connection.stream(read.query.sql);
    if (!cursor) {
        return std::unexpected(LmuError::database(cursor.error()));
    }
    auto placed =
        place_streamed_rows(*cursor, read.listed->name, read.listed->frequency, read.query.channels,
                            positions.of(read.listed->frequency, rows), positions.tick_count());
    return placed;
}

// Runs read(i, connection) for every table side by side, the tables taken in
// the given order; the first failure in list order is the read's failure, as
// if the tables had been read one after another.
template <typename T, typename Read>
std::expected<std::vector<T>, LmuError> for_each_table(DuckDbSession& session,
                                                       const std::vector<std::size_t>& order,
                                                       Read read) {
    std::vector<std::expected<T, LmuError>> results(order.size());
    for_each_on_connections(session, order.size(), [&](std::size_t k, DuckDbSession& connection) {
        results[order[k]] = read(order[k], connection);
    });
    std::vector<T> values;
    for (auto& result : results) {
        if (!result) {
            return std::unexpected(result.error());
        }
        values.push_back(std::move(*result));
    }
    return values;
}

// The largest tables first, so that no large one is left to the end while
// the other workers have nothing more to do.
std::vector<std::size_t> largest_first(const std::vector<SampledRead>& reads,
                                       const std::vector<std::uint64_t>& rows) {
    std::vector<std::size_t> order(reads.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto values = [&](std::size_t i) { return rows[i] * reads[i].query.channels.size(); };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return values(a) > values(b); });
    return order;
}

std::vector<std::pair<std::int64_t, std::uint64_t>> rates_and_rows(
    const std::vector<SampledRead>& reads, const std::vector<std::uint64_t>& rows) {
    std::vector<std::pair<std::int64_t, std::uint64_t>> pairs;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        pairs.emplace_back(reads[i].listed->frequency, rows[i]);
    }
    return pairs;
}

// The sampled tables placed on ticks made for their rows, once the rows
// every table streams are the rows it was expected to hold.
std::expected<std::vector<LmuTickTable>, LmuError> place_tables(
    DuckDbSession& session, const std::vector<SampledRead>& reads, std::vector<std::uint64_t> rows,
    std::vector<std::uint64_t>& ticks) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto pairs = rates_and_rows(reads, rows);
        ticks = build_lmu_ticks(pairs);
        const LmuRowPositions positions(ticks, pairs);
        auto placed = for_each_table<LmuPlacedTable>(
            session, largest_first(reads, rows), [&](std::size_t i, DuckDbSession& connection) {
                return place_rows(connection, reads[i], rows[i], positions);
            });
        if (!placed) {
            return std::unexpected(placed.error());
        }
        bool exact = true;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            exact = exact && (*placed)[i].streamed_rows == rows[i];
            rows[i] = (*placed)[i].streamed_rows;
        }
        if (exact) {
            std::vector<LmuTickTable> tables;
            for (LmuPlacedTable& table : *placed) {
                tables.push_back(std::move(table.table));
            }
            return tables;
        }
    }
    return std::unexpected(LmuError::database("the tables changed while they were read"));
}

}  // namespace

std::expected<LmuOpenTickRead, LmuError> read_lmu_ticks_leaving_open(const std::string& path) {
    auto session = open_lmu_database(path);
    if (!session) {
        return std::unexpected(session.error());
    }
    LmuOpenTickRead read;
    std::optional<LmuEarlyTables> early;
    auto listing = read_lmu_listing(*session, [&](const std::vector<LmuChannelRow>& channels) {
        const std::optional<std::uint64_t> ticks = expected_lmu_tick_count(*session, channels);
        if (!ticks) {
            return;
        }
        read.rooms = std::make_unique<LmuTickRooms>(*ticks, channels.size() + lmu_assembly_columns);
        early.emplace(*session, channels, *ticks);
    });
    if (!listing) {
        return std::unexpected(listing.error());
    }
    std::vector<SampledRead> reads;
    std::vector<std::uint64_t> estimated_rows;
    for (const LmuChannelTableRead& listed : listing->channel_tables) {
        if (auto query = lmu_table_query(listed.name, listed.unit_text, *listed.columns, false)) {
            reads.push_back(SampledRead{.listed = &listed, .query = std::move(*query)});
            auto estimate = listing->estimated_rows.find(listed.name);
            estimated_rows.push_back(estimate == listing->estimated_rows.end() ? 0
                                                                               : estimate->second);
        }
    }
    // The event tables are few and small: one more connection reads them
    // while the sampled tables are placed.
    std::vector<std::string> taken;
    for (const SampledRead& read : reads) {
        taken.push_back(read.listed->name);
    }
    std::expected<std::vector<LmuTable>, LmuError> events;
    BesideTask event_reader([&] {
        auto connection = session->connect_again();
        events = connection ? read_lmu_event_tables(*connection, listing->schema, taken)
                            : std::unexpected(LmuError::database(connection.error()));
    });
    LmuTickRecording& recording = read.recording;
    std::optional<LmuEarlyPlacing> early_placed = early ? early->finish(*listing) : std::nullopt;
    std::expected<std::vector<LmuTickTable>, LmuError> placed;
    if (early_placed) {
        recording.ticks = std::move(early_placed->ticks);
        placed = std::move(early_placed->tables);
    } else {
        placed = place_tables(*session, reads, std::move(estimated_rows), recording.ticks);
    }
    event_reader.join();
    if (!placed) {
        return std::unexpected(placed.error());
    }
    for (LmuTickTable& table : *placed) {
        recording.tables.emplace_back(std::move(table));
    }
    if (!events) {
        return std::unexpected(events.error());
    }
    for (LmuTable& table : *events) {
        recording.tables.emplace_back(std::move(table));
    }
    recording.metadata = std::move(listing->metadata);
    read.database.emplace(std::move(*session));
    return read;
}

}  // namespace kelvanor::telemetry
