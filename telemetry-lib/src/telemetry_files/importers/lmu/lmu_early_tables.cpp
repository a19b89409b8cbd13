/*
 * Places the sampled tables on a background task while the catalog is still being read, and hands
 * them over only if what was guessed for them proves right. The constructor turns the listed
 * channels into reads and starts the task, which fills each read through place(). finish() waits
 * for that task, compares the columns with the listing and rebuilds the ticks from the rows
 * streamed. The workers fill the reads without a lock, so the reads may be looked at only once the
 * task is gone. An empty result tells the caller to read the tables from the catalog instead.
 */
#include "lmu_early_tables.hpp"

#include <algorithm>
#include <numeric>

namespace kelvanor::telemetry {
namespace {

// Strides of 8, 4 and 20 give 4. With no listed rate the result is 0, which positions() never
// divides by, as there is then no table to place.
std::uint64_t narrowest_stride(const std::vector<LmuChannelRow>& channels) {
    std::uint64_t stride = 0;
    for (const LmuChannelRow& row : channels) {
        if (has_lmu_listed_rate(row)) {
            const std::uint64_t own = lmu_stride(*row.frequency);
            // 0 means no stride yet, so the first one is taken as it is; std::min would otherwise
            // keep the 0.
            stride = stride == 0 ? own : std::min(stride, own);
        }
    }
    return stride;
}

// Whether the ticks run 0, step, 2 step, ... and are `count`.
bool are_even_ticks(const std::vector<std::uint64_t>& ticks, std::uint64_t count,
                    std::uint64_t step) {
    // Checked first, as the loop below indexes by `count`. For a count of 3 and a step of 4, only
    // 0, 4, 8 passes.
    if (ticks.size() != count) {
        return false;
    }
    for (std::uint64_t k = 0; k < count; ++k) {
        if (ticks[k] != k * step) {
            return false;
        }
    }
    return true;
}

// Whether a query of every column gives the values the table's own query
// would: each column a value column whose values that query takes as they
// are.
bool selects_values_as_they_are(const DuckDbStatement& statement,
                                const std::vector<LmuColumn>& columns) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const LmuColumn& column = columns[c];
        const duckdb_type type = statement.column_type(c);
        // Narrower types such as FLOAT or INTEGER have the same kind but another layout in the
        // result, so they need the casts of lmu_table_query. A column that query leaves out also
        // fails the test, since it would shift the columns against the query's channels.
        const bool as_is = (column.kind == LmuColumnKind::Float && type == DUCKDB_TYPE_DOUBLE) ||
                           (column.kind == LmuColumnKind::Integer && type == DUCKDB_TYPE_BIGINT);
        if (!as_is || !is_lmu_value_column_name(column.name)) {
            return false;
        }
    }
    return true;
}

bool same_columns(const std::vector<LmuColumn>& a, const std::vector<LmuColumn>& b) {
    // Given both ends, std::equal also fails on different lengths, so an added, missing or
    // reordered column counts as a difference.
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const LmuColumn& x, const LmuColumn& y) {
            return x.name == y.name && x.is_boolean == y.is_boolean && x.kind == y.kind;
        });
}

}  // namespace

// A boolean is classed as an integer, so it is read as 0 or 1, and is_boolean keeps the
// distinction for the unit.
LmuColumn make_lmu_column(std::string name, duckdb_type type) {
    LmuColumnKind kind = LmuColumnKind::Other;
    switch (type) {
        case DUCKDB_TYPE_FLOAT:
        case DUCKDB_TYPE_DOUBLE:
        case DUCKDB_TYPE_DECIMAL:
            kind = LmuColumnKind::Float;
            break;
        case DUCKDB_TYPE_BOOLEAN:
        case DUCKDB_TYPE_TINYINT:
        case DUCKDB_TYPE_SMALLINT:
        case DUCKDB_TYPE_INTEGER:
        case DUCKDB_TYPE_BIGINT:
        case DUCKDB_TYPE_HUGEINT:
        case DUCKDB_TYPE_UTINYINT:
        case DUCKDB_TYPE_USMALLINT:
        case DUCKDB_TYPE_UINTEGER:
        case DUCKDB_TYPE_UBIGINT:
        case DUCKDB_TYPE_UHUGEINT:
            kind = LmuColumnKind::Integer;
            break;
        // Strings and other types stay Other, and lmu_table_query selects no such column.
        default:
            break;
    }
    return LmuColumn{std::move(name), type == DUCKDB_TYPE_BOOLEAN, kind};
}

LmuEarlyTables::LmuEarlyTables(const DuckDbSession& session,
                               const std::vector<LmuChannelRow>& channels, std::uint64_t tick_count)
    : tick_count_(tick_count), step_(narrowest_stride(channels)) {
    // reads_ is complete before the task starts and must not grow afterwards, because the workers
    // hold references into it.
    for (const LmuChannelRow& row : channels) {
        if (has_lmu_listed_rate(row)) {
            reads_.push_back(Read{.name = row.channel_name,
                                  .unit_text = row.unit.value_or(""),
                                  .frequency = *row.frequency,
                                  .columns = std::nullopt,
                                  .placed = std::nullopt});
        }
    }
    auto connection = session.connect_again();
    // Without a connection no task is started and finish() gives nothing. A tick count of 0 has to
    // stop here too, because positions() subtracts one from it in unsigned arithmetic.
    if (!connection || tick_count_ == 0) {
        return;
    }
    connection_.emplace(std::move(*connection));
    // The fastest rates first, their tables the longest, so that no long one
    // is left to the end while the other workers have nothing more to do.
    std::vector<std::size_t> order(reads_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indices are sorted rather than the reads, so reads_ keeps the channel-list order of the
    // result. Rates of 10, 100 and 50 are begun in the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return reads_[a].frequency > reads_[b].frequency;
    });
    placing_.emplace([this, order = std::move(order)] {
        for_each_on_connections(*connection_, order.size(), [&](std::size_t k, DuckDbSession& on) {
            // Looked at between tables only: one already begun is placed to its end. Relaxed order
            // is enough, as the flag announces no other data.
            if (!abandoned_.load(std::memory_order_relaxed)) {
                place(reads_[order[k]], on);
            }
        });
    });
}

