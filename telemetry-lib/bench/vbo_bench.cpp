// Reading the 2.2 MB VBO test recording.

#include <benchmark/benchmark.h>

#include "telemetry-lib/telemetry_files/importers/vbo/vbo_reader.hpp"

namespace {

using namespace kelvanor::telemetry;

void BM_ReadVbo(benchmark::State& state) {
    const std::string path =
        std::string(KELVANOR_TESTDATA_DIR) + "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo";
    for (auto _ : state) {
        // The file is opened and parsed anew in each pass, so file access is part of the time.
        auto file = read_vbo_file_checked(path);
        if (!file) {
            state.SkipWithError(file.error().text().c_str());
            // SkipWithError does not leave the loop by itself, and without a file there is nothing
            // to count below.
            return;
        }
        benchmark::DoNotOptimize(file->sample_count());
    }
}
BENCHMARK(BM_ReadVbo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
