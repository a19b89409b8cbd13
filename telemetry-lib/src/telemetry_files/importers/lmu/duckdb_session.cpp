/*
 * Wraps DuckDB's C handles in move-only style owners that release them in their destructors and
 * report failures as text. A session opens the database and prepares SQL, a statement runs it, and
 * the resulting cursor holds one chunk at a time. Rows are read either one by one through advance
 * and the cell readers, or a chunk at a time through next_chunk and the column pointers. Both ways
 * share the cursor's current chunk, so fetching another one invalidates pointers taken before.
 */
#include "duckdb_session.hpp"

#include "duckdb_library.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace kelvanor::telemetry {
namespace {

std::string conversion_error(std::string_view what) {
    return fmt::format("Conversion Error: Could not convert {} to INT64", what);
}

std::string type_error(duckdb_type type) {
    return fmt::format("Invalid column type {}", static_cast<int>(type));
}

}  // namespace

std::expected<DuckDbSession, std::string> DuckDbSession::open(
    const std::string& path, const std::vector<std::pair<std::string, std::string>>& options) {
    // Asked before the first duckdb_ call so that the caller gets the loader's own reason;
    // duckdb_create_config would only report failure.
    if (auto problem = duckdb_library_problem())
        return std::unexpected(*problem);
    duckdb_config config = nullptr;
    if (duckdb_create_config(&config) != DuckDBSuccess) {
        return std::unexpected("Failed to create the database configuration");
    }
    // Options go into the configuration before the database is opened with it. The first one
    // DuckDB refuses ends the attempt.
    for (const auto& [name, value] : options) {
        if (duckdb_set_config(config, name.c_str(), value.c_str()) != DuckDBSuccess) {
            duckdb_destroy_config(&config);
            return std::unexpected(fmt::format("Invalid database option {} = {}", name, value));
        }
    }
    DuckDbSession session;
    // Set before opening, so that if the connection fails below, the session's destructor closes
    // the database.
    session.owns_database_ = true;
    char* error = nullptr;
    duckdb_state state = duckdb_open_ext(path.c_str(), &session.database_, config, &error);
    // The configuration is no longer needed once the open call returns, and releasing it before
    // the check covers both outcomes.
    duckdb_destroy_config(&config);
    if (state != DuckDBSuccess) {
        // Copied first, because duckdb_free releases the buffer that error points to.
        std::string text = error != nullptr ? error : "Failed to open the database";
        duckdb_free(error);
        return std::unexpected(text);
    }
    if (duckdb_connect(session.database_, &session.connection_) != DuckDBSuccess) {
        return std::unexpected("Failed to connect to the database");
    }
    return session;
}

// Gives a second connection to the same database. The handle is borrowed, so the session that
// opened it must stay alive while this one still uses it, for example to connect again.
std::expected<DuckDbSession, std::string> DuckDbSession::connect_again() const {
    DuckDbSession extra;
    extra.database_ = database_;  // owns the connection only; the database stays with its opener
    if (duckdb_connect(database_, &extra.connection_) != DuckDBSuccess) {
        return std::unexpected("Failed to connect to the database");
    }
    return extra;
}

// The source is left with null handles and no ownership, so its destructor releases nothing and
// each handle is closed once.
DuckDbSession::DuckDbSession(DuckDbSession&& other) noexcept
    : database_(std::exchange(other.database_, nullptr)),
      connection_(std::exchange(other.connection_, nullptr)),
      owns_database_(std::exchange(other.owns_database_, false)) {}

DuckDbSession::~DuckDbSession() {
    // The connection goes before the database it belongs to.
    if (connection_ != nullptr) {
        duckdb_disconnect(&connection_);
    }
    if (database_ != nullptr && owns_database_) {
        duckdb_close(&database_);
    }
}