LmuEarlyTables::~LmuEarlyTables() {
    // Set before the wait below, which then lasts only for the tables under way.
    abandoned_ = true;
    placing_.reset();  // the connections are dropped before the session's database
}

LmuTablePositions LmuEarlyTables::positions(std::int64_t frequency) const {
    // The most rows the ticks hold: those of a table that ends no later than
    // the last tick.
    const std::uint64_t stride = lmu_stride(frequency);
    // With 101 ticks, a step of 4 and a stride of 20, the last tick is at 400, so 400 / 20 + 1 =
    // 21 rows fit, one every 5 ticks.
    return LmuTablePositions{.rows = (tick_count_ - 1) * step_ / stride + 1,
                             .spacing = stride / step_,
                             .listed = nullptr};
}

void LmuEarlyTables::place(Read& read, DuckDbSession& connection) const {
    // Preparing the query shows the columns' names and types without the catalog, and the same
    // statement can be run further down.
    auto statement = connection.prepare("SELECT * FROM main." + quote_lmu_identifier(read.name));
    if (!statement) {
        return;  // no table of that name: the catalog must show none either
    }
    std::vector<LmuColumn> columns;
    for (std::size_t c = 0; c < statement->column_count(); ++c) {
        columns.push_back(make_lmu_column(statement->column_name(c), statement->column_type(c)));
    }
    std::optional<LmuTableQuery> query = lmu_table_query(read.name, read.unit_text, columns, false);
    const bool as_they_are = query && selects_values_as_they_are(*statement, columns);
    // Moved only after the check above has used them, and stored even when there is no query,
    // since read_as_listed() expects columns for every table that exists.
    read.columns = std::move(columns);
    if (!query) {
        return;
    }
    // The prepared statement has no ORDER BY; its row order rests on the preserve_insertion_order
    // setting of open_lmu_database.
    auto cursor = as_they_are ? statement->run(true) : connection.stream(query->sql);
    if (!cursor) {
        read.placed = std::unexpected(LmuError::database(cursor.error()));
        return;
    }
    read.placed = place_streamed_rows(*cursor, read.name, read.frequency, query->channels,
                                      positions(read.frequency), tick_count_);
}

bool LmuEarlyTables::read_as_listed(const LmuListing& listing) const {
    for (const Read& read : reads_) {
        auto listed = listing.schema.find(read.name);
        const bool is_table = listed != listing.schema.end();
        // A view can be queried but is not in the schema, which holds base tables only, so it
        // counts as a mismatch here.
        if (is_table != read.columns.has_value() ||
            (is_table && !same_columns(*read.columns, listed->second))) {
            return false;
        }
    }
    return true;
}

std::optional<LmuEarlyPlacing> LmuEarlyTables::finish(const LmuListing& listing) {
    if (!placing_) {
        return std::nullopt;
    }
    // Waits for the workers; reads_ must not be touched before this. A second call finds no task
    // and gives nothing.
    placing_.reset();
    std::optional<LmuEarlyPlacing> placing = take_if_read_as_listed(listing);
    reads_.clear();  // what does not hold is given back before the tables are read again
    return placing;
}

std::optional<LmuEarlyPlacing> LmuEarlyTables::take_if_read_as_listed(const LmuListing& listing) {
    if (!read_as_listed(listing)) {
        return std::nullopt;
    }
    std::vector<std::pair<std::int64_t, std::uint64_t>> rates_and_rows;
    for (const Read& read : reads_) {
        if (read.placed) {
            // A failed table, or one with more rows than fit the foreseen ticks, discards the
            // whole placing rather than just that table.
            if (!*read.placed || (*read.placed)->streamed_rows > (*read.placed)->table.rows) {
                return std::nullopt;  // read again, to fail as the catalog's reading fails
            }
            rates_and_rows.emplace_back(read.frequency, (*read.placed)->streamed_rows);
        }
    }
    // The ticks are built again from the rows that really came. If 101 ticks were foreseen and the
    // rows give 102, the tables lie on the wrong base and none is kept.
    std::vector<std::uint64_t> ticks = build_lmu_ticks(rates_and_rows);
    if (!are_even_ticks(ticks, tick_count_, step_)) {
        return std::nullopt;
    }
    LmuEarlyPlacing placing{.ticks = std::move(ticks), .tables = {}};
    for (Read& read : reads_) {
        if (read.placed) {
            LmuTickTable& table = (*read.placed)->table;
            // A table may end before the last tick, so its row count is cut to the rows that came.
            table.rows = (*read.placed)->streamed_rows;
            placing.tables.push_back(std::move(table));
        }
    }
    return placing;
}

}  // namespace kelvanor::telemetry
