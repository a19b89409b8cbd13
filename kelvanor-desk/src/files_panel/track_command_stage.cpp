#include "kelvanor-desk/files_panel/track_command_stage.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/channel_picker_sections.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/track_change.hpp"
#include "kelvanor-desk/files_panel/track_change_preparation.hpp"
#include "kelvanor-desk/files_panel/track_command_entries.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace tracks = application::records::tracks;
namespace commands = application::records::settings_commands;

std::unexpected<ApplicationError> refuse(ErrorCode code, const char* message) {
    return std::unexpected(ApplicationError::make(code, message));
}

std::size_t selected_lap_count(const kui::App& app) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    return selection ? app.read(selection->entity).entries.size() : 0;
}

std::uint64_t available_channel_changes(const kui::App& app) {
    const auto* channels = app.try_global<AvailableExtraChannels>();
    return channels ? channels->changes : 0;
}

bool is_live(const kui::App& app, kui::EntityId outing) {
    const auto* roles = app.try_global<LiveLapRoles>();
    return roles && std::find(roles->live_outings.begin(), roles->live_outings.end(), outing) !=
                        roles->live_outings.end();
}

std::expected<void, ApplicationError> check_stamps(const TrackCommandSnapshot& snapshot,
                                                   const kui::App& app) {
    auto panel = files_panel(app);
    if (!panel)
        return refuse(ErrorCode::unavailable, workspace_closed_message);
    const FilesPanel& state = app.read(*panel);
    if (state.settling || state.catalog_revision != snapshot.catalog_revision ||
        state.outings.size() != snapshot.stamps.size())
        return refuse(ErrorCode::conflict, loaded_outings_changed_message);
    for (std::size_t i = 0; i < state.outings.size(); ++i) {
        const OutingStamp& stamp = snapshot.stamps[i];
        const LoadedOuting& outing = app.read(state.outings[i]);
        if (state.outings[i].id() != stamp.outing ||
            outing.refresh_generation->load() != stamp.refresh_generation ||
            outing.enabled != stamp.enabled)
            return refuse(ErrorCode::conflict, outing_changed_message);
    }
    return {};
}

// The selection the command leaves behind: an undo's or redo's recorded side, none when the
// command clears it, else the selection as it is.
TrackSelectionPlan target_selection(const PreparedTrackCommand& command,
                                    const TrackSelectionPlan& plan) {
    if (command.target_selection)
        return *command.target_selection;
    if (command.arguments.selection == commands::Selection::clear)
        return {};
    return plan;
}

std::optional<TrackSource> current_track_source(const kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    if (!global || !global->track || !global->track->source_path)
        return std::nullopt;
    return TrackSource{.text = global->track->source_path->string(),
                       .flag = global->picked_from_list};
}

// The configured outing's configuration before and after, as the worker reported them.
std::optional<ConfiguredSourceState> configured_side(const PreparedTrackCommand& command,
                                                     const PreparedTrackChange& prepared,
                                                     const char* side) {
    if (!command.configured_source || !prepared.configuration_change.is_object())
        return std::nullopt;
    return ConfiguredSourceState{
        .source = *command.configured_source,
        .configuration = prepared.configuration_change.value(side, Json())};
}

using StageResult = std::expected<void, ApplicationError>;

// What the two sides of an action are made of, taken on the UI thread as its preparation starts
// (the commit refuses should any of it move); the sides are written off the UI thread.
struct RecoveryInputs {
    telemetry::TrackHandle before_track{};
    TrackSelectionPlan before_selection{};
    // The track's origin now: the after side's too when the track stays.
    std::optional<TrackSource> before_origin{};
    std::uint8_t before_flag = 0;
    TrackSelectionPlan after_selection{};
    std::vector<ExpectedOuting> outings{};
};

RecoveryInputs recovery_inputs(const PreparedTrackCommand& command,
                               const TrackCommandSnapshot& snapshot, const kui::App& app) {
    return RecoveryInputs{.before_track = current_track_handle(app),
                          .before_selection = snapshot.plan,
                          .before_origin = current_track_source(app),
                          .before_flag = static_cast<std::uint8_t>(command.cloud_origin ? 1 : 0),
                          .after_selection = target_selection(command, snapshot.plan),
                          .outings = snapshot.outings};
}

