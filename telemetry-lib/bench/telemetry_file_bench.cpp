// Building a long file and reading it at fractional positions.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

// 60 minutes of 60 seconds at 60 samples give 216,000 samples a channel, or 43.2 million values
// over 200 channels.
constexpr std::size_t hour_at_60_hz = 60 * 60 * 60;
constexpr std::size_t channel_count = 200;

// Takes the second field of statm, which counts resident pages, and scales it by the page size. An
// unreadable statm leaves the count at 0.
double resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Every tenth channel after the mandatory five loses one sample in eight
// (a channel with gaps); the others are complete.
TelemetryChannel make_channel(std::size_t k, std::size_t n) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = static_cast<double>(i) * 0.5 + static_cast<double>(k);
    }
    ChannelName name("bench", "c" + std::to_string(k));
    const char* mandatory[] = {"speed", "heading", "latitude", "longitude", "distance"};
    if (k < 5) {
        name.name = mandatory[k];
    }
    if (k >= 5 && k % 10 == 0) {
        // One bit per sample, rounded up to whole words: 216,000 samples fill 3375 words, and
        // 54,000 need 844 with the last only partly used. All bits start as present.
        std::vector<std::uint64_t> words((n + 63) / 64, ~std::uint64_t{0});
        for (std::size_t i = 0; i < n; i += 8) {
            // Clears the bit of sample i: sample 72 is bit 8 of word 1.
            words[i / 64] &= ~(std::uint64_t{1} << (i % 64));
        }
        return {ChannelValues::floats(std::move(values),
                                      PresentSamples::from_bitmap(std::move(words), n)),
                name, CanonicalUnit::None};
    }
    return {ChannelValues::floats(std::move(values)), name, CanonicalUnit::None};
}

TelemetrySamples make_samples(std::size_t n) {
    TelemetrySamples samples{.display_name = "bench",
                             .start_time = std::nullopt,
                             .timestamps = {},
                             .channels = {},
                             .mandatory_channel_names = MandatoryChannelNames::for_system("bench"),
                             .video_files = {},
                             .video_positions = std::nullopt,
                             .finish_point = std::nullopt,
                             .metadata = {},
                             .is_exact = true,
                             .source = TelemetrySource::Ibt};
    samples.timestamps.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        samples.timestamps[i] = static_cast<double>(i) / 60.0;
    }
    samples.channels.reserve(channel_count);
    for (std::size_t k = 0; k < channel_count; ++k) {
        samples.channels.push_back(make_channel(k, n));
    }
    return samples;
}

// The resident memory that building the hour-long file adds, per byte of its
// dense values and presence bits. Only a fresh heap shows it: once one build
// has freed its columns, later builds in the same process reuse those pages
// and seem to cost nothing. So the figure comes from a process of its own.
constexpr const char* resident_probe_flag = "--resident-per-dense-probe";

double resident_per_dense_of_one_build() {
    const double dense_bytes = static_cast<double>(hour_at_60_hz * channel_count) * 8.0 +
                               static_cast<double>(hour_at_60_hz * channel_count) / 8.0;
    const double before = resident_bytes();
    auto file = TelemetryFile::from_samples(make_samples(hour_at_60_hz));
    if (!file) {
        return -1.0;
    }
    return (resident_bytes() - before) / dense_bytes;
}

