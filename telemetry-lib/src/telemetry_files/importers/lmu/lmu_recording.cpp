/*
 * Opens a recording's DuckDB database and reads its catalog, its lists, its metadata and the
 * values of its tables. After open_lmu_database, read_lmu_listing gives the schema and the channel
 * tables to read, and read_lmu_event_tables looks its events up in that schema. Sampled and event
 * tables share lmu_table_query and read_lmu_table; a timestamped table gets its time as an extra
 * first column and loses the rows without a usable one. Database failures come back as an LmuError
 * and end the reading they occur in.
 */
#include "lmu_recording.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "lmu_rows.hpp"
#include "telemetry-lib/telemetry_files/importers/importer_helpers.hpp"
#include "util/run_parallel.hpp"
#include "util/worker_pool.hpp"

namespace kelvanor::telemetry {
namespace {

// DuckDB's own catalog functions: the information schema views over them
// cost several times as much.
const char* base_tables_query =
    "SELECT table_name, estimated_size FROM duckdb_tables() WHERE schema_name = 'main' AND NOT "
    "temporary";
// The sort by column_index keeps each table's columns in their declared order, which the
// comparison with columns taken from a SELECT * depends on.
const char* columns_query =
    "SELECT table_name, column_name, data_type FROM duckdb_columns() WHERE schema_name = 'main' "
    "ORDER BY table_name, column_index";

// Walks every row of a query's result; a failure of the query, of a row or
// of `take` ends the walk.
template <typename Take>
std::expected<void, LmuError> for_each_row(DuckDbSession& session, const std::string& sql,
                                           Take take) {
    auto rows = session.query(sql);
    if (!rows) {
        return std::unexpected(LmuError::database(rows.error()));
    }
    while (true) {
        auto more = rows->advance();
        if (!more) {
            return std::unexpected(LmuError::database(more.error()));
        }
        if (!*more) {
            return {};
        }
        if (auto taken = take(*rows); !taken) {
            // `take` reports a plain text, which becomes a database error here like the failures
            // of the query itself.
            return std::unexpected(LmuError::database(taken.error()));
        }
    }
}

// The base tables have to be read first: their names in estimated_rows are the filter that keeps
// views out of the schema in the second query.
std::expected<void, LmuError> read_schema(DuckDbSession& session, LmuListing& listing) {
    auto tables = for_each_row(
        session, base_tables_query, [&](DuckDbCursor& row) -> std::expected<void, std::string> {
            auto table = row.text(0);
            auto rows = row.optional_int64(1);
            if (!table || !rows) {
                return std::unexpected(!table ? table.error() : rows.error());
            }
            // A NULL or negative estimate is stored as 0. The entry is made all the same, because
            // its presence marks the name as a base table.
            listing.estimated_rows[*table] =
                static_cast<std::uint64_t>(std::max<std::int64_t>(0, rows->value_or(0)));
            return {};
        });
    if (!tables) {
        return tables;
    }
    return for_each_row(
        session, columns_query, [&](DuckDbCursor& row) -> std::expected<void, std::string> {
            auto table = row.text(0);
            auto column = row.text(1);
            auto type = row.text(2);
            // All three are checked before any is dereferenced or moved from below.
            for (auto* field : {&table, &column, &type}) {
                if (!*field) {
                    return std::unexpected(field->error());
                }
            }
            if (listing.estimated_rows.contains(*table)) {  // a base table, not a view
                listing.schema[*table].push_back(make_lmu_column(std::move(*column), *type));
            }
            return {};
        });
}

std::expected<std::unordered_map<std::string, std::string>, LmuError> read_metadata(
    DuckDbSession& session) {
    std::unordered_map<std::string, std::string> metadata;
    auto read =
        for_each_row(session, "SELECT key, value FROM main." + quote_lmu_identifier("metadata"),
                     [&](DuckDbCursor& row) -> std::expected<void, std::string> {
                         auto key = row.text(0);
                         if (!key) {
                             return std::unexpected(key.error());
                         }
                         auto value = row.optional_text(1);
                         if (!value) {
                             return std::unexpected(value.error());
                         }
                         // A NULL value is skipped and leaves an earlier one standing: "a", NULL,
                         // "b" under one key give "b", and "a", NULL give "a".
                         if (*value) {
                             metadata[*key] = std::move(**value);
                         }
                         return {};
                     });
    if (!read) {
        return std::unexpected(read.error());
    }
    return metadata;
}

// `next` returns nothing both at the end of the rows and on a failure; only the error text it sets
// tells the two apart, so that is checked after the loop.
template <typename Row, typename Next>
std::expected<std::vector<Row>, LmuError> read_list(DuckDbSession& session, const std::string& sql,
                                                    Next next) {
    auto rows = session.query(sql);
    if (!rows) {
        return std::unexpected(LmuError::database(rows.error()));
    }
    std::vector<Row> list;
    std::optional<std::string> error;
    while (auto row = next(*rows, error)) {
        list.push_back(std::move(*row));
    }
    if (error) {
        return std::unexpected(LmuError::database(*error));
    }
    return list;
}

// Gives null for an unknown table; otherwise the pointer leads into the schema and is good only as
// long as that entry exists.
const std::vector<LmuColumn>* find_table(const LmuSchema& schema, const std::string& name) {
    auto found = schema.find(name);
    return found == schema.end() ? nullptr : &found->second;
}

// Copies one value column of the current chunk into the channel from row
// `at` on: every row, or only the rows listed in `kept` (an event table's rows
// with a usable time). A NULL, and a float that is not finite, is absent.
void take_chunk_column(const DuckDbCursor& rows, std::size_t column, std::size_t size,
                       const std::vector<std::uint32_t>* kept, std::size_t at,
                       LmuChannel& channel) {
    const std::uint64_t* valid = rows.chunk_validity(column);
    // With `kept` holding rows 0 and 2 of a chunk and `at` at 10, those rows land in channel rows
    // 10 and 11, without a gap for row 1.
    const std::size_t count = kept != nullptr ? kept->size() : size;
    auto row_of = [&](std::size_t k) { return kept != nullptr ? (*kept)[k] : k; };
    std::uint8_t* present = channel.present.data() + at;
    if (channel.is_float) {
        const double* data = rows.chunk_doubles(column);
        double* out = channel.floats.data() + at;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t r = row_of(k);
            const bool is_present = duckdb_row_valid(valid, r) && std::isfinite(data[r]);
            // An absent value is stored as 0, so `present` has to be consulted to tell it from a
            // real zero.
            out[k] = is_present ? data[r] : 0.0;
            present[k] = is_present ? 1 : 0;
        }
    } else {
        const std::int64_t* data = rows.chunk_int64s(column);
        std::int64_t* out = channel.integers.data() + at;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t r = row_of(k);
            const bool is_present = duckdb_row_valid(valid, r);
            out[k] = is_present ? data[r] : 0;
            present[k] = is_present ? 1 : 0;
        }
    }
}

}  // namespace

