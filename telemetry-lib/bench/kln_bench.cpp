// Native kln write and read of a one-hour, 200-channel, 60 Hz outing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "kelvanor-kln-bench.kln";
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

int run_child(const std::string& path) {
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

void BM_FreshProcessReadPeak(benchmark::State& state) {
    const TelemetryFile file = hour_outing(state.range(0) != 0);
    (void)write_native_file(file, bench_path());
    double ratio = 0.0;
    for (auto _ : state) {
        const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe " + child_flag +
                                    " '" + bench_path().string() + "'";
        FILE* child = ::popen(command.c_str(), "r");
        double seconds = 0.0;
        const bool read = child != nullptr && std::fscanf(child, "%lf %lf", &seconds, &ratio) == 2;
        if (child == nullptr || ::pclose(child) != 0 || !read) {
            state.SkipWithError("the child process failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["peak_per_decoded"] = ratio;
}
BENCHMARK(BM_FreshProcessReadPeak)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
}  // namespace kelvanor::telemetry

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kelvanor::telemetry::child_flag) {
        return kelvanor::telemetry::run_child(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
