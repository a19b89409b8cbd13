#include "kelvanor-desk/files_panel/outing_laps.hpp"

#include <algorithm>
#include <utility>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/optimal_lap_refresh.hpp"
#include "kelvanor-desk/root/track_match.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"

namespace kelvanor::desk {

namespace {

// The readers already name a file after its path where they mean to: a file they left without a
// name (one whose name is no valid text, say) is "No Name", not its path's. A name the file
// holds is the outing's even when it is empty.
std::string outing_name(const telemetry::TelemetryFile& file) {
    if (auto name = file.display_name())
        return *name;
    return "No Name";
}

// Laps a file replaced leave the selection under an origin the interaction listeners drop, so
// a live outing followed beside this file keeps being followed.
constexpr ChangeOrigin replaced_laps_origin = 5;

// The outing's lap entities and its optimal lap, in lap order.
std::vector<kui::EntityId> outing_lap_ids(const LoadedOuting& outing) {
    std::vector<kui::EntityId> ids;
    ids.reserve(outing.laps.size() + 1);
    for (const auto& lap : outing.laps)
        ids.push_back(lap.id());
    if (outing.optimal)
        ids.push_back(outing.optimal->id());
    return ids;
}

// Takes each of `laps` out of the selection, in their order; an update only when one of them
// is selected, so a file whose laps nobody selected changes and emits nothing.
void remove_replaced_laps(kui::App& app, const std::vector<kui::EntityId>& laps) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (!selection)
        return;
    const SelectedLaps& current = app.read(selection->entity);
    if (std::none_of(laps.begin(), laps.end(),
                     [&](kui::EntityId lap) { return current.contains(lap); }))
        return;
    app.update(selection->entity, [&](SelectedLaps& selected, SelectionContext& cx) {
        for (const kui::EntityId lap : laps)
            deselect_lap(selected, cx, lap, replaced_laps_origin);
    });
}

}  // namespace

DetectedLaps detect_outing_laps(const telemetry::FileHandle& file,
                                const telemetry::TrackHandle& track) {
    DetectedLaps detected;
    if (track && root::recorded_far_from(*file, track->finish_point())) {
        detected.far_from_track = true;
        return detected;
    }
    for (auto& lap : telemetry::whole_file_laps(file, track))
        detected.laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
    if (track)
        detected.optimal = optimal_lap_of(detected.laps);
    return detected;
}

telemetry::TrackHandle current_track_handle(const kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    if (!global || !global->track)
        return nullptr;
    return global->track->track;
}

std::uint64_t current_track_generation(const kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    return global ? global->generation : 0;
}

void release_outing_data_in_background(kui::Context<LoadedOuting>& cx) {
    // The last handle on a file's data frees all of it, which can take long.
    release_caches_in_background(
        cx, [](LoadedOuting& outing) { return std::exchange(outing.telemetry, {}); });
}

kui::Entity<LoadedOuting> create_outing_entry(kui::App& app, telemetry::FileHandle file,
                                              std::filesystem::path path,
                                              std::optional<application::Uuid> source) {
    LoadedOuting state;
    state.name = outing_name(*file);
    state.path = std::move(path);
    state.source = source ? *source : application::Uuid::random_v4();
    state.telemetry = std::move(file);
    return app.new_entity<LoadedOuting>([&](kui::Context<LoadedOuting>& cx) {
        release_outing_data_in_background(cx);
        return std::move(state);
    });
}

kui::Entity<LoadedOuting> create_loaded_outing(kui::App& app, telemetry::FileHandle file,
                                               std::filesystem::path path, DetectedLaps detected,
                                               std::optional<application::Uuid> source) {
    auto outing = create_outing_entry(app, std::move(file), std::move(path), source);
    install_outing_laps(app, outing, std::move(detected));
    return outing;
}

kui::Entity<RevisionedLap> create_recorded_lap(kui::App& app, telemetry::LapPtr lap,
                                               const kui::Entity<LoadedOuting>& outing) {
    auto entity = create_outing_lap(app, std::move(lap), outing.id());
    mark_complete(app, entity);  // a recorded file's laps never grow
    return entity;
}

void install_lap_entities(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                          std::vector<kui::Entity<RevisionedLap>> laps,
                          std::optional<std::shared_ptr<const telemetry::OptimalLap>> optimal_lap,
                          std::uint64_t track_generation, bool far_from_track) {
    auto optimal = create_optimal_lap_entity(app);
    store_optimal_lap(app, optimal, std::move(optimal_lap));
    const std::vector<kui::EntityId> replaced = outing_lap_ids(app.read(outing));
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        state.laps = std::move(laps);
        state.optimal = optimal;
        state.laps_track_generation = track_generation;
        state.far_from_track = far_from_track;
        cx.notify();
    });
    remove_replaced_laps(app, replaced);
}

void install_outing_laps(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                         DetectedLaps detected) {
    std::vector<kui::Entity<RevisionedLap>> laps;
    laps.reserve(detected.laps.size());
    for (auto& lap : detected.laps)
        laps.push_back(create_recorded_lap(app, std::move(lap), outing));
    install_lap_entities(app, outing, std::move(laps), std::move(detected.optimal),
                         detected.track_generation, detected.far_from_track);
}

void refresh_outing_laps(kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    const LoadedOuting& state = app.read(outing);
    if (state.closing || !state.telemetry)
        return;
    const std::uint64_t generation = state.refresh_generation->fetch_add(1) + 1;
    const std::uint64_t track_generation = current_track_generation(app);
    auto weak = outing.downgrade();
    app.background().run([weak, generation, track_generation, file = state.telemetry,
                          track = current_track_handle(app), counter = state.refresh_generation,
                          &app]() mutable {
        auto detected = std::make_shared<DetectedLaps>(detect_outing_laps(file, track));
        file.reset();
        track.reset();
        app.foreground().post([weak, generation, track_generation, counter, detected, &app] {
            auto strong = weak.upgrade();
            if (!strong || counter->load() != generation ||
                current_track_generation(app) != track_generation)
                return;  // stale: a newer refresh or track change owns the outing's laps
            detected->track_generation = track_generation;
            install_outing_laps(app, *strong, std::move(*detected));
            if (auto panel = files_panel(app))
                app.update(*panel, [](FilesPanel& p, kui::Context<FilesPanel>& cx) {
                    mark_changed(p, cx);
                });
        });
    });
}

}  // namespace kelvanor::desk