// Builds the SELECT and the still empty channels that go with it, in the same order. Gives nothing
// when the table has no column worth reading, which callers treat as a table to skip and not as an
// error.
std::optional<LmuTableQuery> lmu_table_query(const std::string& table, const std::string& unit_text,
                                             const std::vector<LmuColumn>& columns,
                                             bool timestamped) {
    std::vector<const LmuColumn*> values;
    for (const LmuColumn& column : columns) {
        if (column.kind != LmuColumnKind::Other && is_lmu_value_column_name(column.name)) {
            values.push_back(&column);
        }
    }
    if (values.empty()) {
        return std::nullopt;
    }
    std::string select;
    if (timestamped) {
        // The time becomes result column 0 and moves the values up by one, which read_lmu_table
        // allows for with first_value.
        select = "TRY_CAST(ts AS DOUBLE)";
    }
    for (const LmuColumn* column : values) {
        if (!select.empty()) {
            select += ", ";
        }
        // TRY_CAST turns a value that does not fit, such as a HUGEINT beyond BIGINT, into NULL, so
        // it ends up absent instead of failing the whole query. After the casts only DOUBLE and
        // BIGINT columns remain, the two layouts that take_chunk_column reads.
        select += "TRY_CAST(" + quote_lmu_identifier(column->name) + " AS " +
                  (column->kind == LmuColumnKind::Float ? "DOUBLE" : "BIGINT") + ")";
    }
    LmuTableQuery query;
    // A sampled table's rows are its ticks in the order they were written; an event table's
    // go by time, rows of one time as written.
    query.sql = "SELECT " + select + " FROM main." + quote_lmu_identifier(table) + " ORDER BY " +
                (timestamped ? "ts, rowid" : "rowid");
    std::vector<std::string> column_names;
    for (const LmuColumn* column : values) {
        column_names.push_back(column->name);
    }
    std::vector<std::string> names = lmu_channel_names(table, column_names);
    // The index ties three lists together: value column, channel name and place in the SELECT.
    // Reordering one of them alone would put values under the wrong name.
    for (std::size_t i = 0; i < values.size(); ++i) {
        LmuChannel channel;
        channel.name = names[i];
        channel.unit = LmuUnit::from_text(unit_text, values[i]->is_boolean);
        channel.is_float = values[i]->kind == LmuColumnKind::Float;
        query.channels.push_back(std::move(channel));
    }
    return query;
}

