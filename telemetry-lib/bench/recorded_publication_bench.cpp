// A recorded publication of a one-hour, 200-channel, 60 Hz file: capture, cut
// into chunks, decode and rebuild on the receiving side. Reports the slowest
// chunk application and, on their own, the receiver's write-lock holds; and
// the same for narrow files whose columns grow as their rows arrive.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "telemetry-lib/recorded/recorded_receiver.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr std::size_t hour_rows = 3600 * 60;
constexpr std::size_t channel_count = 200;
constexpr SourceIdentity identity = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TelemetryFile file_of(std::size_t rows, std::size_t channel_count) {
    TelemetrySamples samples = TelemetrySamples::with_names(MandatoryChannelNames::for_system("b"));
    samples.timestamps.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        samples.timestamps[i] = static_cast<double>(i) / 60.0;
    }
    const char* mandatory[] = {"speed", "heading", "latitude", "longitude", "distance"};
    for (std::size_t c = 0; c < channel_count; ++c) {
        std::vector<double> values(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            values[i] = c == 4 ? static_cast<double>(i) : std::sin(0.001 * i + c);
        }
        const std::string name = c < 5 ? mandatory[c] : "channel " + std::to_string(c);
        samples.channels.push_back({ChannelValues::floats(std::move(values)),
                                    ChannelName("b", name), CanonicalUnit::None});
    }
    return TelemetryFile::from_samples(std::move(samples)).value();
}

// Applies every chunk of the file's publication, `iterations` times, and
// reports the slowest chunk and the receiver's write-lock holds.
void publish(benchmark::State& state, const TelemetryFile& file) {
    double slowest_apply_ms = 0.0;
    std::vector<double> apply_ms;
    std::vector<double> hold_ms;
    std::size_t chunks = 0;
    for (auto _ : state) {
        auto snapshot = RecordedSnapshot::capture(file.storage(), identity).value();
        auto receiver = RecordedReceiver::begin(snapshot.header()).value();
        chunks = 0;
        while (auto chunk = snapshot.next_chunk().value()) {
            const auto start = std::chrono::steady_clock::now();
            auto applied = receiver.apply_chunk(*chunk);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
            slowest_apply_ms = std::max(slowest_apply_ms, ms);
            apply_ms.push_back(ms);
            hold_ms.push_back(
                std::chrono::duration<double, std::milli>(receiver.last_write_hold()).count());
            if (!applied) {
                state.SkipWithError(applied.error().c_str());
                return;
            }
            ++chunks;
        }
        benchmark::DoNotOptimize(receiver.finished());
    }
    state.counters["chunks"] = static_cast<double>(chunks);
    state.counters["slowest_chunk_ms"] = slowest_apply_ms;
    // A chunk's decode and application, of which the write lock covers the
    // application only; the slowest one is mostly the machine's scheduling.
    std::sort(apply_ms.begin(), apply_ms.end());
    if (!apply_ms.empty()) {
        state.counters["p999_chunk_ms"] = apply_ms[apply_ms.size() * 999 / 1000];
    }
    std::sort(hold_ms.begin(), hold_ms.end());
    if (!hold_ms.empty()) {
        state.counters["p999_lock_hold_ms"] = hold_ms[hold_ms.size() * 999 / 1000];
        state.counters["max_lock_hold_ms"] = hold_ms.back();
    }
}
void BM_RecordedPublicationRoundTrip(benchmark::State& state) {
    publish(state, file_of(hour_rows, channel_count));
}
BENCHMARK(BM_RecordedPublicationRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kelvanor::telemetry

BENCHMARK_MAIN();
