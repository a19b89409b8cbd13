#pragma once

// A read-only DuckDB connection and a row cursor over query results, on the
// engine's C interface. Every failure carries the engine's own text.

#include <duckdb.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::telemetry {

class DuckDbCursor;
class DuckDbStatement;

class DuckDbSession {
  public:
    // Opens the file with these configuration options, then connects.
    static std::expected<DuckDbSession, std::string> open(
        const std::string& path, const std::vector<std::pair<std::string, std::string>>& options);

    DuckDbSession(DuckDbSession&& other) noexcept;
    DuckDbSession& operator=(DuckDbSession&&) = delete;
    ~DuckDbSession();

    // A further connection to the same database, for a query on another
    // thread (a connection serves one thread at a time). It must be dropped
    // before the session that opened the database; it can connect again too.
    std::expected<DuckDbSession, std::string> connect_again() const;

    // Prepares and runs a statement without parameters; the whole result is
    // held in memory before the first row is read.
    std::expected<DuckDbCursor, std::string> query(const std::string& sql);
    // The same, with the result made chunk by chunk as it is read, so that it
    // is never held whole. Its row count is not known beforehand.
    std::expected<DuckDbCursor, std::string> stream(const std::string& sql);
    // Prepares a statement without parameters, whose result columns can be
    // seen before it runs.
    std::expected<DuckDbStatement, std::string> prepare(const std::string& sql);

  private:
    DuckDbSession() = default;
    duckdb_database database_ = nullptr;
    duckdb_connection connection_ = nullptr;
    bool owns_database_ = false;
};

// A prepared statement of a session, to be run on the session's thread.
class DuckDbStatement {
  public:
    explicit DuckDbStatement(duckdb_prepared_statement statement) : statement_(statement) {}
    DuckDbStatement(DuckDbStatement&& other) noexcept;
    DuckDbStatement& operator=(DuckDbStatement&&) = delete;
    ~DuckDbStatement();

    // The columns of its result.
    std::size_t column_count() const;
    std::string column_name(std::size_t column) const;
    duckdb_type column_type(std::size_t column) const;

    // Runs it, the whole result held in memory, or made chunk by chunk as
    // it is read (see DuckDbSession::query and stream).
    std::expected<DuckDbCursor, std::string> run(bool streaming);

  private:
    duckdb_prepared_statement statement_;
};

// Walks the rows of a result chunk by chunk.
class DuckDbCursor {
  public:
    explicit DuckDbCursor(duckdb_result result) : result_(result) {}
    DuckDbCursor(DuckDbCursor&& other) noexcept;
    DuckDbCursor& operator=(DuckDbCursor&&) = delete;
    ~DuckDbCursor();

    // Moves to the next row; false at the end.
    std::expected<bool, std::string> advance();

    // Rows of the whole result of query(), known before the first chunk is
    // fetched; a streamed result has none.
    std::size_t row_count();

    bool is_null(std::size_t column) const;
    // A text column's value; NULL and other types are refused.
    std::expected<std::string, std::string> text(std::size_t column) const;
    std::expected<std::optional<std::string>, std::string> optional_text(std::size_t column) const;
    // An integer through the engine's conversion rules for numeric and text columns.
    std::expected<std::optional<std::int64_t>, std::string> optional_int64(
        std::size_t column) const;

    // Whole-chunk access for the hot paths: the next chunk that holds rows and
    // its size (0 at the end), and the raw data and validity of a DOUBLE or
    // BIGINT column.
    std::expected<std::size_t, std::string> next_chunk();
    const double* chunk_doubles(std::size_t column) const;
    const void* chunk_values(std::size_t column) const { return cell_data(column); }
    const std::int64_t* chunk_int64s(std::size_t column) const;
    const std::uint64_t* chunk_validity(std::size_t column) const;

  private:
    const void* cell_data(std::size_t column) const;

    duckdb_result result_;
    duckdb_data_chunk chunk_ = nullptr;
    std::size_t chunk_size_ = 0;
    std::size_t row_ = 0;
    bool started_ = false;
};

// True when bit `row` of a validity mask is set (a NULL mask means all valid).
inline bool duckdb_row_valid(const std::uint64_t* validity, std::size_t row) {
    return validity == nullptr || (validity[row / 64] >> (row % 64)) & 1u;
}

}  // namespace kelvanor::telemetry