std::expected<std::optional<LmuTable>, LmuError> read_lmu_table(
    DuckDbSession& session, const std::string& table, const std::string& unit_text,
    const std::vector<LmuColumn>& columns, LmuTimingRequest timing) {
    std::optional<LmuTableQuery> query =
        lmu_table_query(table, unit_text, columns, timing.timestamped);
    if (!query) {
        return std::optional<LmuTable>();
    }
    auto rows = session.query(query->sql);
    if (!rows) {
        return std::unexpected(LmuError::database(rows.error()));
    }

    LmuTable result;
    result.name = table;
    result.channels = std::move(query->channels);
    // Columns are sized once for the whole result and filled in place; rows
    // of an event table without a usable time are dropped, so it ends shorter.
    const std::size_t capacity = rows->row_count();
    // Only the vector that matches is_float is sized; the other stays empty.
    for (LmuChannel& channel : result.channels) {
        (channel.is_float ? channel.floats.resize(capacity) : channel.integers.resize(capacity));
        channel.present.resize(capacity);
    }
    std::vector<double> times;
    times.reserve(timing.timestamped ? capacity : 0);
    // Rows of the current chunk with a usable time, counted from the start of that chunk and not
    // of the table.
    std::vector<std::uint32_t> kept;
    std::size_t filled = 0;
    const std::size_t first_value = timing.timestamped ? 1 : 0;
    while (true) {
        auto size = rows->next_chunk();
        if (!size) {
            return std::unexpected(LmuError::database(size.error()));
        }
        if (*size == 0) {
            break;
        }
        // The columns were sized from the announced row count, so a longer result would be written
        // past their ends.
        if (filled + *size > capacity) {
            return std::unexpected(LmuError::database("result holds more rows than it announced"));
        }
        kept.clear();
        // Times of 0.5, NULL and 0.7 make `kept` 0 and 2 and add two entries to `times`. The
        // channels below take just those rows, which keeps times and values in step.
        if (timing.timestamped) {
            const double* ts = rows->chunk_doubles(0);
            const std::uint64_t* valid = rows->chunk_validity(0);
            for (std::size_t r = 0; r < *size; ++r) {
                if (duckdb_row_valid(valid, r) && std::isfinite(ts[r])) {
                    kept.push_back(static_cast<std::uint32_t>(r));
                    times.push_back(ts[r]);
                }
            }
        }
        for (std::size_t i = 0; i < result.channels.size(); ++i) {
            take_chunk_column(*rows, first_value + i, *size, timing.timestamped ? &kept : nullptr,
                              filled, result.channels[i]);
        }
        // Advances by the rows stored, not the rows read, so the next chunk follows on directly.
        filled += timing.timestamped ? kept.size() : *size;
    }
    // Cuts off the room of the dropped rows, so that each channel ends with as many rows as there
    // are times.
    for (LmuChannel& channel : result.channels) {
        (channel.is_float ? channel.floats.resize(filled) : channel.integers.resize(filled));
        channel.present.resize(filled);
    }
    if (timing.timestamped) {
        result.timing = LmuTimestamped{std::move(times)};
    } else {
        result.timing = LmuSampled{lmu_stride(timing.frequency), timing.frequency};
    }
    return std::optional<LmuTable>(std::move(result));
}

