// A scripted math channel recomputed after an edit over eight outings: the edited script is
// read again (its declaration parsed), then the channel is computed over each outing's lap.
// The target: at most 100 ms for the whole recompute. Printed with its parts: the library scan
// and the computation over the eight laps.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvanor-desk-model/math_channels/library_scan.hpp"
#include "support/track_from_outing.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace {

using namespace kelvanor;
using Clock = std::chrono::steady_clock;

constexpr int outing_count = 8;

// The edit number is multiplied by zero, so each edit changes the script's text but not its
// results: edit 3 emits speed * 3.6 + 3 * 0, and a speed of 50 still gives 180.
std::string speed_script(int edit) {
    return "return { name = \"Speed km/h\", kind = \"math\",\n"
           "    inputs = { { name = \"speed\", kind = \"channel\", default = { predefined = "
           "\"speed\" } } },\n"
           "    on_sample = function(state, sample, emit)\n"
           "        local speed = sample.channels.speed\n"
           "        if speed then emit { timestamp = sample.time, value = speed * 3.6 + " +
           std::to_string(edit) +
           " * 0 } end\n"
           "    end }\n";
}

std::filesystem::path bench_folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvanor-bench-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the string's writable buffer,
    // and afterwards pattern holds the path of the folder it created.
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

// Eight outings of the VBO, each read on its own, with their laps against its own finish line.
std::vector<telemetry::LapPtr> eight_outings_laps() {
    const std::string path =
        std::string(KELVANOR_TESTDATA_DIR) + "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo";
    std::vector<telemetry::LapPtr> laps;
    for (int outing = 0; outing < outing_count; ++outing) {
        // Opened anew on every pass, so the outings share no TelemetryFile object although the
        // path is the same.
        auto file = telemetry::open_telemetry_file(path);
        if (!file)
            std::abort();
        auto shared = std::make_shared<const telemetry::TelemetryFile>(std::move(*file));
        auto track = desk::track_from_outing(*shared, "Bench");
        for (telemetry::Lap& lap :
             telemetry::LapDetector::from_track(shared, track).detect_all_laps())
            laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
    }
    return laps;
}

void ScriptedChannelRecomputedAfterAnEdit(benchmark::State& state) {
    const auto folder = bench_folder();
    // Loaded before the loop, which keeps file reading and lap detection out of the measured time.
    const auto laps = eight_outings_laps();
    std::vector<std::shared_ptr<const desk::LibraryScript>> previous;
    double scan_ms = 0;
    double compute_ms = 0;
    int edit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The temporary stream closes at the end of this statement, so the whole script is on disk
        // before the scan reads it. Writing it falls in the paused stretch.
        std::ofstream(folder / "speed-kmh.luau") << speed_script(++edit);
        state.ResumeTiming();
        const auto started = Clock::now();
        // On the first pass previous is empty; later passes hand over the scripts of the scan
        // before, as a recompute after an edit would.
        auto scanned = desk::scan_library(folder, previous);
        if (!scanned || scanned->math_channels.empty()) {
            state.SkipWithError("the edited script offers no math channel");
            break;
        }
        const auto scanned_at = Clock::now();
        const auto channel =
            telemetry::scripting::MathChannel::scripted(scanned->math_channels.front().channel);
        std::size_t values = 0;
        // A lap that yields no column adds nothing to the count. The sum gives DoNotOptimize a
        // result that depends on every column.
        for (const auto& lap : laps)
            if (auto column = telemetry::scripting::compute_channel_input(channel, *lap, {}))
                values += column->size();
        const auto done = Clock::now();
        benchmark::DoNotOptimize(values);
        previous = scanned->scripts;
        scan_ms += std::chrono::duration<double, std::milli>(scanned_at - started).count();
        compute_ms += std::chrono::duration<double, std::milli>(done - scanned_at).count();
    }
    // Both parts were summed over the iterations, so dividing gives means: 10 runs totalling 400
    // ms of scanning report 40 ms.
    const double runs = static_cast<double>(state.iterations());
    state.counters["scan_ms"] = scan_ms / runs;
    state.counters["compute_8_outings_ms"] = compute_ms / runs;
    // Counts laps, not outings: each outing adds every lap detected in it.
    state.counters["laps"] = static_cast<double>(laps.size());
    std::filesystem::remove_all(folder);
}

// Wall time is used, matching the steady_clock parts. The fixed count makes the edits run from 1
// to 10.
BENCHMARK(ScriptedChannelRecomputedAfterAnEdit)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
