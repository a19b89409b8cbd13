// Live outings: decoding and applying Samples frames of 64 rows x 50
// channels, taking a snapshot of a one-hour outing while frames arrive, the
// longest waits while an outing's columns grow past powers of two, and the
// cost of a gap while laps are tracked.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "telemetry-lib/live/live_outing.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr std::size_t channel_count = 50;
constexpr std::size_t rows_per_frame = 64;

// Bytes of memory the process holds.
double resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Bytes of per-row columns an outing of `rows` holds: the values, times, ids
// and revisions.
double data_bytes(std::uint64_t rows) {
    return static_cast<double>(rows) * (8.0 * channel_count + 8 + 8 + 4);
}

AklnStreamHeader bench_header() {
    AklnStreamHeader header;
    header.protocol = supported_protocol();
    header.mandatory_channel_names = MandatoryChannelNames::for_system("b");
    const char* mandatory[] = {"speed", "heading", "latitude", "longitude", "distance"};
    for (std::size_t c = 0; c < channel_count; ++c) {
        const std::string name = c < 5 ? mandatory[c] : "channel " + std::to_string(c);
        header.channels.push_back(
            {ChannelName("b", name), CanonicalUnit::None, ChannelType::Float});
    }
    header.schema_fingerprint = schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

// Sample `id` at 60 Hz, its distance `id`, standing at latitude 1, longitude 1.5.
AklnSampleRow bench_row(std::uint64_t id) {
    AklnSampleRow row;
    row.id = id;
    row.time = static_cast<double>(id) / 60.0;
    for (std::size_t c = 0; c < channel_count; ++c) {
        row.values.emplace_back(c == 4 ? static_cast<double>(id) : 0.5 * static_cast<double>(c));
    }
    return row;
}

std::vector<std::uint8_t> frame_bytes(const AklnStreamHeader& header, std::uint64_t first_id,
                                      std::uint64_t sequence) {
    AklnSamples samples;
    for (std::uint64_t id = first_id; id < first_id + rows_per_frame; ++id) {
        samples.rows.push_back(bench_row(id));
    }
    return encode_frame(samples, sequence, &header.channels).value();
}

void BM_LiveFramesDecodedAndApplied(benchmark::State& state) {
    const AklnStreamHeader header = bench_header();
    constexpr std::uint64_t frames_per_round = 512;
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::uint64_t f = 0; f < frames_per_round; ++f) {
        frames.push_back(frame_bytes(header, f * rows_per_frame, f + 1));
    }
    std::uint64_t rows = 0;
    for (auto _ : state) {
        auto outing = LiveOuting::create(header).value();
        for (const auto& bytes : frames) {
            auto frame = decode_frame(bytes, &header.channels);
            if (!frame || !outing.apply_frame(*frame)) {
                state.SkipWithError("frame refused");
                return;
            }
        }
        rows += frames_per_round * rows_per_frame;
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveFramesDecodedAndApplied)->Unit(benchmark::kMillisecond);

void BM_SnapshotOfAnHourWhileFramesArrive(benchmark::State& state) {
    const AklnStreamHeader header = bench_header();
    auto outing = LiveOuting::create(header).value();
    const std::uint64_t hour_frames = 3600 * 60 / rows_per_frame;
    std::uint64_t sequence = 1;
    for (; sequence <= hour_frames; ++sequence) {
        auto frame = decode_frame(frame_bytes(header, (sequence - 1) * rows_per_frame, sequence),
                                  &header.channels);
        (void)outing.apply_frame(*frame);  // the frames are well formed
    }
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> sealed{outing.sealed_count()};
    const StorageHandle storage = outing.storage();
    std::thread writer([&] {
        std::uint64_t s = sequence;
        while (!done.load()) {
            auto frame =
                decode_frame(frame_bytes(header, (s - 1) * rows_per_frame, s), &header.channels);
            (void)outing.apply_frame(*frame);
            sealed = outing.sealed_count();
            ++s;
        }
    });
    for (auto _ : state) {
        LiveSnapshot snapshot = LiveSnapshot::take(storage, sealed.load(), 0, ~0ull);
        benchmark::DoNotOptimize(snapshot.end());
    }
    done = true;
    writer.join();
}
BENCHMARK(BM_SnapshotOfAnHourWhileFramesArrive)->Unit(benchmark::kMillisecond);

// An outing grows from nothing to 270,016 rows (past 2^16, 2^17 and 2^18,
// where columns that double would be copied) while another thread takes
// snapshots without pause. Readers wait for every write hold, so the figures
// are maxima: the slowest snapshot take, the longest write hold and the
// slowest frame (decoded and applied), with the medians of takes and frames.
// The memory the outing holds is sampled every few frames from 2^16 rows on:
// the most and the last, per byte of its rows.
void BM_SnapshotsWhileColumnsGrow(benchmark::State& state) {
    const AklnStreamHeader header = bench_header();
    constexpr std::uint64_t final_rows = 270'016;
    static const std::vector<std::vector<std::uint8_t>> frames = [&] {
        std::vector<std::vector<std::uint8_t>> all;
        for (std::uint64_t f = 0; f < final_rows / rows_per_frame; ++f) {
            all.push_back(frame_bytes(header, f * rows_per_frame, f + 1));
        }
        return all;
    }();
    std::vector<double> takes_ms;
    std::vector<double> frame_ms;
    double slowest_take_ms = 0.0;
    double slowest_frame_ms = 0.0;
    double longest_hold_ms = 0.0;
    double peak_memory_per_data = 0.0;
    double final_memory_per_data = 0.0;
    for (auto _ : state) {
        const double resident_before = resident_bytes();
        auto outing = LiveOuting::create(header).value();
        const StorageHandle storage = outing.storage();
        (void)storage.take_longest_write_hold();  // the outing's creation is not a live hold
        std::atomic<bool> done{false};
        std::atomic<std::uint64_t> sealed{0};
        const auto start = std::chrono::steady_clock::now();
        std::thread writer([&] {
            std::uint64_t rows = 0;
            for (const auto& bytes : frames) {
                const auto before = std::chrono::steady_clock::now();
                auto frame = decode_frame(bytes, &header.channels);
                (void)outing.apply_frame(*frame);  // the frames are well formed
                const std::chrono::duration<double, std::milli> took =
                    std::chrono::steady_clock::now() - before;
                frame_ms.push_back(took.count());
                slowest_frame_ms = std::max(slowest_frame_ms, took.count());
                sealed = outing.sealed_count();
                rows += rows_per_frame;
                if (rows >= (1u << 16) && rows % (16 * rows_per_frame) == 0) {
                    const double per_data = (resident_bytes() - resident_before) / data_bytes(rows);
                    peak_memory_per_data = std::max(peak_memory_per_data, per_data);
                    final_memory_per_data = per_data;
                }
            }
            done = true;
        });
        while (!done.load()) {
            const auto before = std::chrono::steady_clock::now();
            LiveSnapshot snapshot = LiveSnapshot::take(storage, sealed.load(), 0, ~0ull);
            benchmark::DoNotOptimize(snapshot.end());
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - before;
            takes_ms.push_back(took.count());
            slowest_take_ms = std::max(slowest_take_ms, took.count());
        }
        writer.join();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        longest_hold_ms = std::max(
            longest_hold_ms,
            std::chrono::duration<double, std::milli>(storage.take_longest_write_hold()).count());
    }
    std::nth_element(takes_ms.begin(), takes_ms.begin() + takes_ms.size() / 2, takes_ms.end());
    state.counters["median_take_ms"] = takes_ms[takes_ms.size() / 2];
    state.counters["slowest_take_ms"] = slowest_take_ms;
    state.counters["longest_hold_ms"] = longest_hold_ms;
    std::nth_element(frame_ms.begin(), frame_ms.begin() + frame_ms.size() / 2, frame_ms.end());
    state.counters["median_frame_ms"] = frame_ms[frame_ms.size() / 2];
    state.counters["slowest_frame_ms"] = slowest_frame_ms;
    state.counters["peak_memory_per_data"] = peak_memory_per_data;
    state.counters["final_memory_per_data"] = final_memory_per_data;
    // Frames over the 5 ms a frame may take, and takes over the 5 ms a take
    // may wait: on a busy machine a few are the scheduler's.
    state.counters["frames_over_5ms"] = static_cast<double>(
        std::count_if(frame_ms.begin(), frame_ms.end(), [](double ms) { return ms > 5.0; }));
    state.counters["takes_over_5ms"] = static_cast<double>(
        std::count_if(takes_ms.begin(), takes_ms.end(), [](double ms) { return ms > 5.0; }));
}
BENCHMARK(BM_SnapshotsWhileColumnsGrow)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// An outing timed against its finish point whose stream declares one sample
// missing after every frame of 8 rows: the lap tracker keeps a checkpoint of
// its detector and a verdict per gap, and a gap must not cost more the more
// gaps came before it. Reported per gap, for a short and a long session.
void BM_GapsWhileLapsAreTracked(benchmark::State& state) {
    AklnStreamHeader header = bench_header();
    header.finish_point = AklnPoint{1.0, 1.5};
    const auto gaps = static_cast<std::uint64_t>(state.range(0));
    constexpr std::uint64_t rows_between_gaps = 8;
    constexpr std::uint32_t discontinuity_reason = 1;
    std::vector<AklnFrame> frames;
    std::uint64_t id = 0;
    for (std::uint64_t g = 0; g < gaps; ++g) {
        AklnSamples samples;
        for (std::uint64_t r = 0; r < rows_between_gaps; ++r) {
            samples.rows.push_back(bench_row(id++));
        }
        frames.push_back(AklnFrame{std::move(samples), frames.size() + 1, 0});
        frames.push_back(AklnFrame{AklnGap{id, id, discontinuity_reason}, frames.size() + 1, 0});
        ++id;
    }
    for (auto _ : state) {
        auto outing = LiveOuting::create(header).value();
        for (const AklnFrame& frame : frames) {
            if (!outing.apply_frame(frame)) {
                state.SkipWithError("frame refused");
                return;
            }
        }
    }
    state.counters["s_per_gap"] = benchmark::Counter(
        static_cast<double>(gaps),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GapsWhileLapsAreTracked)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvanor::telemetry

BENCHMARK_MAIN();