// Calls `work` for the indices below `count`, in no fixed order and from several threads, so
// `work` must not rely on what another index has done. Each call has its connection to itself
// while it runs.
void for_each_on_connections(DuckDbSession& session, std::size_t count,
                             const std::function<void(std::size_t, DuckDbSession&)>& work) {
    // Each worker but the first connects when it takes its first piece; a
    // piece whose worker cannot connect is left to the first, on the session.
    std::vector<std::optional<DuckDbSession>> connections(parallel_worker_count(count));
    // Chars rather than bools: std::vector<bool> packs its elements into shared words, and workers
    // setting neighbouring flags would then race.
    std::vector<char> unconnected(connections.size(), 0);
    std::mutex left_mutex;
    std::vector<std::size_t> left;
    run_parallel_on_workers(count, [&](std::size_t i, std::size_t worker) {
        // Worker 0 alone runs its pieces on the caller's session.
        if (worker == 0) {
            work(i, session);
            return;
        }
        // Each worker touches only its own slot, so no lock is needed here. A failed attempt is
        // remembered and not repeated for every further piece.
        if (!connections[worker] && !unconnected[worker]) {
            if (auto extra = session.connect_again()) {
                connections[worker].emplace(std::move(*extra));
            } else {
                unconnected[worker] = 1;
            }
        }
        if (connections[worker]) {
            work(i, *connections[worker]);
            return;
        }
        // Several workers may hand pieces back at once, so the shared list needs the lock.
        std::lock_guard lock(left_mutex);
        left.push_back(i);
    });
    // Run after the parallel part, when worker 0 no longer uses the session.
    for (std::size_t i : left) {
        work(i, session);
    }
}

std::expected<DuckDbSession, LmuError> open_lmu_database(const std::string& path) {
    // Insertion order is DuckDB's default for scans without ORDER BY; it is
    // set here all the same because the metadata is read without a sort, and
    // a later row of a key wins. The tables are read side by side on
    // connections of their own, so each query runs on its reading thread:
    // DuckDB's own workers would only contend with them for its scheduler's
    // locks.
    auto session = DuckDbSession::open(path, {{"access_mode", "READ_ONLY"},
                                              {"autoinstall_known_extensions", "false"},
                                              {"autoload_known_extensions", "false"},
                                              {"enable_external_access", "false"},
                                              {"preserve_insertion_order", "true"},
                                              {"threads", "1"}});
    if (!session) {
        // DuckDB reports a file held by another process only through its message text, so the lock
        // case is recognised by that wording; other failures to open keep their message.
        if (session.error().find("Could not set lock") != std::string::npos) {
            return std::unexpected(LmuError::file_still_open());
        }
        return std::unexpected(LmuError::database(session.error()));
    }
    return std::move(*session);
}

