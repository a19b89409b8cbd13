#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "duckdb_session.hpp"
#include "lmu_rows.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_error.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_tables.hpp"

namespace kelvanor::telemetry {

// How a table's rows are placed in time: sampled at a stride, or by their "ts" column.
struct LmuTimingRequest {
    bool timestamped = false;
    std::int64_t frequency = 400;
};

// Reads the value columns of one table; nothing when it has none.
std::expected<std::optional<LmuTable>, LmuError> read_lmu_table(
    DuckDbSession& session, const std::string& table, const std::string& unit_text,
    const std::vector<LmuColumn>& columns, LmuTimingRequest timing);

// What reading one table asks of the database: the query of its value
// columns (a timestamped table's times first) and its channels, named and
// with their units, still without values.
struct LmuTableQuery {
    std::string sql;
    std::vector<LmuChannel> channels;
};

// Nothing when the table has no value columns.
std::optional<LmuTableQuery> lmu_table_query(const std::string& table, const std::string& unit_text,
                                             const std::vector<LmuColumn>& columns,
                                             bool timestamped);

// One channel table the channel list asks for, with what its list row says.
struct LmuChannelTableRead {
    std::string name;
    std::string unit_text;
    const std::vector<LmuColumn>* columns = nullptr;  // in the schema
    std::int64_t frequency = 400;
};

// The lists of an open LMU database: the schema of its tables, its metadata,
// and the channel tables to read, in channel-list order. DuckDB's estimate of
// a table's rows counts rows deleted since, so it is a hint to check.
struct LmuListing {
    LmuSchema schema;
    std::unordered_map<std::string, std::uint64_t> estimated_rows;
    std::unordered_map<std::string, std::string> metadata;
    std::vector<LmuChannelTableRead> channel_tables;
};

// Opens the database read-only, without extensions and nothing outside the file.
std::expected<DuckDbSession, LmuError> open_lmu_database(const std::string& path);

// Work to begin on the session, given the channel list once it is read, while
// the catalog is read on a connection of its own.
using LmuListingMeanwhile = std::function<void(const std::vector<LmuChannelRow>& channels)>;

// Reads the schema and lists; refuses a database without the LMU lists.
std::expected<LmuListing, LmuError> read_lmu_listing(DuckDbSession& session,
                                                     const LmuListingMeanwhile& meanwhile = {});

// Reads the event tables in event-list order, each once, skipping those named
// in `taken` (channel tables already read).
std::expected<std::vector<LmuTable>, LmuError> read_lmu_event_tables(
    DuckDbSession& session, const LmuSchema& schema, std::vector<std::string> taken);

// Calls work(i, connection) for every i below count, side by side, each worker
// on a connection of its own; the session itself is one of them. A worker
// that cannot connect leaves its share to the others.
void for_each_on_connections(DuckDbSession& session, std::size_t count,
                             const std::function<void(std::size_t, DuckDbSession&)>& work);

}  // namespace kelvanor::telemetry