// Executes fully before returning, so row_count is meaningful and execution errors appear here.
// The local statement is destroyed on return, while the cursor keeps its own result.
std::expected<DuckDbCursor, std::string> DuckDbSession::query(const std::string& sql) {
    auto statement = prepare(sql);
    if (!statement) {
        return std::unexpected(statement.error());
    }
    return statement->run(false);
}

// Unlike query, this does not build the whole result first, so later execution errors come out of
// next_chunk or advance.
std::expected<DuckDbCursor, std::string> DuckDbSession::stream(const std::string& sql) {
    auto statement = prepare(sql);
    if (!statement) {
        return std::unexpected(statement.error());
    }
    return statement->run(true);
}

std::expected<DuckDbStatement, std::string> DuckDbSession::prepare(const std::string& sql) {
    duckdb_prepared_statement statement = nullptr;
    if (duckdb_prepare(connection_, sql.c_str(), &statement) != DuckDBSuccess) {
        // A failed prepare still leaves a statement object that holds the error text, so the text
        // is copied before the object is destroyed.
        std::string text = duckdb_prepare_error(statement) != nullptr
                               ? duckdb_prepare_error(statement)
                               : "Failed to prepare";
        duckdb_destroy_prepare(&statement);
        return std::unexpected(text);
    }
    // No values are bound anywhere here, so SQL with a placeholder, such as "SELECT ?" with one
    // parameter, is refused before it can run.
    if (duckdb_nparams(statement) != 0) {
        duckdb_destroy_prepare(&statement);
        return std::unexpected("The statement unexpectedly takes parameters");
    }
    return DuckDbStatement(statement);
}