std::expected<LmuListing, LmuError> read_lmu_listing(DuckDbSession& session,
                                                     const LmuListingMeanwhile& meanwhile) {
    // The catalog is read on a connection of its own while the lists are
    // read; what the lists give counts only once the catalog shows an LMU
    // database.
    LmuListing listing;
    // Both `schema` and `listing` are filled by the task below. They are declared before it so
    // that they outlive it, and neither may be read until it is joined.
    std::expected<void, LmuError> schema;
    BesideTask schema_reader([&] {
        auto connection = session.connect_again();
        schema = connection ? read_schema(*connection, listing)
                            : std::unexpected(LmuError::database(connection.error()));
    });
    auto channels =
        read_list<LmuChannelRow>(session,
                                 "SELECT channelName, frequency, unit FROM main." +
                                     quote_lmu_identifier("channelsList") + " ORDER BY channelName",
                                 next_lmu_channel_row);
    // Called while the catalog is still being read, so the receiver cannot yet know that the
    // channels have tables. It also has to come before the loop at the end, which moves the names
    // out of the rows.
    if (channels && meanwhile) {
        meanwhile(*channels);
    }
    auto metadata = read_metadata(session);
    // From here on the listing belongs to this thread again.
    schema_reader.join();
    if (!schema) {
        return std::unexpected(schema.error());
    }
    // Checked before the results of the lists: in a database without a metadata table the query
    // for it has failed as well, but the answer should be that this is no LMU file, not that
    // query's error.
    for (const char* required : {"channelsList", "eventsList", "metadata"}) {
        if (listing.schema.find(required) == listing.schema.end()) {
            return std::unexpected(LmuError::not_lmu_file());
        }
    }
    if (!metadata) {
        return std::unexpected(metadata.error());
    }
    listing.metadata = std::move(*metadata);
    if (!channels) {
        return std::unexpected(channels.error());
    }
    for (LmuChannelRow& row : *channels) {
        const std::vector<LmuColumn>* columns = find_table(listing.schema, row.channel_name);
        // A channel without a table, or with a rate that is not a listed one, is left out without
        // an error. The rate check also comes before the frequency is dereferenced below.
        if (columns == nullptr || !has_lmu_listed_rate(row)) {
            continue;
        }
        // The columns are a pointer into listing.schema, so the schema's entries must stay in
        // place while channel_tables is used; in a copy of the listing they would still point into
        // the schema it was copied from.
        listing.channel_tables.push_back(LmuChannelTableRead{.name = std::move(row.channel_name),
                                                             .unit_text = row.unit.value_or(""),
                                                             .columns = columns,
                                                             .frequency = *row.frequency});
    }
    return listing;
}

// `taken` names the tables not to be read as events. It is a copy that grows with each table read,
// so an event listed twice is read once.
std::expected<std::vector<LmuTable>, LmuError> read_lmu_event_tables(
    DuckDbSession& session, const LmuSchema& schema, std::vector<std::string> taken) {
    auto events = read_list<LmuEventRow>(
        session, lmu_event_list_query(quote_lmu_identifier("eventsList")), next_lmu_event_row);
    if (!events) {
        return std::unexpected(events.error());
    }
    std::vector<LmuTable> tables;
    for (const LmuEventRow& row : *events) {
        const std::vector<LmuColumn>* columns = find_table(schema, row.event_name);
        if (columns == nullptr ||
            std::find(taken.begin(), taken.end(), row.event_name) != taken.end()) {
            continue;
        }
        bool has_ts = false;
        for (const LmuColumn& column : *columns) {
            has_ts = has_ts || column.name == "ts";
        }
        // The query for an event table selects and sorts by ts, so it would fail on a table
        // without that column.
        if (!has_ts) {
            continue;
        }
        // The 400 has no effect here: read_lmu_table uses the frequency only for tables that are
        // not timestamped.
        auto table =
            read_lmu_table(session, row.event_name, row.unit.value_or(""), *columns, {true, 400});
        if (!table) {
            return std::unexpected(table.error());
        }
        // An event table without value columns gives no table and is passed over; a failed read,
        // in contrast, ends the whole call above.
        if (*table) {
            taken.push_back(row.event_name);
            tables.push_back(std::move(**table));
        }
    }
    return tables;
}

}  // namespace kelvanor::telemetry
