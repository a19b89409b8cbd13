// The selection's publication written where the publication job is finished: 16 selected laps,
// eight of each of two sources, on one track, each lap named by its source's track identity. The
// argument pads the track's compact JSON to about that many bytes (0: the plain circuit, about
// 4 KB); 500,000 bytes is near the largest track that still names laps.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;

constexpr std::size_t source_count = 2;
constexpr std::size_t laps_per_source = 8;

// The circuit, its name padded until its JSON holds about `json_bytes`.
telemetry::TrackHandle track_of_size(std::size_t json_bytes) {
    auto track = std::make_shared<telemetry::Track>(*telemetry::testing::make_circuit_track({}));
    const std::size_t plain = telemetry::track_to_json(*track).size();
    if (json_bytes > plain)
        track->set_name(std::string(json_bytes - plain, 'n'));
    return track;
}

void install_selection(kui::App& app) {
    install_interaction_changes(app);
    app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
    install_lap_data_updates(app);
    install_selected_laps(app);
    install_track_state(app);
    install_cursor(app);
    register_selection_publication(app);
    install_lap_identities(app);
    app.set_global(PublicationRequests{.is_pending = [](std::string_view) { return true; },
                                       .publish = [](std::string_view) {}});
}

// The outings, kept open while their laps are selected.
std::vector<testing::FixtureOuting> select_laps_of_sources(kui::App& app) {
    std::vector<testing::FixtureOuting> outings;
    for (std::size_t source = 0; source < source_count; ++source) {
        const auto& outing = outings.emplace_back(
            testing::make_outing(app, "Outing " + std::to_string(source),
                                 std::vector<std::size_t>(laps_per_source, 60)));
        app.update(outing.outing, [](LoadedOuting& loaded, auto&) {
            loaded.source = application::Uuid::random_v4();
        });
        for (std::size_t lap = 0; lap < laps_per_source; ++lap)
            app.update(app.global<SelectedLapsEntity>().entity,
                       [&](SelectedLaps& s, SelectionContext& cx) {
                           select_lap(s, cx, outing.handle(lap), 0);
                       });
    }
    return outings;
}

void WriteSelectionOf16Laps(benchmark::State& state) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    install_selection(app);
    const auto track = track_of_size(static_cast<std::size_t>(state.range(0)));
    track_state::set_track(CurrentTrack{.track = track, .source_path = {}}, false, false, app);
    const auto outings = select_laps_of_sources(app);
    const SelectionSnapshot snapshot = capture_selection_snapshot(app);
    if (write_selection_snapshot(snapshot)["selected"][0]["id"].is_null())
        state.SkipWithError("the laps have no identity to work out");
    for (auto _ : state)
        benchmark::DoNotOptimize(write_selection_snapshot(snapshot));
    state.counters["track_json_bytes"] =
        static_cast<double>(telemetry::track_to_json(*track).size());
}

}  // namespace

BENCHMARK(WriteSelectionOf16Laps)->Arg(0)->Arg(500'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
