// The workspace store's costs. A save of a workspace of 8 pages of 10 plot rows: its UI-thread
// part (the capture of the state and the hand-off to the writer; the pages are captured by a
// stand-in that copies a layout built from the program's own page and row records) and the
// writer's part (serializing and the atomic write of the file); the UI-thread part once more in
// the program's own main window, whose page views write their records, after one page and after
// every page changed (target 0.2 ms for one page). The same save without pages, of a workspace
// whose track has 4096 outline points. The check of such a stored document, its pages read as
// their records (target 1 ms). And a start with an index of 200 workspaces: opening the store and
// restoring the workspace that was open last.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/persistence/workspace_writer.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_file_check.hpp"
#include "kelvanor-desk-model/state/workspace_store.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "kelvanor-desk/shell/main_window_neighbours.hpp"
#include "kelvanor-desk/shell/workspace_hooks.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/track/track.hpp"

namespace {

using namespace kelvanor::desk;
namespace fs = std::filesystem;
using kelvanor::application::Json;
using Clock = std::chrono::steady_clock;

constexpr int pages = 8;
constexpr int rows_per_page = 10;
constexpr int indexed_workspaces = 200;

fs::path bench_folder() {
    std::string pattern = (fs::temp_directory_path() / "kelvanor-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

double milliseconds_since(Clock::time_point started) {
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

Json layout_of_8_pages() {
    using kelvanor::application::Record;
    using kelvanor::application::write_value;
    Json all = Json::array();
    for (int page = 0; page < pages; ++page) {
        auto record = basic_telemetry_page_record();
        record.name = "Page " + std::to_string(page);
        record.rows.clear();
        for (int row = 0; row < rows_per_page; ++row)
            record.rows.push_back(brake_throttle_row_record());
        all.push_back(
            write_value<Record<kelvanor::application::records::pages::PersistedTelemetryPage>>(
                record));
    }
    return Json{{"pages", std::move(all)}, {"active_page", 0}};
}

// The program's state over a persistence folder, with the pages captured from `layout`.
struct StateRun {
    PreferencesWriter writer;
    kui::TestApp test_app;
    kui::App& app = test_app.app();

    StateRun(const fs::path& folder, Json layout)
        : writer([folder] { return folder / "persistence"; }) {
        init_app_globals(app,
                         PersistentStorage::load_from({.own = folder / "persistence"}, writer));
        register_state_areas(app);
        app.set_global(WorkspaceHooks{
            .capture_layout = [layout](const kui::App&) { return layout; },
            .restore_layout = [](kui::App&, const Json&) {},
        });
    }
};

// A circle of about 2 km around in 4 sectors, its outline 4096 points.
kelvanor::telemetry::TrackHandle track_of_4096_points() {
    using kelvanor::telemetry::Point;
    constexpr int points = 4096;
    constexpr int sectors = 4;
    constexpr double radius_deg = 0.003;
    std::vector<Point> outline;
    for (int i = 0; i < points; ++i) {
        const double turn = 2.0 * std::numbers::pi * i / points;
        outline.push_back({50.0 + radius_deg * std::sin(turn), 8.0 + radius_deg * std::cos(turn)});
    }
    std::vector<kelvanor::telemetry::Sector> starts;
    for (int s = 0; s < sectors; ++s)
        starts.push_back({"S" + std::to_string(s + 1), outline[s * points / sectors]});
    const Point finish = outline.front();
    return std::make_shared<const kelvanor::telemetry::Track>(
        finish.lat, finish.lon, std::move(outline), std::move(starts), "Bench");
}

void measure_save(benchmark::State& state, const Json& layout,
                  const kelvanor::telemetry::TrackHandle& track = nullptr) {
    const fs::path folder = bench_folder();
    StateRun run(folder, layout);
    open_last_workspace(run.app);
    if (track)
        track_state::set_track(CurrentTrack{.track = track, .source_path = std::nullopt}, false,
                               false, run.app);
    run.test_app.run_until_parked();
    auto& writer = *run.app.global<WorkspacesEntity>().entity.read(run.app).writer;
    SharedWorkspaceDocument captured;
    double writer_ms = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        save_workspace_now(run.app);
        state.SetIterationTime(milliseconds_since(started) / 1000.0);
        captured =
            run.app.global<WorkspacesEntity>().entity.read(run.app).documents.begin()->second;
        // The writer's part of the same save, timed on its own.
        std::vector<WorkspaceWrite> batch{SaveWorkspace{"bench", captured}};
        const auto writing = Clock::now();
        apply_workspace_writes(writer.folder(), batch);
        writer_ms += milliseconds_since(writing);
        // Saves come a second apart: the writer has finished the last one before the next.
        writer.flush(std::chrono::seconds(10));
    }
    state.counters["writer_ms"] = writer_ms / static_cast<double>(state.iterations());
    // The stand-in's own part: copying the captured pages.
    const auto copying = Clock::now();
    for (int i = 0; i < 50; ++i)
        benchmark::DoNotOptimize(Json(layout));
    state.counters["layout_copy_ms"] = milliseconds_since(copying) / 50.0;
    state.counters["document_kb"] =
        static_cast<double>(captured ? captured->text().size() : 0) / 1000.0;
    fs::remove_all(folder);
}

void WorkspaceSaveOf8PagesBy10Rows(benchmark::State& state) {
    measure_save(state, layout_of_8_pages());
}

// The same save without pages: what the rest of the state costs.
void WorkspaceSaveWithoutPages(benchmark::State& state) {
    measure_save(state, Json{{"pages", Json::array()}, {"active_page", 0}});
}

// The same save without pages, of a workspace with a track: its outline is the largest part.
void WorkspaceSaveWithATrackOf4096Points(benchmark::State& state) {
    measure_save(state, Json{{"pages", Json::array()}, {"active_page", 0}}, track_of_4096_points());
}

// The same save in the program's own main window: its pages are captured from the page views
// through the workspace hooks, as the program does, instead of by a stand-in. The argument is
// how many pages changed since the save before (a page keeps its saved form until then).
void WorkspaceSaveOf8PagesBy10RowsInTheWindow(benchmark::State& state) {
    const auto changed_pages = static_cast<std::size_t>(state.range(0));
    const fs::path folder = bench_folder();
    {
        PreferencesWriter writer([folder] { return folder / "persistence"; });
        kui::TestApp test_app;
        kui::App& app = test_app.app();
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init_widget_kit(app);
        init_app_globals(app,
                         PersistentStorage::load_from({.own = folder / "persistence"}, writer));
        const auto handle = *open_main_window(app, main_window_neighbours(app));
        install_workspace_hooks(app, handle);
        open_last_workspace(app);
        Json document = new_workspace_document(app, "Bench");
        document["layout"] = layout_of_8_pages();
        Workspaces::open(app, Workspaces::add(app, std::move(document)));
        test_app.run_until_parked();
        if (root::root_of_window(handle, app)->read(app).pages().size() != pages)
            state.SkipWithError("the pages did not open");
        auto& workspaces = app.global<WorkspacesEntity>().entity;
        const auto& page_entries = root::root_of_window(handle, app)->read(app).pages();
        for (auto _ : state) {
            for (std::size_t page = 0; page < changed_pages; ++page)
                app.notify(page_entries[page].view.entity_id());
            const auto started = Clock::now();
            save_workspace_now(app);
            state.SetIterationTime(milliseconds_since(started) / 1000.0);
            workspaces.read(app).writer->flush(std::chrono::seconds(10));
        }
        app.close_window(handle);
        (void)app.global_mut<PersistentStorage>().flush_with_deadline(std::chrono::seconds(30));
    }
    fs::remove_all(folder);
}

// A stored document of 8 pages of 10 plot rows checked as a start or an import checks it: its
// bytes parsed, the top level checked and the whole document, pages included, read as records.
void WorkspaceCheckOf8PagesBy10Rows(benchmark::State& state) {
    const Json document{
        {"format", "kelvanor_workspace"}, {"version", 1},         {"name", "Bench"},
        {"layout", layout_of_8_pages()},  {"x_axis", "distance"}, {"laps", Json::object()}};
    const std::string bytes = WorkspaceDocument(document).text();
    double accept_ms = 0;
    for (auto _ : state) {
        auto parsed = parse_workspace_document(bytes);
        if (!parsed) {
            state.SkipWithError("the document was refused");
            return;
        }
        state.PauseTiming();
        const auto accepting = Clock::now();
        benchmark::DoNotOptimize(accept_workspace_document(*parsed));
        accept_ms += milliseconds_since(accepting);
        state.ResumeTiming();
    }
    state.counters["accept_ms"] = accept_ms / static_cast<double>(state.iterations());
    state.counters["document_kb"] = static_cast<double>(bytes.size()) / 1000.0;
}

// The store as 200 workspaces left it, the one open last among them.
void write_store_of_200(const fs::path& folder) {
    const fs::path store = folder / "workspaces";
    WorkspaceIndex index;
    std::vector<WorkspaceWrite> batch;
    const auto layout = std::make_shared<const Json>(layout_of_8_pages());
    for (int i = 0; i < indexed_workspaces; ++i) {
        const std::string id = new_workspace_id();
        Json document{{"format", "kelvanor_workspace"},
                      {"version", 1},
                      {"name", "Workspace " + std::to_string(i)},
                      {"layout", *layout},
                      {"x_axis", "distance"},
                      {"laps", Json::object()}};
        batch.emplace_back(
            SaveWorkspace{id, std::make_shared<const WorkspaceDocument>(std::move(document))});
        index.workspaces.push_back({id, "Workspace " + std::to_string(i)});
    }
    index.active = index.workspaces[indexed_workspaces / 2].id;
    batch.emplace_back(SaveWorkspaceIndex{index});
    apply_workspace_writes(store, batch);
}

void WorkspaceStartWithAnIndexOf200(benchmark::State& state) {
    const fs::path folder = bench_folder();
    write_store_of_200(folder);
    for (auto _ : state) {
        StateRun run(folder, nullptr);
        const auto started = Clock::now();
        open_last_workspace(run.app);
        run.test_app.run_until_parked();
        state.SetIterationTime(milliseconds_since(started) / 1000.0);
        if (run.app.global<WorkspacesEntity>().entity.read(run.app).entries.size() !=
            indexed_workspaces)
            state.SkipWithError("the index did not open whole");
    }
    fs::remove_all(folder);
}

}  // namespace

BENCHMARK(WorkspaceSaveOf8PagesBy10Rows)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WorkspaceSaveOf8PagesBy10RowsInTheWindow)
    ->Arg(1)
    ->Arg(pages)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WorkspaceSaveWithoutPages)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WorkspaceSaveWithATrackOf4096Points)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WorkspaceCheckOf8PagesBy10Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(WorkspaceStartWithAnIndexOf200)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
