#pragma once

// Writes small LMU-style databases through the same engine the reader uses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/duckdb_database.hpp"

namespace kelvanor::telemetry::testing {

// Removes the files this test program made when it ends, so runs leave nothing behind.
struct TemporaryFilesOfThisProcess {
    std::filesystem::path folder;
    std::string prefix;
    ~TemporaryFilesOfThisProcess() {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().filename().string().starts_with(prefix)) {
                std::filesystem::remove(entry.path(), error);
            }
        }
    }
};

inline std::string temporary_path(const std::string& name) {
    static const TemporaryFilesOfThisProcess made{
        std::filesystem::temp_directory_path() / "kelvanor-importers-tests",
        std::to_string(::getpid()) + "-"};
    std::filesystem::create_directories(made.folder);
    auto path = made.folder / (made.prefix + name);
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + ".wal");
    return path.string();
}

// Creates the database at `path` and runs every statement; the database is
// closed before returning.
inline void write_database(const std::string& path, const std::vector<std::string>& statements) {
    auto written = write_duckdb_database(path, statements);
    ASSERT_TRUE(written) << written.error();
}

// The three list tables every LMU database has.
inline std::vector<std::string> lmu_lists() {
    return {
        "CREATE TABLE channelsList (channelName VARCHAR, frequency BIGINT, unit VARCHAR)",
        "CREATE TABLE eventsList (eventName VARCHAR, unit VARCHAR)",
        "CREATE TABLE metadata (key VARCHAR, value VARCHAR)",
    };
}

}  // namespace kelvanor::telemetry::testing
