// Restoring the last workspace at launch: amg.ibt and a VBO outing with 8 selected laps (a
// reference among them), and eight one-hour recordings with a lap of each selected, saved by one
// run and restored by the next over the same persistence folder. Printed split: "state_ms" is the
// launch's own part (settings, axis, restore plan, loads queued), which delays the first frame;
// "outings_ms" is until both files are read, their laps detected and the 8 laps selected again, in
// the background at the readers' speed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_store.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/load_file.hpp"
#include "kelvanor-desk/shell/workspace_hooks.hpp"
#include "support/hour_recording.hpp"
#include "support/test_app.hpp"
#include "support/workspace_probes.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace {

using namespace kelvanor::desk;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t laps_per_outing = 4;

const fs::path testdata = KELVANOR_TESTDATA_DIR;

fs::path bench_folder() {
    std::string pattern = (fs::temp_directory_path() / "kelvanor-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

// One run of the program's state and files panel over the folder.
struct Run {
    PreferencesWriter writer;
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::Entity<FilesPanel> panel;

    // The persistence folder lies in the bench's own folder, so the workspace store beside it does.
    explicit Run(const fs::path& folder)
        : writer([folder] { return folder / "persistence"; }),
          panel(start(folder / "persistence")) {}
    kui::Entity<FilesPanel> start(const fs::path& folder) {
        init_app_globals(app, PersistentStorage::load_from({.own = folder}, writer));
        register_state_areas(app);
        auto created = create_files_panel(app);
        app.set_global(files_panel_workspace_hooks());
        return created;
    }
    void settle(const std::function<bool()>& done) {
        for (int turn = 0; turn < 100000 && !done(); ++turn) {
            test_app.run_until_parked();
            test_app.advance_clock(std::chrono::milliseconds(16));
        }
    }
    std::size_t outings() { return panel.read(app).outings.size(); }
};

// True once every file is an outing of the saved workspace. The run opens its (empty) workspace
// first, as the program does at launch: only an opened workspace has a writer to save it.
bool save_first_workspace(const fs::path& folder, const std::vector<fs::path>& files) {
    Run run(folder);
    open_last_workspace(run.app);
    for (const fs::path& file : files)
        load_telemetry_file(run.app, file);
    run.settle([&] { return run.outings() == files.size(); });
    if (run.outings() != files.size())
        return false;
    const auto outings = run.panel.read(run.app).outings;
    run.app.update(
        run.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps, SelectionContext& cx) {
            for (const auto& outing : outings) {
                const auto& outing_laps = outing.read(run.app).laps;
                for (std::size_t i = 0; i < laps_per_outing && i < outing_laps.size(); ++i)
                    select_lap(laps, cx, LapHandle::of_lap(outing_laps[i], outing), 0);
            }
            if (!laps.entries.empty())
                set_reference(laps, cx, laps.entries.back().lap, 0);
        });
    save_workspace_on_quit(run.app);
    run.writer.flush_with_deadline(std::chrono::seconds(30));
    return true;
}

// A restore that brings back fewer outings than were saved measures nothing: it says so.
void measure_restore(benchmark::State& state, const fs::path& folder, std::size_t saved) {
    double state_ms = 0;
    double outings_ms = 0;
    std::size_t selected = 0;
    std::size_t available = 0;
    for (auto _ : state) {
        Run run(folder);
        const auto started = Clock::now();
        open_last_workspace(run.app);
        const auto planned = Clock::now();
        run.settle([&] { return !kelvanor::desk::testing::workspace_restore_pending(run.app); });
        const auto restored = Clock::now();
        state_ms += std::chrono::duration<double, std::milli>(planned - started).count();
        outings_ms += std::chrono::duration<double, std::milli>(restored - planned).count();
        selected = run.app.global<SelectedLapsEntity>().entity.read(run.app).entries.size();
        available = 0;
        for (const auto& outing : run.panel.read(run.app).outings)
            available += outing.read(run.app).laps.size();
        state.SetIterationTime(std::chrono::duration<double>(restored - started).count());
        if (run.outings() != saved) {
            state.SkipWithError("the workspace did not restore its outings");
            return;
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["state_ms"] = state_ms / runs;
    state.counters["outings_ms"] = outings_ms / runs;
    state.counters["laps_selected"] = static_cast<double>(selected);
    // Without a track each file is detected as few laps; all of them are selected then.
    state.counters["laps_detected"] = static_cast<double>(available);
}

void WorkspaceRestoreOfTwoOutingsWith8Laps(benchmark::State& state) {
    const fs::path folder = bench_folder();
    const std::vector<fs::path> files = {testdata / "ibt/amg.ibt",
                                         testdata / "vbo/25IR05_RdAm_FP1_Run01_KO.vbo"};
    if (save_first_workspace(folder, files))
        measure_restore(state, folder, files.size());
    else
        state.SkipWithError("the files did not load");
    fs::remove_all(folder);
}

// Eight outings of one hour each: hard links to one recording, so each is its own file to read.
void WorkspaceRestoreOf8HourOutings(benchmark::State& state) {
    const fs::path folder = bench_folder();
    const fs::path recording = kelvanor::desk::bench::one_hour_recording();
    // Beside the persistence folder, not in it: the storage reads every file of its folder.
    const fs::path outings = bench_folder();
    std::vector<fs::path> files;
    for (int i = 0; i < 8; ++i) {
        files.push_back(outings / ("hour-" + std::to_string(i) + ".ibt"));
        std::error_code linked;
        fs::create_hard_link(recording, files.back(), linked);
        if (linked)
            fs::copy_file(recording, files.back());
    }
    if (!save_first_workspace(folder, files)) {
        state.SkipWithError("the files did not load");
        fs::remove_all(folder);
        fs::remove_all(outings);
        return;
    }
    measure_restore(state, folder, files.size());
    // The reader's own time for one of the files, to compare outings_ms with.
    const auto started = Clock::now();
    const bool read = kelvanor::telemetry::open_telemetry_file(files.front()).has_value();
    state.counters["reader_one_file_ms"] =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (!read)
        state.SkipWithError("the hour recording does not read");
    fs::remove_all(folder);
    fs::remove_all(outings);
}

}  // namespace

BENCHMARK(WorkspaceRestoreOfTwoOutingsWith8Laps)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WorkspaceRestoreOf8HourOutings)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
