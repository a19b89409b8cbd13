// Native kln write and read of a one-hour, 200-channel, 60 Hz outing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "parallel_floor.hpp"
#include "run_folder.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr std::size_t samples = 60 * 60 * 60;
constexpr std::size_t channels = 200;

// Smooth signals at a sensor's resolution (1/1024 of a unit), as loggers record
// them; with_noise adds random low bits, which no compressor can shrink.
TelemetryFile hour_outing(bool with_noise = false) {
    std::vector<double> times(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        times[i] = static_cast<double>(i) / 60.0;
    }
    std::vector<TelemetryChannel> list;
    std::uint64_t noise = 12345;
    for (std::size_t c = 0; c < channels; ++c) {
        std::vector<double> values(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            noise = noise * 6364136223846793005ULL + 1442695040888963407ULL;
            const double jitter = with_noise ? static_cast<double>(noise >> 40) * 1e-9 : 0.0;
            const double signal =
                std::sin(static_cast<double>(i) * 0.001 * static_cast<double>(c + 1)) * 100.0;
            values[i] = c == 4 ? static_cast<double>(i) * 0.7
                               : std::round(signal * 1024.0) / 1024.0 + jitter;
        }
        const std::string name = c < 5 ? std::string(std::array{"speed", "heading", "latitude",
                                                                "longitude", "distance"}[c])
                                       : "channel " + std::to_string(c);
        list.push_back(
            {ChannelValues::floats(std::move(values)), {"bench", name}, CanonicalUnit::None});
    }
    TelemetrySamples input{std::string("bench"),
                           std::nullopt,
                           std::move(times),
                           std::move(list),
                           MandatoryChannelNames::for_system("bench"),
                           {},
                           std::nullopt,
                           std::nullopt,
                           {},
                           false,
                           TelemetrySource::Other};
    return *TelemetryFile::from_samples(std::move(input));
}

const std::filesystem::path& bench_path() {
    static const std::filesystem::path path = bench::run_file("hour.kln");
    return path;
}

void BM_WriteHour(benchmark::State& state) {
    const TelemetryFile file = hour_outing(state.range(0) != 0);
    for (auto _ : state) {
        if (!write_native_file(file, bench_path())) {
            state.SkipWithError("write failed");
        }
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(bench_path()));
}
BENCHMARK(BM_WriteHour)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_ReadHour(benchmark::State& state) {
    const TelemetryFile file = hour_outing(state.range(0) != 0);
    (void)write_native_file(file, bench_path());
    for (auto _ : state) {
        auto read = read_native_file(bench_path());
        if (!read || read->sample_count() != samples) {
            state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadHour)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- peak memory of a read in a fresh process ----
//
// Freed pages are reused by later repetitions, so the peak of a read is
// measured in a child process started for it: the growth of its resident set
// from before the read to its high-water mark, over the bytes the decoded
// columns hold (eight per sample for the times and every channel).

constexpr const char* child_flag = "--fresh-kln-child";

std::size_t status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            return std::stoull(line.substr(std::strlen(field)));
        }
    }
    return 0;
}

int run_child(const std::string& mode, const std::string& path) {
    if (mode == "floor" || mode == "file-bytes") {
        // The decoded columns of the bench outing: times and every channel;
        // none for the file's bytes alone.
        const std::size_t bytes = mode == "floor" ? samples * (channels + 1) * 8 : 0;
        const auto start = std::chrono::steady_clock::now();
        bench::read_and_touch_in_parallel(path, bytes);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.9f 0\n", took.count());
        return 0;
    }
    const std::size_t before = status_kib("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    auto read = read_native_file(path);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!read) {
        return 1;
    }
    const std::size_t peak = status_kib("VmHWM:");
    const double decoded =
        static_cast<double>(read->sample_count() * (read->channels().size() + 1) * 8);
    std::printf("%.9f %.6f\n", took.count(), static_cast<double>(peak - before) * 1024.0 / decoded);
    return 0;
}

struct ChildRun {
    double seconds = 0.0;
    double peak_per_decoded = 0.0;
};

// Runs this program as a child that reads the bench file ("read"), only reads
// its bytes and touches the decoded bytes on all cores ("floor"), or only
// reads its bytes on all cores ("file-bytes").
std::optional<ChildRun> run_in_child(const std::string& mode) {
    const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe " + child_flag + " " +
                                mode + " '" + bench_path().string() + "'";
    FILE* child = ::popen(command.c_str(), "r");
    ChildRun run;
    const bool read =
        child != nullptr && std::fscanf(child, "%lf %lf", &run.seconds, &run.peak_per_decoded) == 2;
    const bool ok = child != nullptr && ::pclose(child) == 0 && read;
    return ok ? std::optional<ChildRun>(run) : std::nullopt;
}

void BM_FreshProcessReadPeak(benchmark::State& state) {
    const TelemetryFile file = hour_outing(state.range(0) != 0);
    (void)write_native_file(file, bench_path());
    double ratio = 0.0;
    for (auto _ : state) {
        const auto run = run_in_child("read");
        if (!run) {
            state.SkipWithError("the child process failed");
            return;
        }
        ratio = run->peak_per_decoded;
        state.SetIterationTime(run->seconds);
    }
    state.counters["peak_per_decoded"] = ratio;
}
BENCHMARK(BM_FreshProcessReadPeak)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// Nine fresh-process reads of the smooth hour, each beside a run of the
// parallel floor (the file's bytes read and the decoded bytes first touched
// on all cores) and of the file's bytes alone read on all cores, interleaved
// so that all meet the same load. Reads whose
// pages go back to the system and fault in again show as a slowest read far
// above the median.
void BM_FreshProcessReadSpreadAndFloor(benchmark::State& state) {
    const TelemetryFile file = hour_outing(false);
    (void)write_native_file(file, bench_path());
    std::vector<double> reads;
    std::vector<double> floors;
    std::vector<double> file_bytes;
    for (auto _ : state) {
        const auto read = run_in_child("read");
        const auto floor = run_in_child("floor");
        const auto bytes = run_in_child("file-bytes");
        if (!read || !floor || !bytes) {
            state.SkipWithError("the child process failed");
            return;
        }
        reads.push_back(read->seconds);
        floors.push_back(floor->seconds);
        file_bytes.push_back(bytes->seconds);
        state.SetIterationTime(read->seconds);
    }
    const bench::Spread read = bench::spread_of(reads);
    const bench::Spread floor = bench::spread_of(floors);
    state.counters["median_read_ms"] = read.median * 1e3;
    state.counters["slowest_read_ms"] = read.slowest * 1e3;
    state.counters["slowest_over_median"] = read.slowest / read.median;
    state.counters["median_floor_ms"] = floor.median * 1e3;
    state.counters["read_over_floor"] = read.median / floor.median;
    const bench::Spread bytes = bench::spread_of(file_bytes);
    state.counters["median_file_bytes_ms"] = bytes.median * 1e3;
    state.counters["read_over_file_bytes"] = read.median / bytes.median;
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(bench_path())) / 1e6;
}
BENCHMARK(BM_FreshProcessReadSpreadAndFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(9);

}  // namespace
}  // namespace kelvanor::telemetry

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kelvanor::telemetry::child_flag) {
        return kelvanor::telemetry::run_child(argv[2], argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
