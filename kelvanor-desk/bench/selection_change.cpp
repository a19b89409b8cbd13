// A selection change of 16 laps reaching every view: the whole selection is replaced (as the
// assistant's staged command commits it) while 64 views listen to the selection's events and
// notifications, the cursor schedules its re-clamp and the selection revision is noted for
// publication. The figure to compare is one frame (16.7 ms at 60 Hz).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "support/test_app.hpp"

namespace {

using namespace kelvanor::desk;

// Twice this many laps are created below, so that the benchmark can swap between two sets that
// share no lap.
constexpr std::size_t lap_count = 16;
constexpr std::size_t view_count = 64;

// One instance is shared by all 64 listeners, so each field is a sum over every view and every
// change, not a figure per view.
struct Views {
    std::size_t events = 0;
    std::size_t notifications = 0;
};

std::filesystem::path bench_folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvanor-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in place, which is why the pattern is a
    // mutable string and is itself the path returned.
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

void SelectionChangeOf16Laps(benchmark::State& state) {
    const auto folder = bench_folder();
    // The writer asks for its folder through a callback that holds a reference, so the folder has
    // to be declared before it and stay alive as long as it does.
    PreferencesWriter writer([&] { return folder; });
    kui::TestApp app;
    init_app_globals(
        app, PersistentStorage::load_from({.own = folder, .installed = std::nullopt}, writer));
    register_state_areas(app);
    std::size_t publications = 0;
    // No name is ever reported as already pending, and publishing only adds to a counter, so
    // nothing is written out for a request and its cost stays out of the figure.
    app.app().set_global(PublicationRequests{.is_pending = [](std::string_view) { return false; },
                                             .publish = [&](std::string_view) { ++publications; }});

    auto outing = app.app().new_entity_with(LoadedOuting{.name = "Bench"});
    std::vector<kui::Entity<RevisionedLap>> laps;
    // Laps 0 to 15 form the first set and laps 16 to 31 the second; both belong to the one outing.
    for (std::size_t i = 0; i < 2 * lap_count; ++i) {
        laps.push_back(create_outing_lap(app, std::make_shared<const kelvanor::telemetry::Lap>(),
                                         outing.id()));
        mark_complete(app, laps.back());
    }
    // Builds the 16 entries starting at lap `first`, which must be 0 or 16 to stay within the 32
    // laps. Colours wrap round when there are fewer colours than laps.
    auto entries_from = [&](std::size_t first) {
        std::vector<SelectedLapEntry> entries;
        for (std::size_t i = 0; i < lap_count; ++i)
            entries.push_back({.lap = LapHandle::of_lap(laps[first + i], outing),
                               .color_index = i % lap_color_count(),
                               .time_offset_seconds = 0,
                               .distance_offset_meters = 0});
        return entries;
    };
    const auto selection = app.app().global<SelectedLapsEntity>().entity;
    Views views;
    // Keeps the subscription handles for the whole run; the callbacks refer to `views`, which is
    // declared earlier and so outlives them.
    std::vector<kui::Subscription> listening;
    for (std::size_t v = 0; v < view_count; ++v) {
        listening.push_back(app.app().subscribe<SelectedLapsEvent>(
            selection, [&](const auto&, SelectedLapsEvent, kui::App&) { ++views.events; }));
        listening.push_back(
            app.app().observe(selection, [&](const auto&, kui::App&) { ++views.notifications; }));
    }

    std::size_t round = 0;
    for (auto _ : state) {
        // Alternates between the sets: round 0 gives 0, round 1 gives 16, round 2 gives 0 again.
        // Replacing a selection with itself would not measure a real change.
        const std::size_t first = (round++ % 2) * lap_count;
        // The entries are built inside the timed loop, so their allocation is part of the reported
        // time.
        app.app().update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
            replace_selection(s, cx, entries_from(first), LapHandle::of_lap(laps[first], outing), 0,
                              std::nullopt, 1);
            cx.notify();
        });
        benchmark::DoNotOptimize(views.events);
    }
    state.counters["views"] = static_cast<double>(view_count);
    // An average per iteration: if each of the 64 views receives one event per change, this reads
    // 64.
    state.counters["events_per_change"] =
        static_cast<double>(views.events) / static_cast<double>(state.iterations());
    // A plain total over the run, not divided by the iterations as the events are.
    state.counters["publication_requests"] = static_cast<double>(publications);
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(SelectionChangeOf16Laps)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