// Both sides of the action, recorded once for its undo and redo. A second recording for the
// same action is refused and the first one stays.
StageResult record_recovery(const PreparedTrackCommand& command, const RecoveryInputs& inputs,
                            const PreparedTrackChange& prepared) {
    auto before = track_recovery_side(inputs.before_track.get(), inputs.before_selection,
                                      inputs.before_origin, inputs.before_flag);
    if (!before)
        return std::unexpected(std::move(before.error()));
    const bool installs = !command.configured_source;
    std::optional<TrackSource> after_origin = inputs.before_origin;
    if (installs)
        after_origin = prepared.track_path
                           ? std::optional(TrackSource{.text = *prepared.track_path, .flag = false})
                           : std::nullopt;
    // The state a change leaves records no install flag: its redo installs nothing by it.
    auto after = track_recovery_side(installs ? prepared.track.get() : inputs.before_track.get(),
                                     inputs.after_selection, std::move(after_origin), 0);
    if (!after)
        return std::unexpected(std::move(after.error()));
    before->source = configured_side(command, prepared, "before");
    after->source = configured_side(command, prepared, "after");
    return command.recovery->fill(
        {.before = std::move(*before), .after = std::move(*after), .outings = inputs.outings});
}

// The worker's job records the action with its result; an undo or redo replays the sides its
// action recorded and records nothing.
std::function<StageResult(const PreparedTrackChange&)> recovery_job(
    std::shared_ptr<const PreparedTrackCommand> command, const TrackCommandSnapshot& snapshot,
    const kui::App& app) {
    if (command->recovery->contents())
        return nullptr;
    return [command, inputs = recovery_inputs(*command, snapshot, app)](
               const PreparedTrackChange& prepared) {
        return record_recovery(*command, inputs, prepared);
    };
}

std::optional<CurrentTrack> chosen_track(const PreparedTrackCommand& command) {
    const auto* definition = std::get_if<tracks::DefinitionChoice>(&command.arguments.track.value);
    if (!definition)
        return std::nullopt;
    auto track = telemetry::track_from_json_value(command.choice_json.value("track", Json()));
    if (!track)
        return std::nullopt;  // checked when the command was prepared
    CurrentTrack current{.track = std::make_shared<const telemetry::Track>(std::move(*track))};
    if (command.origin_from_command && command.origin_text && !command.origin_text->text.empty())
        current.source_path = std::filesystem::path(command.origin_text->text);
    return current;
}

std::shared_ptr<const SourceConfigurationChange> configuration_change(
    const PreparedTrackCommand& command) {
    const Json& change = command.source_configuration_change;
    if (!change.is_object() || !command.configured_source)
        return nullptr;
    return std::make_shared<const SourceConfigurationChange>(SourceConfigurationChange{
        .source = *command.configured_source,
        .expected_configuration_revision =
            change.value("expected_configuration_revision", std::string()),
        .patch = change.value("patch", Json()),
        .restore = change.value("restore", Json())});
}

TrackChangeRequest change_request(const PreparedTrackCommand& command) {
    TrackChangeRequest request;
    request.selection = command.arguments.selection == commands::Selection::clear
                            ? TrackSelectionPolicy::clear
                            : TrackSelectionPolicy::preserve_exact;
    // The assistant's commands mark their selection change 1, or 2 when the command names the
    // track's origin itself.
    request.selection_origin = command.origin_from_command ? 2 : 1;
    if (command.configured_source) {
        request.install_track = false;  // the track stays; the outings are timed anew
        request.every_outing = true;
        return request;
    }
    request.track = chosen_track(command);
    request.picked_from_list = command.origin_text && command.origin_text->flag;
    request.origin = track_state::ActiveTrackOrigin{.source_text = std::nullopt,
                                                    .flag = request.picked_from_list,
                                                    .from_cloud = command.track_install_flag != 0};
    return request;
}

