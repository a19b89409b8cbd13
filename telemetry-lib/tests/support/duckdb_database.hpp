#pragma once

// Databases written and read back through the engine the LMU reader loads,
// with the reader's own session: the tests and benchmarks make their LMU
// files with it.

#include <expected>
#include <string>
#include <vector>

namespace kelvanor::telemetry::testing {

// Runs every statement on the database at `path`, creating it when missing;
// the database is closed before it returns. The first failure names its
// statement and the engine's text.
std::expected<void, std::string> write_duckdb_database(const std::string& path,
                                                       const std::vector<std::string>& statements);

// The first column, a DOUBLE, of a query's rows (NULL as NaN).
std::expected<std::vector<double>, std::string> query_duckdb_doubles(const std::string& path,
                                                                     const std::string& sql);

}  // namespace kelvanor::telemetry::testing
