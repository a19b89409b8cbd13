#include "kelvanor-desk/bridge/playback_area.hpp"

#include "bridge/content_revision.hpp"
#include "kelvanor-application/features/playback_feature.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk-model/state/video_panel_state.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace pb = application::records::playback;

// Playback's bounds: beyond them the assistant's playback changes wait.
constexpr std::uint64_t playback_lap_bound = 16;
constexpr std::uint64_t playback_clip_bound = 16;
// What the assistant's playback commands are told apart by among the interaction changes.
constexpr ChangeOrigin assistant_playback_origin = 1;

struct PlaybackPublication {
    RecordRevision<pb::View> revision;
    application::SharedLatestRevision latest;
    // Raised on every change of the live connections or their following: what playback plays
    // alongside may have moved even while the controls stand still.
    std::uint64_t context = 0;
};

pb::View playback_view(const kui::App& app) {
    const auto& entity = app.global<PlaybackControlsEntity>();
    const PlaybackControls& controls = entity.entity.read(app);
    pb::View view{.playing = controls.playing,
                  .speed = controls.speed,
                  .volume = controls.volume,
                  .muted = controls.muted,
                  .selected_count = entity.lap_count,
                  .clip_count = entity.clip_count};
    if (const auto* laps = app.try_global<SelectedLapsEntity>()) {
        const SelectedLaps& selection = laps->entity.read(app);
        // Playback navigates the highlighted lap.
        const auto lap = highlighted_lap(selection);
        view.has_active_lap = lap && is_usable(app, *lap);
    }
    if (const auto* publication = app.try_global<PlaybackPublication>())
        view.context_revision = publication->context;
    // A disconnected connection stays listed while its outing is loaded: live following still
    // owns what playback would play.
    view.live_registered = !live_telemetry::live_connections(app).empty();
    view.bounded =
        view.selected_count <= playback_lap_bound && view.clip_count <= playback_clip_bound;
    return view;
}

// The view under the revision of its content.
pb::View current_playback(const kui::App& app) {
    pb::View view = playback_view(app);
    pb::View content = view;
    content.revision = 0;
    const auto& publication = app.global<PlaybackPublication>();
    view.revision = publication.revision.of(content);
    publication.latest->raise_to(view.revision);
    return view;
}

Json write_playback(const pb::View& view) {
    return application::write_value<application::Record<pb::View>>(view);
}

// The UI thread copies the view; the service thread writes it.
PreparedPublication prepare_playback(kui::App& app) {
    return {.feature = std::string(playback_area), .write = [view = current_playback(app)] {
                return std::expected<Json, std::string>(write_playback(view));
            }};
}

std::uint64_t playback_revision_now(const kui::App& app) {
    return current_playback(app).revision;
}

UiCommitStep commit_playback(const application::UiCommitRequest& request, kui::Window&,
                             kui::App& app) {
    auto change =
        request.prepared ? request.prepared->attached.as<application::PlaybackChange>() : nullptr;
    if (!change) {
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::invalid_arguments, "Missing playback preparation."));
    }
    // Every member of the state read at preparation must still hold, the controls as much as
    // what playback plays.
    pb::View current = playback_view(app);
    current.revision = playback_revision_now(app);
    if (current != change->state)
        return UiCommitStep::failed(ApplicationError::make(
            ErrorCode::conflict,
            "Playback controls or the selected data changed during preparation."));
    if (auto checked = pb::apply_configure(current, change->arguments); !checked)
        return UiCommitStep::failed(std::move(checked.error()));
    // A start by the assistant is its own interaction, told to the live link as the user's is.
    if (change->controls.playing && !current.playing && app.has_global<InteractionChangesEntity>())
        record_interaction_change(assistant_playback_origin, std::nullopt, app);
    const bool changed = set_playback_controls(app, {.playing = change->controls.playing,
                                                     .speed = change->controls.speed,
                                                     .volume = change->controls.volume,
                                                     .muted = change->controls.muted});
    // The volume and mute it chose are kept for the next run, as the panel's own are.
    if (auto audio = audio_state(app))
        (void)keep_audio(*audio, change->controls.volume, change->controls.muted, app);
    return UiCommitStep::committed(changed, playback_revision_now);
}

// The latest revision rises at once, so reads tell the older publication from the coming one.
void request_playback(kui::App& app) {
    current_playback(app);
    request_area_publication(app, playback_area);
}

}  // namespace

void add_playback_publication(kui::App& app, PublicationScheduler& scheduler,
                              application::SharedLatestRevision latest) {
    const auto* controls = app.try_global<PlaybackControlsEntity>();
    if (controls == nullptr)
        return;
    app.set_global(PlaybackPublication{
        .revision = {},
        .latest = latest ? std::move(latest) : std::make_shared<application::LatestRevision>()});
    scheduler.add_recipe(playback_area, prepare_playback);
    app.observe(controls->entity, [](const auto&, kui::App& app) { request_playback(app); })
        .detach();
    if (const auto* laps = app.try_global<SelectedLapsEntity>()) {
        app.observe(laps->entity, [](const auto&, kui::App& app) { request_playback(app); })
            .detach();
    }
    if (const auto* live = app.try_global<live_telemetry::LiveCoordinatorEntity>()) {
        app.observe(live->entity,
                    [](const auto&, kui::App& app) {
                        app.global_mut<PlaybackPublication>().context += 1;
                        request_playback(app);
                    })
            .detach();
    }
    scheduler.schedule(playback_area);
}

void add_playback_commit_adapter(kui::App& app) {
    if (app.has_global<PlaybackControlsEntity>())
        add_ui_feature_adapter(app, "playback", {.native = commit_playback});
}

}  // namespace kelvanor::desk
