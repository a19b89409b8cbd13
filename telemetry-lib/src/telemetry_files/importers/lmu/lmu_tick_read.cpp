// Reading an LMU database straight onto its tick base. The ticks follow from
// the rate and row count of every sampled table, so the rows are counted
// first; then each table's rows are streamed from the database into their
// final tick columns, the tables side by side, without holding any table's
// result or values twice.

#include "lmu_tick_read.hpp"


#include "lmu_recording.hpp"

namespace kelvanor::telemetry {
namespace {

// A listed channel table with value columns, and its row count once known.
struct SampledRead {
    const LmuChannelTableRead* listed = nullptr;
    LmuTableQuery query;
    std::uint64_t rows = 0;
};

std::expected<std::uint64_t, LmuError> count_rows(DuckDbSession& connection,
                                                  const std::string& table) {
    auto rows = connection.query("SELECT count(*) FROM main." + quote_lmu_identifier(table));
    if (!rows) {
        return std::unexpected(LmuError::database(rows.error()));
    }
    auto more = rows->advance();
    if (!more) {
        return std::unexpected(LmuError::database(more.error()));
    }
    auto count = *more ? rows->optional_int64(0) : std::optional<std::int64_t>();
    if (!count) {
        return std::unexpected(LmuError::database(count.error()));
    }
    if (!*count || **count < 0) {
        return std::unexpected(LmuError::database("row count of " + table + " is missing"));
    }
    return static_cast<std::uint64_t>(**count);
}

std::expected<LmuTickTable, LmuError> place_rows(DuckDbSession& connection, const SampledRead& read,
                                                 const std::vector<std::uint64_t>& ticks) {
    const std::int64_t frequency = read.listed->frequency;
    LmuTickTable table{.name = read.listed->name,
                       .sampled = LmuSampled{lmu_stride(frequency), frequency},
                       .rows = read.rows,
                       .channels = {}};
    for (const LmuChannel& channel : read.query.channels) {
        table.channels.push_back(LmuTickChannel::for_ticks(channel, ticks.size()));
    }
    auto cursor = connection.stream(read.query.sql);
    if (!cursor) {
        return std::unexpected(LmuError::database(cursor.error()));
    }
    LmuRowPlacer placer(ticks, table.sampled, table.channels);
    std::vector<LmuColumnBlock> columns(table.channels.size());
    std::uint64_t placed = 0;
    while (true) {
        auto size = cursor->next_chunk();
        if (!size) {
            return std::unexpected(LmuError::database(size.error()));
        }
        if (*size == 0) {
            break;
        }
        // The ticks were made for the counted rows: a table that grew since
        // has rows without a tick.
        if (placed + *size > table.rows) {
            return std::unexpected(LmuError::database("result holds more rows than it announced"));
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            columns[c] = {.values = cursor->chunk_values(c), .validity = cursor->chunk_validity(c)};
        }
        placer.place(*size, columns);
        placed += *size;
    }
    if (placed != table.rows) {
        return std::unexpected(LmuError::database("result holds fewer rows than it announced"));
    }
    placer.finish();
    return table;
}

// Runs read(i, connection) for every table side by side; the first failure in
// list order is the read's failure, as if the tables had been read one after
// another.
template <typename T, typename Read>
std::expected<std::vector<T>, LmuError> for_each_table(DuckDbSession& session, std::size_t count,
                                                       Read read) {
    std::vector<std::expected<T, LmuError>> results(count);
    for_each_on_connections(session, count, [&](std::size_t i, DuckDbSession& connection) {
        results[i] = read(i, connection);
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

}  // namespace

std::expected<LmuTickRecording, LmuError> read_lmu_tick_recording(const std::string& path) {
    auto session = open_lmu_database(path);
    if (!session) {
        return std::unexpected(session.error());
    }
    auto listing = read_lmu_listing(*session);
    if (!listing) {
        return std::unexpected(listing.error());
    }
    std::vector<SampledRead> reads;
    for (const LmuChannelTableRead& listed : listing->channel_tables) {
        if (auto query = lmu_table_query(listed.name, listed.unit_text, *listed.columns, false)) {
            reads.push_back(SampledRead{.listed = &listed, .query = std::move(*query)});
        }
    }
    auto counts =
        for_each_table<std::uint64_t>(*session, reads.size(), [&](std::size_t i, auto& connection) {
            return count_rows(connection, reads[i].listed->name);
        });
    if (!counts) {
        return std::unexpected(counts.error());
    }
    std::vector<std::pair<std::int64_t, std::uint64_t>> rates_and_rows;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        reads[i].rows = (*counts)[i];
        rates_and_rows.emplace_back(reads[i].listed->frequency, reads[i].rows);
    }
    LmuTickRecording recording;
    recording.ticks = build_lmu_ticks(rates_and_rows);
    auto placed =
        for_each_table<LmuTickTable>(*session, reads.size(), [&](std::size_t i, auto& connection) {
            return place_rows(connection, reads[i], recording.ticks);
        });
    if (!placed) {
        return std::unexpected(placed.error());
    }
    std::vector<std::string> taken;
    for (LmuTickTable& table : *placed) {
        taken.push_back(table.name);
        recording.tables.emplace_back(std::move(table));
    }
    auto events = read_lmu_event_tables(*session, listing->schema, std::move(taken));
    if (!events) {
        return std::unexpected(events.error());
    }
    for (LmuTable& table : *events) {
        recording.tables.emplace_back(std::move(table));
    }
    recording.metadata = std::move(listing->metadata);
    return recording;
}

}  // namespace kelvanor::telemetry