class TrackCommandPreparation : public UiPreparation {
  public:
    explicit TrackCommandPreparation(std::shared_ptr<const PreparedTrackCommand> command)
        : command_(std::move(command)) {}
    TrackCommandPreparation(const TrackCommandPreparation&) = delete;
    TrackCommandPreparation& operator=(const TrackCommandPreparation&) = delete;
    // A command given up (cancelled, assistant access closed, the window gone) stops the
    // worker's preparation; once committed there is nothing left to stop.
    ~TrackCommandPreparation() override { job_.cancel(); }

    bool waiting() const override { return snapshot_ && !result_->has_value() && !*held_; }

    // The label of the next step in the step timings: the snapshot first, then the checks while
    // the worker's result is awaited. The rebuild after it runs in turns of its own, which file
    // themselves in the same timings (track_change.cpp).
    std::optional<StepProgress> step_progress() const override {
        return StepProgress{.phase = application::UiStepPhase::validation,
                            .counter = static_cast<std::uint16_t>(snapshot_ ? 1 : 0)};
    }

    Advance advance(kui::Window&, kui::App& app) override {
        if (auto checked = check_track_command_context(*command_, snapshot_.get(), app); !checked)
            return {.final = UiCommitStep::failed(std::move(checked.error()))};
        if (!snapshot_) {
            auto taken = take_track_command_snapshot(*command_, app);
            if (!taken)
                return {.final = UiCommitStep::failed(std::move(taken.error()))};
            snapshot_ = std::make_shared<const TrackCommandSnapshot>(std::move(*taken));
            start(app);
        }
        // A preparation that failed (the worker's, or the action's record) ends here.
        if (result_->has_value() && !**result_)
            return {.final = UiCommitStep::failed((*result_)->error())};
        return {.ready = result_->has_value() || *held_};
    }

    // The prepared change commits here, once the loop may commit; it still refuses when
    // anything it was prepared against moved.
    UiCommitStep commit(const application::UiCommitRequest&, kui::Window&, kui::App&) override {
        if (!result_->has_value() && *held_)
            std::exchange(*held_, nullptr)();
        if (!result_->has_value())
            return UiCommitStep::retry();
        if (!**result_)
            return UiCommitStep::failed((*result_)->error());
        if (*unchanged_)
            return UiCommitStep::committed(
                {.revision = command_->arguments.expected_workspace_revision, .changed = false});
        if (command_->configured_source)
            return UiCommitStep::committed(
                {.revision = command_->arguments.expected_workspace_revision, .changed = true});
        return UiCommitStep::committed(
            true, [](const kui::App& app) { return current_track_generation(app); });
    }

    // Given up before its commit, the change stops at its next step; its worker's preparation
    // and the channel data it rebuilds stop at once. The video panel's clips made for it ask for
    // no frame before the commit, so nothing of theirs runs to be stopped.
    void cancel() override {
        *cancelled_ = true;
        job_.cancel();
        if (*retained_)
            (*retained_)->cancel();
    }

    // What the command holds is given up a piece per follow-up step, after the reply and after
    // a refused or abandoned command alike: the change's commit if it was not run, the views'
    // rebuilt channel data and the video panel's clips a step of theirs at a time, the snapshot
    // it was prepared against, then the change's new laps one at a time, the global optimal
    // lap's holder it made and the outings' data, and last its answer.
    bool has_steps() const override {
        return *held_ || result_->has_value() || snapshot_ || retains();
    }
    void run_step(kui::App&) override {
        if (*held_)
            *held_ = nullptr;
        else if (retains() && (*retained_)->retained_phase() <= 2)
            (*retained_)->release();
        else if (snapshot_)
            snapshot_.reset();
        else if (retains())
            (*retained_)->release();
        else
            result_->reset();
    }
    // 1 and 2 the views' channel data and the video panel's clips, 3 the snapshot and the
    // carried selection, 4 the new outings' laps, 5 the laps built for an outing the change
    // ended within, 6 the global optimal lap's holder it made, 7 the rest.
    std::uint16_t retirement_location() const override {
        const std::uint16_t change = retains() ? (*retained_)->retained_phase() : 7;
        if (change <= 2)
            return change;
        return snapshot_ ? 3 : change;
    }