DuckDbStatement::DuckDbStatement(DuckDbStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

DuckDbStatement::~DuckDbStatement() {
    if (statement_ != nullptr) {
        duckdb_destroy_prepare(&statement_);
    }
}

std::size_t DuckDbStatement::column_count() const {
    return duckdb_prepared_statement_column_count(statement_);
}

std::string DuckDbStatement::column_name(std::size_t column) const {
    const char* name = duckdb_prepared_statement_column_name(statement_, column);
    std::string copy = name != nullptr ? name : "";
    // DuckDB allocates the name for the caller, who must free it; that is why it is copied into a
    // string first.
    duckdb_free(const_cast<char*>(name));
    return copy;
}

duckdb_type DuckDbStatement::column_type(std::size_t column) const {
    return duckdb_prepared_statement_column_type(statement_, column);
}

std::expected<DuckDbCursor, std::string> DuckDbStatement::run(bool streaming) {
    duckdb_result result;
    duckdb_state state = streaming ? duckdb_execute_prepared_streaming(statement_, &result)
                                   : duckdb_execute_prepared(statement_, &result);
    if (state != DuckDBSuccess) {
        // The error text belongs to the result, which needs destroying even after a failed run, so
        // it is copied beforehand.
        std::string text =
            duckdb_result_error(&result) != nullptr ? duckdb_result_error(&result) : "Query failed";
        duckdb_destroy_result(&result);
        return std::unexpected(text);
    }
    // The cursor takes over the result struct and becomes the one to destroy it.
    return DuckDbCursor(result);
}

DuckDbCursor::DuckDbCursor(DuckDbCursor&& other) noexcept
    : result_(other.result_),
      chunk_(std::exchange(other.chunk_, nullptr)),
      chunk_size_(other.chunk_size_),
      row_(other.row_),
      started_(other.started_) {
    // duckdb_result is a plain struct without a single handle to set to null. Zeroing it leaves
    // the source's destructor nothing to free; otherwise both cursors would release the same data.
    std::memset(&other.result_, 0, sizeof other.result_);
}

DuckDbCursor::~DuckDbCursor() {
    if (chunk_ != nullptr) {
        duckdb_destroy_data_chunk(&chunk_);
    }
    duckdb_destroy_result(&result_);
}

std::size_t DuckDbCursor::row_count() {
    return duckdb_row_count(&result_);
}

// Replaces the current chunk and returns its row count. Empty chunks are skipped, so 0 means the
// end of the result.
std::expected<std::size_t, std::string> DuckDbCursor::next_chunk() {
    do {
        if (chunk_ != nullptr) {
            duckdb_destroy_data_chunk(&chunk_);
        }
        chunk_ = duckdb_fetch_chunk(result_);
        if (chunk_ == nullptr) {
            // A null chunk stands for both the end and a failure; a non-empty error text marks the
            // failure.
            const char* error = duckdb_result_error(&result_);
            if (error != nullptr && *error != '\0') {
                return std::unexpected(std::string(error));
            }
            chunk_size_ = 0;
            return 0;
        }
        chunk_size_ = duckdb_data_chunk_get_size(chunk_);
    } while (chunk_size_ == 0);
    // The cell readers use row_, so they start at the first row of the new chunk.
    row_ = 0;
    return chunk_size_;
}

// With a first chunk of 3 rows, the first call fetches it and stands on row 0, the next two move
// to rows 1 and 2, and the fourth fetches again. False means there are no more rows.
std::expected<bool, std::string> DuckDbCursor::advance() {
    // started_ is set only by advance. After a direct next_chunk, the first advance therefore
    // fetches the following chunk, so use one way of reading per cursor.
    if (started_ && chunk_ != nullptr && row_ + 1 < chunk_size_) {
        ++row_;
        return true;
    }
    started_ = true;
    auto size = next_chunk();
    if (!size) {
        return std::unexpected(size.error());
    }
    return *size > 0;
}

// No type check is made: the column must be a DOUBLE and a chunk must be loaded. The entry of a
// NULL row holds no usable number, so read this together with chunk_validity.
const double* DuckDbCursor::chunk_doubles(std::size_t column) const {
    return static_cast<const double*>(
        duckdb_vector_get_data(duckdb_data_chunk_get_vector(chunk_, column)));
}

const std::int64_t* DuckDbCursor::chunk_int64s(std::size_t column) const {
    return static_cast<const std::int64_t*>(
        duckdb_vector_get_data(duckdb_data_chunk_get_vector(chunk_, column)));
}

const std::uint64_t* DuckDbCursor::chunk_validity(std::size_t column) const {
    return duckdb_vector_get_validity(duckdb_data_chunk_get_vector(chunk_, column));
}

// Points to the start of the column's data in the chunk, not to the current cell; callers cast it
// to the column type and index it with row_.
const void* DuckDbCursor::cell_data(std::size_t column) const {
    return duckdb_vector_get_data(duckdb_data_chunk_get_vector(chunk_, column));
}

bool DuckDbCursor::is_null(std::size_t column) const {
    return !duckdb_row_valid(chunk_validity(column), row_);
}

std::expected<std::string, std::string> DuckDbCursor::text(std::size_t column) const {
    auto value = optional_text(column);
    if (!value) {
        return std::unexpected(value.error());
    }
    // Two layers are checked: the outer one for a read error, the inner one for SQL NULL, which
    // this variant treats as an error.
    if (!*value) {
        return std::unexpected("Invalid NULL value in a text column");
    }
    return std::move(**value);
}

std::expected<std::optional<std::string>, std::string> DuckDbCursor::optional_text(
    std::size_t column) const {
    // NULL is tested before the type, so a NULL cell in a column of another type gives an empty
    // value and no type error.
    if (is_null(column)) {
        return std::optional<std::string>();
    }
    duckdb_type type = duckdb_column_type(const_cast<duckdb_result*>(&result_), column);
    if (type != DUCKDB_TYPE_VARCHAR) {
        return std::unexpected(type_error(type));
    }
    auto* strings = static_cast<duckdb_string_t*>(const_cast<void*>(cell_data(column)));
    // Taken by reference, because a short string's bytes lie inside the cell and a pointer to them
    // must refer to the chunk's memory. The explicit length below also keeps zero bytes within the
    // text.
    duckdb_string_t& cell = strings[row_];
    return std::optional<std::string>(
        std::string(duckdb_string_t_data(&cell), duckdb_string_t_length(cell)));
}

std::expected<std::optional<std::int64_t>, std::string> DuckDbCursor::optional_int64(
    std::size_t column) const {
    if (is_null(column)) {
        return std::optional<std::int64_t>();
    }
    const void* data = cell_data(column);
    duckdb_type type = duckdb_column_type(const_cast<duckdb_result*>(&result_), column);
    auto from_double = [](double value) -> std::expected<std::optional<std::int64_t>, std::string> {
        // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5
        // becomes 4.
        double rounded = std::nearbyint(value);
        // -2^63 is allowed and 2^63 is not, which is exactly the range the cast can hold. NaN and
        // infinities are refused, not saturated.
        if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 ||
            rounded >= 9223372036854775808.0) {
            return std::unexpected(conversion_error(fmt::format("{}", value)));
        }
        return std::optional<std::int64_t>(static_cast<std::int64_t>(rounded));
    };
    switch (type) {
        case DUCKDB_TYPE_BOOLEAN:
            return std::optional<std::int64_t>(static_cast<const bool*>(data)[row_] ? 1 : 0);
        case DUCKDB_TYPE_TINYINT:
            return std::optional<std::int64_t>(static_cast<const std::int8_t*>(data)[row_]);
        case DUCKDB_TYPE_SMALLINT:
            return std::optional<std::int64_t>(static_cast<const std::int16_t*>(data)[row_]);
        case DUCKDB_TYPE_INTEGER:
            return std::optional<std::int64_t>(static_cast<const std::int32_t*>(data)[row_]);
        case DUCKDB_TYPE_BIGINT:
            return std::optional<std::int64_t>(static_cast<const std::int64_t*>(data)[row_]);
        case DUCKDB_TYPE_UTINYINT:
            return std::optional<std::int64_t>(static_cast<const std::uint8_t*>(data)[row_]);
        case DUCKDB_TYPE_USMALLINT:
            return std::optional<std::int64_t>(static_cast<const std::uint16_t*>(data)[row_]);
        case DUCKDB_TYPE_UINTEGER:
            return std::optional<std::int64_t>(static_cast<const std::uint32_t*>(data)[row_]);
        case DUCKDB_TYPE_UBIGINT: {
            std::uint64_t value = static_cast<const std::uint64_t*>(data)[row_];
            // Values above the signed maximum would turn negative in the cast, so
            // 9223372036854775808 is already an error.
            if (value > 9223372036854775807u) {
                return std::unexpected(conversion_error(std::to_string(value)));
            }
            return std::optional<std::int64_t>(static_cast<std::int64_t>(value));
        }
        case DUCKDB_TYPE_FLOAT:
            return from_double(static_cast<const float*>(data)[row_]);
        case DUCKDB_TYPE_DOUBLE:
            return from_double(static_cast<const double*>(data)[row_]);
        case DUCKDB_TYPE_VARCHAR: {
            auto value = optional_text(column);
            if (!value) {
                return std::unexpected(value.error());
            }
            // The view refers to the string held by `value`, which lives to the end of this case.
            // NULL was ruled out at the top, so the inner optional is filled.
            std::string_view digits = **value;
            std::int64_t parsed = 0;
            auto result = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
            // from_chars stops at the first character it cannot use: "12abc" parses as 12 with ptr
            // at the "a", so the end is compared too. "-5" passes; "+5", "4.2" and empty text are
            // refused.
            if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
                return std::unexpected(conversion_error("string \"" + **value + "\""));
            }
            return std::optional<std::int64_t>(parsed);
        }
        default:
            return std::unexpected(type_error(type));
    }
}

}  // namespace kelvanor::telemetry
