/*
 * Replaces the current track, kept in an app global with a generation that rises by one at each
 * change, and then tells the parts that depend on it. Both setters end in install_track;
 * set_active_track first checks that the caller has seen the current generation.
 * install_track_state puts the two globals in place and must run first, as the other functions
 * read them without a check.
 */
#include "kelvanor-desk-model/state/track_state.hpp"

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/track_change_followers.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"

namespace kelvanor::desk {

void install_track_state(kui::App& app) {
    app.set_global(GlobalTrack{});
    app.set_global(Prepared{});
}

namespace {

void install_track(std::optional<CurrentTrack> track, bool picked_from_list, bool prepared,
                   bool from_cloud, kui::App& app) {
    const std::uint64_t generation = app.global<GlobalTrack>().generation + 1;
    // Must stay ahead of the exchange below, which moves the track and its path away.
    if (!prepared && !picked_from_list && track && track->source_path)
        LastUsedFolders::remember(app, LastUsedFolderKind::Track, *track->source_path);
    // Stamped with the same generation as the track, which is how is_prepared ties the flag to
    // this very track.
    app.set_global(Prepared{.prepared = prepared, .generation = generation});
    auto previous = std::exchange(app.global_mut<GlobalTrack>(),
                                  GlobalTrack{.track = std::move(track),
                                              .generation = generation,
                                              .picked_from_list = picked_from_list,
                                              .from_cloud = from_cloud});
    // A track's outline and sector geometry can be large: never freed on the UI thread.
    app.background().run([held = std::move(previous)]() mutable { held.track.reset(); });
    // The clamp and the notices below come after the exchange, because they must see the new
    // track: note_track_state_change reads the new generation back from the global.
    if (const auto* cursor = app.try_global<CursorEntity>())
        app.update(cursor->entity,
                   [](CursorState& state, CursorContext& cx) { schedule_clamp(state, cx); });
    record_workspace_change(app);
    note_track_state_change(app);
    tell_track_change_followers(app);
}

}  // namespace

namespace track_state {

void set_track(std::optional<CurrentTrack> track, bool picked_from_list, bool prepared,
               kui::App& app) {
    install_track(std::move(track), picked_from_list, prepared, /*from_cloud=*/false, app);
}

std::expected<std::uint64_t, application::ApplicationError> set_active_track(
    std::uint64_t expected_revision, telemetry::TrackHandle track, ActiveTrackOrigin origin,
    kui::App& app) {
    // The generation serves as the revision. With generation 5, an expected 4 is refused as a
    // conflict and changes nothing, while an expected 5 installs the track and returns 6.
    const std::uint64_t actual = app.global<GlobalTrack>().generation;
    if (actual != expected_revision)
        return std::unexpected(
            application::ApplicationError::revision_conflict(expected_revision, actual));
    std::optional<CurrentTrack> current;
    if (track) {
        current = CurrentTrack{.track = std::move(track), .source_path = std::nullopt};
        if (origin.source_text)
            current->source_path = std::filesystem::path(*origin.source_text);
    }
    // A prepared track's folder is not remembered: it was chosen through the command, not a
    // file dialog.
    const bool from_cloud = origin.from_cloud && current.has_value();
    // A null track clears the selection: current is empty and from_cloud is false whatever the
    // origin says, yet the generation still rises.
    install_track(std::move(current), origin.flag, /*prepared=*/true, from_cloud, app);
    return app.global<GlobalTrack>().generation;
}

// Gives the origin in the form set_active_track takes, so the path and both flags can be handed
// back to it along with the track.
ActiveTrackOrigin active_track_origin(const kui::App& app) {
    const auto& state = app.global<GlobalTrack>();
    ActiveTrackOrigin origin{.source_text = std::nullopt,
                             .flag = state.picked_from_list,
                             .from_cloud = state.from_cloud};
    if (state.track && state.track->source_path)
        origin.source_text = state.track->source_path->string();
    return origin;
}

bool is_prepared(const kui::App& app) {
    const auto& prepared = app.global<Prepared>();
    return prepared.prepared && prepared.generation == app.global<GlobalTrack>().generation;
}

}  // namespace track_state

}  // namespace kelvanor::desk