  private:
    // The change's own retained pieces, once it has ended.
    bool retains() const { return *retained_ && (*retained_)->has_retained_work(); }

    void start(kui::App& app) {
        WorkerTrackChange options{
            .allow_distant_track = command_->arguments.allow_distant_track,
            .allow_without_track = command_->arguments.allow_without_track,
            .file_choice = std::nullopt,
            .configuration = configuration_change(*command_),
            .target = command_->target_selection,
            .check = [command = command_, snapshot = snapshot_, cancelled = cancelled_,
                      &app]() -> StageResult {
                if (*cancelled)
                    return std::unexpected(application::job_cancelled_error());
                return check_track_command_context(*command, snapshot.get(), app);
            },
            // The commit has just run `check` and compared the selection: what is left is the
            // action's record for undo.
            .before_commit = [recovery = command_->recovery](
                                 const PreparedTrackChange&,
                                 const TrackSelectionPlan&) -> StageResult {
                if (!recovery->contents())
                    return refuse(ErrorCode::unavailable, track_recovery_pending_message);
                return {};
            },
            .alongside_worker = recovery_job(command_, *snapshot_, app),
            .on_ready = [held = held_](std::function<void()> commit) { *held = std::move(commit); },
            .on_unchanged = [unchanged = unchanged_] { *unchanged = true; },
            .on_retained =
                [retained = retained_](std::shared_ptr<RetainedTrackChange> handle) {
                    *retained = std::move(handle);
                },
            .job = job_,
            .client = command_->client};
        if (std::holds_alternative<tracks::FileChoice>(command_->arguments.track.value))
            options.file_choice = command_->choice_json;
        change_track_with_worker(
            app, change_request(*command_), std::move(options),
            [result = result_](StageResult done) { *result = std::move(done); });
    }

    std::shared_ptr<const PreparedTrackCommand> command_;
    std::shared_ptr<const TrackCommandSnapshot> snapshot_;
    std::shared_ptr<std::optional<StageResult>> result_ =
        std::make_shared<std::optional<StageResult>>();
    std::shared_ptr<std::function<void()>> held_ = std::make_shared<std::function<void()>>();
    std::shared_ptr<std::shared_ptr<RetainedTrackChange>> retained_ =
        std::make_shared<std::shared_ptr<RetainedTrackChange>>();
    // Set by the commit when the worker found nothing to change.
    std::shared_ptr<bool> unchanged_ = std::make_shared<bool>(false);
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
    application::JobToken job_{};
};

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> begin_track_command(
    const application::UiCommitRequest& request) {
    auto command =
        request.prepared ? request.prepared->attached.as<PreparedTrackCommand>() : nullptr;
    if (!command)
        return refuse(ErrorCode::unavailable, missing_prepared_track_message);
    return make_track_command_stage(std::move(command));
}

}  // namespace

std::expected<void, ApplicationError> check_track_command_context(
    const PreparedTrackCommand& command, const TrackCommandSnapshot* snapshot,
    const kui::App& app) {
    if (snapshot && snapshot->extra_channels_changes &&
        *snapshot->extra_channels_changes != available_channel_changes(app))
        return refuse(ErrorCode::conflict, source_channels_changed_message);
    if (assistant_context_blocked(app))
        return refuse(ErrorCode::unavailable, track_preparation_blocked_message);
    const std::uint64_t track_revision = current_track_generation(app);
    if (track_revision != command.arguments.expected_revision)
        return std::unexpected(ApplicationError::revision_conflict(
            command.arguments.expected_revision, track_revision));
    if (!files_panel(app))
        return refuse(ErrorCode::unavailable, workspace_closed_message);
    const std::uint64_t workspace = workspace_revision_now(app);
    if (workspace != command.arguments.expected_workspace_revision)
        return std::unexpected(ApplicationError::revision_conflict(
            command.arguments.expected_workspace_revision, workspace));
    if (playback_running(app) || selected_lap_count(app) > track_command_selected_lap_limit)
        return refuse(ErrorCode::unavailable, track_playback_message);
    if (snapshot && ContextFingerprint::changed(snapshot->context, app))
        return refuse(ErrorCode::conflict, track_context_changed_message);
    return snapshot ? check_stamps(*snapshot, app) : StageResult{};
}

