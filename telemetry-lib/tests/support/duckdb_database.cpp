/*
 * Makes test databases and reads them back through DuckDbSession, turning a failure into text that
 * names what failed: the path when opening, the SQL when running or fetching. Each call opens its
 * own session, so nothing but the file itself carries over from one call to the next.
 */
#include "support/duckdb_database.hpp"

#include <limits>

#include "telemetry_files/importers/lmu/duckdb_session.hpp"

namespace kelvanor::telemetry::testing {

std::expected<void, std::string> write_duckdb_database(const std::string& path,
                                                       const std::vector<std::string>& statements) {
    auto session = DuckDbSession::open(path, {});
    if (!session) {
        return std::unexpected(path + ": " + session.error());
    }
    for (const std::string& sql : statements) {
        // Statements run in the order given and the first failure ends the call, so a later
        // statement can rely on tables made by an earlier one.
        if (auto done = session->query(sql); !done) {
            return std::unexpected(sql + ": " + done.error());
        }
    }
    return {};
}

std::expected<std::vector<double>, std::string> query_duckdb_doubles(const std::string& path,
                                                                     const std::string& sql) {
    auto session = DuckDbSession::open(path, {});
    if (!session) {
        return std::unexpected(path + ": " + session.error());
    }
    auto rows = session->query(sql);
    if (!rows) {
        return std::unexpected(sql + ": " + rows.error());
    }
    std::vector<double> values;
    while (true) {
        auto size = rows->next_chunk();
        if (!size) {
            return std::unexpected(sql + ": " + size.error());
        }
        // An empty chunk marks the end of the rows, so a query without rows gives an empty vector.
        if (*size == 0) {
            return values;
        }
        const double* data = rows->chunk_doubles(0);
        const std::uint64_t* validity = rows->chunk_validity(0);
        for (std::size_t r = 0; r < *size; ++r) {
            values.push_back(
                duckdb_row_valid(validity, r) ? data[r] : std::numeric_limits<double>::quiet_NaN());
        }
    }
}

}  // namespace kelvanor::telemetry::testing
