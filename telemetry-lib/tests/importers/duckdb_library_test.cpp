// DuckDB is loaded the first time a database is opened, so a program that never reads an LMU
// file does not pay for binding it at start-up.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "lmu_fixture.hpp"

namespace kelvanor::telemetry::testing {
namespace {

bool duckdb_mapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libduckdb") != std::string::npos)
            return true;
    }
    return false;
}

// Taken before any test runs, whatever order the tests of this program run in.
const bool mapped_at_start = duckdb_mapped();

TEST(DuckDbLibrary, IsLoadedWhenADatabaseIsFirstOpened) {
    EXPECT_FALSE(mapped_at_start);
    write_database(temporary_path("loaded-on-open.duckdb"), lmu_lists());
    EXPECT_TRUE(duckdb_mapped());
}

}  // namespace
}  // namespace kelvanor::telemetry::testing
