// CSV telemetry of 360,000 rows and 50 columns.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "run_folder.hpp"
#include "telemetry-lib/telemetry_files/csv/csv_reader.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr std::size_t rows = 360'000;
constexpr std::size_t columns = 50;

const std::filesystem::path& csv_path() {
    static const std::filesystem::path path = [] {
        const auto p = bench::run_file("rows.csv");
        std::ofstream out(p);
        out << "Time [s]";
        for (std::size_t c = 1; c < columns; ++c) {
            out << ",Channel " << c << " [km/h]";
        }
        out << '\n';
        char cell[32];
        for (std::size_t r = 0; r < rows; ++r) {
            std::snprintf(cell, sizeof cell, "%.3f", static_cast<double>(r) * 0.01);
            out << cell;
            for (std::size_t c = 1; c < columns; ++c) {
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
        benchmark::DoNotOptimize(file);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace kelvanor::telemetry

BENCHMARK_MAIN();
