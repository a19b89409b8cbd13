#pragma once

// Sampled tables placed while DuckDB reads its catalog. The first reading of
// the catalog builds DuckDB's system views, which takes as long as placing
// several tables, and the channel list already names the tables to read: each
// table's columns are taken from its own query, and the ticks are foreseen
// from one table's row count. What was placed counts only once the catalog
// shows the same base tables with the same columns and the rows streamed give
// the ticks foreseen; otherwise the tables are read again as the catalog
// describes them.

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "duckdb_session.hpp"
#include "lmu_recording.hpp"
#include "lmu_table_placing.hpp"
#include "util/worker_pool.hpp"

namespace kelvanor::telemetry {

// The class of a column's type as a query's result gives it, as
// classify_lmu_column_type gives it for the catalog's name of that type.
LmuColumn make_lmu_column(std::string name, duckdb_type type);

// The sampled tables placed so, in channel-list order, on their ticks.
struct LmuEarlyPlacing {
    std::vector<std::uint64_t> ticks;
    std::vector<LmuTickTable> tables;
};

class LmuEarlyTables {
  public:
    // Places the tables of the listed rates beside the calling thread, on
    // connections of their own, onto `tick_count` ticks as
    // expected_lmu_tick_count foresees them.
    LmuEarlyTables(const DuckDbSession& session, const std::vector<LmuChannelRow>& channels,
                   std::uint64_t tick_count);
    ~LmuEarlyTables();
    LmuEarlyTables(const LmuEarlyTables&) = delete;
    LmuEarlyTables& operator=(const LmuEarlyTables&) = delete;

    // Waits for the tables; they hold when the listing's schema shows what
    // was read and the rows streamed give the ticks foreseen.
    std::optional<LmuEarlyPlacing> finish(const LmuListing& listing);

  private:
    // One listed table: its columns as its query shows them (nothing when
    // it cannot be queried), and what placing it gave (nothing when it has
    // no value columns).
    struct Read {
        std::string name;
        std::string unit_text;
        std::int64_t frequency = 400;
        std::optional<std::vector<LmuColumn>> columns;
        std::optional<std::expected<LmuPlacedTable, LmuError>> placed;
    };

    // Where the rows of a listed rate lie on the ticks foreseen.
    LmuTablePositions positions(std::int64_t frequency) const;
    void place(Read& read, DuckDbSession& connection) const;
    bool read_as_listed(const LmuListing& listing) const;
    std::optional<LmuEarlyPlacing> take_if_read_as_listed(const LmuListing& listing);

    // The ticks foreseen: 0, step, 2 step, ... as many as tick_count_.
    std::uint64_t tick_count_ = 0;
    std::uint64_t step_ = 0;
    std::vector<Read> reads_;
    std::optional<DuckDbSession> connection_;
    // Set when the read ends before the tables are taken: the tables not
    // begun are left.
    std::atomic<bool> abandoned_{false};
    std::optional<BesideTask> placing_;
};

}  // namespace kelvanor::telemetry