// Runs this program again with the probe flag and reads the figure it
// prints; negative when the probe failed.
double resident_per_dense_in_fresh_process() {
    int out[2];
    if (::pipe(out) != 0) {
        return -1.0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, so whatever it prints arrives in
    // the parent's read loop.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The link is resolved in the child, which at that point still runs this same executable, so
    // the path holds wherever the program was started from.
    char program[] = "/proc/self/exe";
    std::string flag = resident_probe_flag;
    char* argv[] = {program, flag.data(), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string printed;
    char buffer[256];
    ssize_t got;
    // End of file comes only when every write end is closed, which is why the parent closes its
    // own first. Reading before waiting also keeps the child from blocking on a full pipe.
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) {
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    // The order matters: after a failed spawn there is no child, and the short circuit skips the
    // wait.
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || printed.empty()) {
        return -1.0;
    }
    return std::stod(printed);
}

// Times only the build from finished samples. Making the input and freeing the result both happen
// while the timer is paused.
void BM_FromSamplesOneHour200Channels(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TelemetrySamples samples = make_samples(hour_at_60_hz);
        state.ResumeTiming();
        auto file = TelemetryFile::from_samples(std::move(samples));
        benchmark::DoNotOptimize(file);
        state.PauseTiming();
        if (!file) {
            state.SkipWithError(file.error().message.c_str());
            break;
        }
        // Overwriting the result with an error destroys the file now. Left to the end of the
        // scope, freeing its columns would fall into the timed part.
        file = std::unexpected(TelemetryBuildError{});
        state.ResumeTiming();
    }
    // Runs once, after the timed loop, so the child's build does not count towards the time.
    const double ratio = resident_per_dense_in_fresh_process();
    if (ratio < 0.0) {
        state.SkipWithError("the fresh-process memory probe failed");
        return;
    }
    state.counters["values"] = static_cast<double>(hour_at_60_hz * channel_count);
    state.counters["resident_per_dense"] = ratio;
}
BENCHMARK(BM_FromSamplesOneHour200Channels)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file with the reader's side included: filling 43.2 M fresh values
// into columns, then building the file.
void BM_ColumnsAndFromSamplesOneHour200Channels(benchmark::State& state) {
    for (auto _ : state) {
        auto file = TelemetryFile::from_samples(make_samples(hour_at_60_hz));
        benchmark::DoNotOptimize(file);
        state.PauseTiming();
        file = std::unexpected(TelemetryBuildError{});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColumnsAndFromSamplesOneHour200Channels)->Unit(benchmark::kMillisecond)->Iterations(3);

// A stream receiver appending an hour of one gappy channel in chunks of 1000.
void BM_AppendOneHourInChunks(benchmark::State& state) {
    std::vector<std::optional<double>> chunk(1000);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        if (i % 8 != 0) {
            chunk[i] = static_cast<double>(i);
        }
    }
    const ChannelValues piece = ChannelValues::from_optional_floats(chunk);
    for (auto _ : state) {
        ChannelValues column = ChannelValues::empty(ChannelType::Float);
        // 216 chunks of 1000 make exactly one hour. As 1000 is a multiple of 8, the gap at every
        // eighth sample continues evenly across chunk borders.
        for (std::size_t appended = 0; appended < hour_at_60_hz; appended += chunk.size()) {
            column.append(piece);
        }
        benchmark::DoNotOptimize(column);
    }
}
BENCHMARK(BM_AppendOneHourInChunks)->Unit(benchmark::kMillisecond);

// Input for the read benchmark, built on the first call of get() and then kept, so that its setup
// stays outside the timed loop.
struct ReadFixture {
    std::optional<TelemetryFile> file;
    std::vector<double> positions;
    std::vector<std::size_t> rows;

    static ReadFixture& get() {
        static ReadFixture fixture = [] {
            ReadFixture f;
            f.file = *TelemetryFile::from_samples(make_samples(hour_at_60_hz / 4));
            // The fixed seed gives the same million positions in every run, which keeps results
            // comparable.
            std::mt19937_64 random(7);
            // A quarter hour has 54,000 samples, so positions stay below 53,999, the last index,
            // and each has a sample on both sides.
            std::uniform_real_distribution<double> where(0.0, hour_at_60_hz / 4 - 1.0);
            f.positions.resize(1000000);
            for (double& x : f.positions) {
                x = where(random);
            }
            // Sixteen channels, some of them with gaps.
            for (std::size_t k = 0; k < 16; ++k) {
                // Picks 5, 8, ..., 50. In the order of make_samples, 20 and 50 are the channels
                // with gaps.
                f.rows.push_back(5 + k * 3);
            }
            return f;
        }();
        return fixture;
    }
};

void BM_ValueAt16ChannelsOneLockPerPosition(benchmark::State& state) {
    ReadFixture& f = ReadFixture::get();
    std::size_t reads = 0;
    for (auto _ : state) {
        for (double x : f.positions) {
            benchmark::DoNotOptimize(f.file->channel_row_values_at(f.rows, x));
        }
        // Each pass adds 16 million reads, one per position and channel; the rate counter divides
        // the sum by the measured time.
        reads += f.positions.size() * f.rows.size();
    }
    state.counters["reads_per_s"] =
        benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ValueAt16ChannelsOneLockPerPosition)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvanor::telemetry

int main(int argc, char** argv) {
    // The probe must be handled before the benchmark library sees the arguments, since it would
    // report this flag as unrecognized and the program would return 1. Only the figure is printed,
    // as the parent parses the output as a number; 17 digits preserve the double exactly.
    if (argc == 2 && std::string_view(argv[1]) == kelvanor::telemetry::resident_probe_flag) {
        std::printf("%.17g\n", kelvanor::telemetry::resident_per_dense_of_one_build());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