std::expected<TrackCommandSnapshot, ApplicationError> take_track_command_snapshot(
    const PreparedTrackCommand& command, const kui::App& app) {
    auto panel = files_panel(app);
    if (!panel)
        return refuse(ErrorCode::unavailable, workspace_closed_message);
    const FilesPanel& state = app.read(*panel);
    if (state.outings.size() > track_command_outing_limit || state.settling)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, track_outings_busy_message, tracks_retry_after_ms));
    std::size_t laps = 0;
    for (const auto& outing : state.outings) {
        // A storage a writer holds is not a completed recording: it may still change.
        const auto& telemetry = app.read(outing).telemetry;
        if (is_live(app, outing.id()) || !telemetry || !telemetry->try_is_complete())
            return refuse(ErrorCode::unavailable, track_outings_live_message);
        laps += app.read(outing).laps.size();
    }
    if (laps > track_command_lap_limit)
        return refuse(ErrorCode::unavailable, track_laps_limit_message);
    TrackCommandSnapshot snapshot{.catalog_revision = state.catalog_revision,
                                  .context = ContextFingerprint::capture(app)};
    for (const auto& entity : state.outings) {
        const LoadedOuting& outing = app.read(entity);
        if (std::any_of(outing.laps.begin(), outing.laps.end(),
                        [&](const auto& lap) { return !lap_snapshot(app, lap); }))
            return refuse(ErrorCode::unavailable, outing_still_prepared_message);
        // An outing a live session started has its stream's identity, not a recorded one,
        // even once the session is over.
        if (outing.live)
            return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, outing_identities_pending_message, tracks_retry_after_ms));
        snapshot.stamps.push_back({.outing = entity.id(),
                                   .refresh_generation = outing.refresh_generation->load(),
                                   .enabled = outing.enabled});
        snapshot.outings.push_back({.source = outing.source, .enabled = outing.enabled});
    }
    if (command.expected_outings && *command.expected_outings != snapshot.outings)
        return refuse(ErrorCode::conflict, expected_outings_changed_message);
    if (command.configured_source && std::none_of(snapshot.outings.begin(), snapshot.outings.end(),
                                                  [&](const ExpectedOuting& o) {
                                                      return o.source == *command.configured_source;
                                                  }))
        return refuse(ErrorCode::not_found, configured_outing_gone_message);
    if (command.configured_source)
        snapshot.extra_channels_changes = available_channel_changes(app);
    // Every selected lap must still be what the program published for it; the identities
    // themselves are not kept, the selection plan carries the laps through the change.
    const SelectedLaps& selection = app.read(app.global<SelectedLapsEntity>().entity);
    if (auto resolved = resolve_track_command_entries(*selection.lap_keys, app); !resolved)
        return std::unexpected(std::move(resolved.error()));
    auto plan = capture_selection_plan(app);
    if (!plan)
        return std::unexpected(std::move(plan.error()));
    snapshot.plan = std::move(*plan);
    if (command.expected_selection &&
        !same_selection_plan(*command.expected_selection, snapshot.plan))
        return refuse(ErrorCode::conflict, expected_selection_changed_message);
    return snapshot;
}

std::unique_ptr<UiPreparation> make_track_command_stage(
    std::shared_ptr<const PreparedTrackCommand> command) {
    return std::make_unique<TrackCommandPreparation>(std::move(command));
}

void add_track_command_adapters(kui::App& app) {
    add_ui_feature_adapter(app, "tracks", {.staged = begin_track_command});
    add_ui_feature_adapter(app, "source_configuration", {.staged = begin_track_command});
}

}  // namespace kelvanor::desk
