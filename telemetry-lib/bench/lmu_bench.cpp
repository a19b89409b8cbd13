// Reading a generated one-hour LMU database: 100 channel tables at 100, 50,
// 25, 10 and 5 Hz, GPS at 10 Hz, and a lap event table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "parallel_floor.hpp"
#include "run_folder.hpp"
#include "support/duckdb_database.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_reader.hpp"
#include "telemetry_files/importers/lmu/duckdb_session.hpp"
#include "telemetry_files/importers/lmu/lmu_tick_read.hpp"

namespace {

using namespace kelvanor::telemetry;

std::string one_hour_database() {
    const std::string path = kelvanor::telemetry::bench::run_file("hour.duckdb").string();
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::vector<std::string> statements = {
        "CREATE TABLE channelsList (channelName VARCHAR, frequency BIGINT, unit VARCHAR)",
        "CREATE TABLE eventsList (eventName VARCHAR, unit VARCHAR)",
        "CREATE TABLE metadata (key VARCHAR, value VARCHAR)",
        "INSERT INTO metadata VALUES ('DriverName', 'Bench')",
    };
    auto sampled = [&](const std::string& name, int frequency, const std::string& unit,
                       const std::string& expression) {
        statements.push_back("CREATE TABLE \"" + name + "\" AS SELECT " + expression +
                             " AS value FROM range(" + std::to_string(3600 * frequency) + ") t(i)");
        statements.push_back("INSERT INTO channelsList VALUES ('" + name + "', " +
                             std::to_string(frequency) + ", '" + unit + "')");
    };
    sampled("GPS Latitude", 10, "deg", "48 + i * 1e-6");
    sampled("GPS Longitude", 10, "deg", "11 + sin(i / 1000.0) * 1e-3");
    sampled("Ground Speed", 100, "m/s", "40 + sin(i / 100.0)");
    const int rates[] = {100, 50, 25, 10, 5};
    for (int k = 0; k < 97; ++k) {
        sampled("Channel " + std::to_string(k), rates[k % 5], k % 2 ? "km/h" : "",
                "CAST(i % 1000 AS DOUBLE) / 10");
    }
    statements.push_back(
        "CREATE TABLE Lap AS SELECT i * 90.0 AS ts, i AS value FROM range(40) t(i)");
    statements.push_back("INSERT INTO eventsList VALUES ('Lap', '')");
    if (auto written = kelvanor::telemetry::testing::write_duckdb_database(path, statements);
        !written) {
        fprintf(stderr, "%s\n", written.error().c_str());
    }
    return path;
}

void BM_ReadOneHourLmu(benchmark::State& state) {
    const std::string path = one_hour_database();
    for (auto _ : state) {
        auto file = read_lmu_database(path);
        if (!file) {
            state.SkipWithError(file.error().text().c_str());
            return;
        }
        benchmark::DoNotOptimize(file->sample_count());
    }
}
BENCHMARK(BM_ReadOneHourLmu)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<std::string> channel_tables(DuckDbSession& session) {
    std::vector<std::string> tables;
    auto list = session.query("SELECT channelName FROM channelsList");
    while (list && list->advance().value_or(false)) {
        tables.push_back(list->text(0).value_or(""));
    }
    return tables;
}

// Fetches every chunk of one table's value column, cast as the reader casts it.
std::size_t scan_table(DuckDbSession& session, const std::string& table) {
    std::size_t rows = 0;
    auto result = session.query("SELECT TRY_CAST(value AS DOUBLE) FROM main.\"" + table + "\"");
    while (result) {
        const std::size_t size = result->next_chunk().value_or(0);
        if (size == 0) {
            break;
        }
        rows += size;
    }
    return rows;
}

// DuckDB's own unordered scan of the same value columns, every chunk fetched
// and nothing converted: on one connection, or with the tables shared out
// over one connection per core. Opening the database is part of it, as it is
// of a read.
std::size_t duckdb_scan(const std::string& path, bool parallel) {
    auto session = DuckDbSession::open(path, {{"access_mode", "READ_ONLY"}});
    if (!session) {
        return 0;
    }
    const std::vector<std::string> tables = channel_tables(*session);
    std::atomic<std::size_t> rows{0};
    if (!parallel) {
        for (const std::string& table : tables) {
            rows += scan_table(*session, table);
        }
    } else {
        const std::size_t threads = kelvanor::platform::usable_cpu_count();
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> pool;
        for (std::size_t t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                auto own = session->connect_again();
                if (!own) {
                    return;
                }
                for (std::size_t i = next++; i < tables.size(); i = next++) {
                    rows += scan_table(*own, tables[i]);
                }
            });
        }
        for (std::thread& thread : pool) {
            thread.join();
        }
    }
    return rows;
}

void BM_DuckDbUnorderedScan(benchmark::State& state) {
    const std::string path = one_hour_database();
    for (auto _ : state) {
        benchmark::DoNotOptimize(duckdb_scan(path, false));
    }
}
BENCHMARK(BM_DuckDbUnorderedScan)->Unit(benchmark::kMillisecond)->Iterations(3);

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads beside DuckDB scans of the same tables on parallel connections,
// interleaved so that both meet the same load; the ratio of their medians.
// The parts of a read: the tables streamed onto the tick base (opening the
// database, counting, scanning and placing), the rest of the read, which
// assembles the file, and the closing of the database, done beside the
// assembly.
void BM_ReadOverParallelDuckDbScan(benchmark::State& state) {
    const std::string path = one_hour_database();
    std::vector<double> reads;
    std::vector<double> onto_ticks;
    std::vector<double> closes;
    std::vector<double> scans;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto file = read_lmu_database(path);
        reads.push_back(seconds_since(start));
        if (!file) {
            state.SkipWithError(file.error().text().c_str());
            return;
        }
        file = std::unexpected(LmuError::no_data_samples());  // freed outside the timings
        start = std::chrono::steady_clock::now();
        auto read = read_lmu_ticks_leaving_open(path);
        onto_ticks.push_back(seconds_since(start));
        if (!read) {
            state.SkipWithError(read.error().text().c_str());
            return;
        }
        start = std::chrono::steady_clock::now();
        read->database.reset();
        closes.push_back(seconds_since(start));
        read = std::unexpected(LmuError::no_data_samples());  // freed outside the timings
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(duckdb_scan(path, true));
        scans.push_back(seconds_since(start));
        state.SetIterationTime(reads.back());
    }
    const auto read = kelvanor::telemetry::bench::spread_of(reads);
    const auto ticks = kelvanor::telemetry::bench::spread_of(onto_ticks);
    const auto close = kelvanor::telemetry::bench::spread_of(closes);
    const auto scan = kelvanor::telemetry::bench::spread_of(scans);
    state.counters["median_read_ms"] = read.median * 1e3;
    state.counters["median_onto_ticks_ms"] = ticks.median * 1e3;
    state.counters["median_assembly_ms"] = (read.median - ticks.median) * 1e3;
    state.counters["median_close_ms"] = close.median * 1e3;
    state.counters["median_parallel_scan_ms"] = scan.median * 1e3;
    state.counters["read_over_parallel_scan"] = read.median / scan.median;
}
BENCHMARK(BM_ReadOverParallelDuckDbScan)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
