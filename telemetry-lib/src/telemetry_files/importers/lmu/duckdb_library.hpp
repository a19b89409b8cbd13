#pragma once

// The DuckDB library is loaded on first use (see duckdb_library.cpp).

#include <optional>
#include <string>

namespace kelvanor::telemetry {

// Why the library cannot be used (not found, or lacking a function), or nothing once it is
// loaded. The first call loads it.
std::optional<std::string> duckdb_library_problem();

}  // namespace kelvanor::telemetry
