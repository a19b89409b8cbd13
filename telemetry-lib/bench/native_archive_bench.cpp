// A native import archive at its storage limit, written and read back with
// its SHA-256, against hashing the same bytes alone.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "telemetry-lib/native_import/native_archive.hpp"
#include "telemetry-lib/native_import/native_import_decoder.hpp"
#include "telemetry-lib/native_import/native_import_writing.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

// Together with the 192 bytes per row below, 20 channels make 96 x 20 + 192 = 2,112 bytes a row.
// The division rounds down to 31,775 rows, or 67,108,800 bytes, 64 short of the limit; one more
// row would pass it.
constexpr std::size_t channel_count = 20;
// rows x (96 x channels + 192) stays within 64 MiB.
constexpr std::size_t row_count = 67108864 / (96 * channel_count + 192);
constexpr SourceIdentity identity = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// Builds the same recording on each call: row i is at i / 60 seconds, so row 60 is at 1.0 s and
// the last row, 31,774, at about 529.6 s.
TelemetryFile limit_file() {
    TelemetrySamples samples = TelemetrySamples::with_names(MandatoryChannelNames::for_system("b"));
    samples.timestamps.resize(row_count);
    for (std::size_t i = 0; i < row_count; ++i) {
        samples.timestamps[i] = static_cast<double>(i) / 60.0;
    }
    const char* mandatory[] = {"speed", "heading", "latitude", "longitude", "distance"};
    for (std::size_t c = 0; c < channel_count; ++c) {
        std::vector<double> values(row_count);
        for (std::size_t i = 0; i < row_count; ++i) {
            // Column 4, the distance, climbs by one a row. The others are sines shifted by their
            // column index, so no two columns hold the same values.
            values[i] = c == 4 ? static_cast<double>(i) : std::sin(0.001 * i + c);
        }
        const std::string name = c < 5 ? mandatory[c] : "channel " + std::to_string(c);
        samples.channels.push_back({ChannelValues::floats(std::move(values)),
                                    ChannelName("b", name), CanonicalUnit::None});
    }
    return TelemetryFile::from_samples(std::move(samples)).value();
}

// The process id keeps benches running at the same time apart. Within one process the benchmarks
// share this path, so each removes the file when it is done.
std::filesystem::path archive_path() {
    return std::filesystem::temp_directory_path() /
           ("kelvanor-bench-" + std::to_string(::getpid()) + ".knimport");
}

// The header needs both the snapshot and the state, so they are taken first. The End frame must
// follow the samples, because the reading loop stops at it. Opening with "wb" empties the file, so
// repeated calls replace the archive instead of extending it.
void write_archive(const TelemetryFile& file, const std::filesystem::path& path) {
    auto snapshot = RecordedSnapshot::capture(file.storage(), identity).value();
    const TelemetryFileState state = file.state_copy();
    auto writer = NativeArchiveWriter::create_in(std::fopen(path.c_str(), "wb"),
                                                 native_import_header_of(snapshot.header(), state))
                      .value();
    (void)write_native_samples(writer, snapshot, state);  // checked by the reading side
    (void)writer.write_frame(NativeArchiveFrameKind::End, {});
    (void)writer.finish();
}

// Times writing, opening and decoding together; the recording is built before the loop and not
// counted.
void BM_NativeArchiveRoundTrip(benchmark::State& state) {
    const TelemetryFile file = limit_file();
    const auto path = archive_path();
    for (auto _ : state) {
        write_archive(file, path);
        auto frames = NativeArchiveFrames::open(NativeArchiveReader::open(path).value()).value();
        auto decoder = native_import_into_file(frames.header()).value();
        while (true) {
            auto frame = frames.next("incomplete");
            if (!frame) {
                state.SkipWithError(frame.error().c_str());
                break;
            }
            if (frame->kind == NativeArchiveFrameKind::End) {
                break;
            }
            if (auto applied = decoder.decode_frame(frame->payload); !applied) {
                state.SkipWithError(applied.error().c_str());
                break;
            }
        }
        // Asked for only after the loop above has taken the frames, so the digest is part of the
        // timed work.
        benchmark::DoNotOptimize(frames.digest_hex());
    }
    // The size has to be read before the file is removed.
    state.counters["archive_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_NativeArchiveRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);

// The timing includes capturing the snapshot and copying the state, as in the round trip, so the
// difference between the two is roughly the cost of reading back.
void BM_NativeArchiveWrite(benchmark::State& state) {
    const TelemetryFile file = limit_file();
    const auto path = archive_path();
    for (auto _ : state) {
        write_archive(file, path);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_NativeArchiveWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

// The archive is loaded into memory and deleted before timing starts, so no file access is
// counted.
void BM_HashTheSameBytes(benchmark::State& state) {
    const auto path = archive_path();
    write_archive(limit_file(), path);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    for (auto _ : state) {
        // A fresh hash each iteration, so that each covers these bytes alone.
        Sha256 digest;
        digest.update(bytes);
        benchmark::DoNotOptimize(digest.digest());
    }
    state.counters["archive_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_HashTheSameBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kelvanor::telemetry

BENCHMARK_MAIN();
