// Reading a one-hour IBT recording: the records of amg.ibt repeated with
// rising session times up to about 200,000 records.

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"

namespace {

using namespace kelvanor::telemetry;

std::int32_t i32_at(const std::vector<char>& bytes, std::size_t at) {
    std::int32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

std::string one_hour_recording() {
    std::string path =
        (std::filesystem::temp_directory_path() / "kelvanor-bench-hour.ibt").string();
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::ifstream in(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::int32_t variables = i32_at(bytes, 24);
    const std::int32_t table = i32_at(bytes, 28);
    const std::size_t length = static_cast<std::size_t>(i32_at(bytes, 36));
    const std::size_t first = static_cast<std::size_t>(i32_at(bytes, 52));
    std::size_t session_time = 0;
    for (std::int32_t v = 0; v < variables; ++v) {
        const char* header = bytes.data() + table + v * 144;
        if (std::strcmp(header + 16, "SessionTime") == 0) {
            session_time = static_cast<std::size_t>(
                i32_at(bytes, static_cast<std::size_t>(table + v * 144 + 4)));
        }
    }
    const std::size_t records = (bytes.size() - first) / length;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(first));
    double first_time;
    double last_time;
    std::memcpy(&first_time, bytes.data() + first + session_time, 8);
    std::memcpy(&last_time, bytes.data() + first + (records - 1) * length + session_time, 8);
    const double span = last_time - first_time + 1.0 / 60.0;
    std::vector<char> record(length);
    for (int copy = 0; copy * records < 200000; ++copy) {
        for (std::size_t r = 0; r < records; ++r) {
            std::memcpy(record.data(), bytes.data() + first + r * length, length);
            double time;
            std::memcpy(&time, record.data() + session_time, 8);
            time += copy * span;
            std::memcpy(record.data() + session_time, &time, 8);
            out.write(record.data(), static_cast<std::streamsize>(length));
        }
    }
    return path;
}

void BM_ReadOneHourIbt(benchmark::State& state) {
    const std::string path = one_hour_recording();
    std::uint64_t samples = 0;
    for (auto _ : state) {
        auto file = read_ibt_file(path);
        if (!file) {
            state.SkipWithError(file.error().text().c_str());
            return;
        }
        samples = file->sample_count();
        benchmark::DoNotOptimize(samples);
    }
    state.counters["records"] = static_cast<double>(samples);
}
BENCHMARK(BM_ReadOneHourIbt)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
