// CSV telemetry of 360,000 rows and 50 columns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvanor-platform/usable_cpus.hpp"
#include "parallel_floor.hpp"
#include "run_folder.hpp"
#include "telemetry-lib/telemetry_files/csv/csv_reader.hpp"
#include "telemetry_files/importers/lmu/duckdb_library.hpp"
#include "telemetry_files/importers/lmu/duckdb_session.hpp"

namespace kelvanor::telemetry {
namespace {

// Times the CSV reader alone and against DuckDB on one generated file. csv_path writes that file
// on first use and both benchmarks share it, calling it ahead of their loops so that its creation
// is not timed. A read counts as good only when it yields the full row count, which keeps a short
// result from passing as a fast one.
constexpr std::size_t rows = 360'000;
constexpr std::size_t columns = 50;

const std::filesystem::path& csv_path() {
    // The static runs the lambda once per process. The stream closes as the lambda returns, so the
    // rows are flushed before a caller gets the path.
    static const std::filesystem::path path = [] {
        const auto p = bench::run_file("rows.csv");
        std::ofstream out(p);
        out << "Time [s]";
        // Starts at 1 because the time column is the first of the 50, which leaves 49 channels.
        for (std::size_t c = 1; c < columns; ++c) {
            out << ",Channel " << c << " [km/h]";
        }
        out << '\n';
        char cell[32];
        for (std::size_t r = 0; r < rows; ++r) {
            std::snprintf(cell, sizeof cell, "%.3f", static_cast<double>(r) * 0.01);
            out << cell;
            for (std::size_t c = 1; c < columns; ++c) {
                // Values follow from row and column alone, so every run parses the same text: row
                // 0 of channel 1 is 13 * 0.0173, written as 0.2249. The largest, 10006 * 0.0173,
                // prints as 173.1038 and fits the cell with its comma.
                std::snprintf(cell, sizeof cell, ",%.4f",
                              static_cast<double>((r * 7 + c * 13) % 10007) * 0.0173);
                out << cell;
            }
            out << '\n';
        }
        return p;
    }();
    return path;
}

void BM_ReadCsv(benchmark::State& state) {
    const auto& path = csv_path();
    for (auto _ : state) {
        auto file = read_csv_file(path);
        if (!file || file->sample_count() != rows) {
            state.SkipWithError("read failed");
        }
        // The file is destroyed at the end of each iteration, so releasing it is part of the time
        // measured here.
        benchmark::DoNotOptimize(file);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// DuckDB's read_csv of the same file into an in-memory database on as many
// threads as the reader uses, every chunk of the result fetched; the rows it
// found, or zero when the query failed.
std::size_t duckdb_read_csv(const std::filesystem::path& path) {
    const std::string threads = std::to_string(kelvanor::platform::usable_cpu_count());
    auto session = kelvanor::telemetry::DuckDbSession::open(":memory:", {{"threads", threads}});
    if (!session) {
        return 0;
    }
    // With header = true the first line names the columns and is not counted, so a full read finds
    // 360,000 rows.
    auto result = session->query("SELECT * FROM read_csv('" + path.string() + "', header = true)");
    std::size_t found = 0;
    while (result) {
        // An error while fetching ends the loop just as the end of the result does. The count is
        // then short, and the caller's comparison with rows catches it.
        const std::size_t size = result->next_chunk().value_or(0);
        if (size == 0) {
            break;
        }
        found += size;
    }
    return found;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads beside DuckDB's read_csv of the same file, interleaved so that both
// meet the same load; the ratio of their medians.
void BM_ReadOverDuckDbReadCsv(benchmark::State& state) {
    const auto& path = csv_path();
    if (kelvanor::telemetry::duckdb_library_problem()) {
        state.SkipWithError("DuckDB is not available");
        return;
    }
    std::vector<double> reads;
    std::vector<double> duckdb_reads;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto file = read_csv_file(path);
        reads.push_back(seconds_since(start));
        if (!file || file->sample_count() != rows) {
            state.SkipWithError("read failed");
            return;
        }
        file = std::unexpected(CsvError::of(CsvError::Kind::NoRows));  // freed outside the timings
        start = std::chrono::steady_clock::now();
        const std::size_t found = duckdb_read_csv(path);
        duckdb_reads.push_back(seconds_since(start));
        if (found != rows) {
            state.SkipWithError("DuckDB's read_csv failed");
            return;
        }
        // Only the reader's time becomes the iteration time; DuckDB's shows up in the counters
        // alone.
        state.SetIterationTime(reads.back());
    }
    const bench::Spread read = bench::spread_of(reads);
    const bench::Spread duckdb = bench::spread_of(duckdb_reads);
    state.counters["median_read_ms"] = read.median * 1e3;
    state.counters["median_duckdb_ms"] = duckdb.median * 1e3;
    // Below 1 the reader is faster: medians of 500 ms and 1000 ms give 0.5.
    state.counters["read_over_duckdb"] = read.median / duckdb.median;
}
BENCHMARK(BM_ReadOverDuckDbReadCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace
}  // namespace kelvanor::telemetry

BENCHMARK_MAIN();
