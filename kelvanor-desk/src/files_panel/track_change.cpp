#include "kelvanor-desk/files_panel/track_change.hpp"

#include <chrono>
#include <memory>

#include "kelvanor-desk-model/lap_data/selection_parts.hpp"
#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk-model/traces/ui_timing_ring.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/bridge/outing_sources.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/track_change_preparation.hpp"
#include "kelvanor-desk/files_panel/track_change_traces.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

namespace {

using application::ApplicationError;
using application::ErrorCode;

struct StagedOuting {
    kui::Entity<LoadedOuting> outing;
    telemetry::FileHandle file;
    std::optional<DetectedLaps> detected{};
};

// The traces are rebuilt one step per turn of the event loop, each after this pause so that
// input and frames run in between.
constexpr kui::Duration trace_step_pause = std::chrono::milliseconds(1);

using PreparedOutcome = std::expected<PreparedTrackChange, ApplicationError>;

struct TrackChangeStage {
    TrackChangeRequest request;
    TrackChangeDone done;
    TrackSelectionPlan captured;   // the selection as the change found it
    TrackSelectionPlan plan;       // the selection carried over (an undo's or redo's in its place)
    telemetry::TrackHandle track;  // the laps are detected against this one
    std::vector<StagedOuting> outings;
    // The source a configuration change is for; the other outings keep their publication.
    std::optional<application::Uuid> configured_source{};
    // The outing a configuration change rebuilt, which replaces its source's data at the commit.
    std::optional<std::pair<application::Uuid, telemetry::FileHandle>> reconfigured{};
    // The channel list with the reconfigured outing's channels added, prepared from the list's
    // state `channels_from`; the list it replaces at the commit, let go of afterwards.
    std::optional<AvailableExtraChannels> prepared_channels{};
    std::uint64_t channels_from = 0;
    std::optional<AvailableExtraChannels> replaced_channels{};
    std::uint64_t catalog_revision = 0;
    std::uint64_t track_generation = 0;
    std::size_t next = 0;
    std::size_t in_flight = 0;
    // The worker's preparation while it runs; dropping it with the stage cancels it.
    std::optional<BackgroundTask<PreparedOutcome>> worker{};
    std::size_t finished = 0;
    std::size_t rebuilt = 0;  // outings whose new lap entities are all built
    std::size_t applied = 0;  // rebuilt outings whose new laps' boundaries are read
    // The worker's global optimal lap over the new laps, until its holder is made.
    std::shared_ptr<const telemetry::OptimalLap> prepared_global_optimal{};
    // The worker's bests over every outing's new laps, with its global optimal lap (or none)
    // over them all: the panel takes them over at the commit. None when the worker timed only
    // some outings or timed them in groups, and the panel works them out after the commit.
    struct PreparedBests {
        std::optional<double> best_lap_time{};
        std::vector<std::optional<double>> best_sector_times{};
    };
    std::optional<PreparedBests> prepared_bests{};
    // Set once a detection finds that something moved: the change ends when none is left.
    std::optional<ApplicationError> refused{};
    // Once every outing's laps are known: the new laps, the selection carried onto them and the
    // traces rebuilt against them, all installed together by the commit.
    std::vector<ReplacementOuting> replacements{};
    // The lap entities built so far for the outing being rebuilt, handed to that outing once
    // its last lap is built.
    std::vector<kui::Entity<RevisionedLap>> lap_buffer{};
    // The global optimal lap's new holder, made once every outing is rebuilt; the files panel
    // takes it over at the commit.
    std::optional<kui::Entity<OptimalLapEntity>> global_optimal{};
    // Every outing as the change leaves it (the rebuilt ones and those it keeps), which the
    // selection is carried onto and the traces are rebuilt from, and the global optimal lap's
    // holder when the new track yields one.
    std::optional<std::vector<ReplacementOuting>> candidates{};
    std::optional<kui::Entity<OptimalLapEntity>> candidate_global_optimal{};
    // The selection's rows carried so far, one per turn, until all of them are.
    std::size_t row_cursor = 0;
    CarriedSelection carrying{};
    std::optional<CarriedSelection> carried{};
    std::optional<traces::ChannelContextPreparation> traces{};
    bool traces_ready = false;
    // The other areas' parts in the carried selection (the video panel's clips of its laps).
    std::optional<StagedSelectionParts> parts{};
    std::function<std::expected<void, ApplicationError>()> check{};
    std::function<std::expected<void, ApplicationError>()> before_commit{};
    std::function<void(std::function<void()> commit)> on_ready{};
    // The worker found nothing to change: the commit only checks, then tells `on_unchanged`.
    bool changes_nothing = false;
    std::function<void()> on_unchanged{};
    // Set once the change has committed or ended without committing: what it still holds may go.
    bool ended = false;
    // The caller lets go of that through its handle (StageRetention), a piece per call, in
    // place of the loop's own turns.
    bool caller_releases = false;
};

// Where a turn of the change stands as it begins, for the step timings the assistant reads: the
// new lap entities by outing and lap, the rebuilt outings taken up one by one, the global
// optimal lap's holder, the outings the selection is carried onto and the selection's rows by
// the rows carried so far (after two), the start of the traces' rebuild, the rebuild as it
// stands, and the other areas' parts once the traces are ready (or with none to rebuild).
struct TurnLabel {
    application::UiStepPhase phase;
    std::uint16_t counter;
};
TurnLabel turn_label(const TrackChangeStage& stage) {
    using application::UiStepPhase;
    if (stage.rebuilt < stage.outings.size())
        return {UiStepPhase::widget,
                static_cast<std::uint16_t>(stage.rebuilt * 256 + stage.lap_buffer.size())};
    if (stage.applied < stage.replacements.size())
        return {UiStepPhase::page_finalize, static_cast<std::uint16_t>(stage.applied)};
    if (!stage.carried)
        return {UiStepPhase::validation, static_cast<std::uint16_t>(stage.row_cursor + 2)};
    if (stage.traces_ready)
        return {UiStepPhase::channel_capture, 0};
    if (!stage.traces)
        return {UiStepPhase::channel, 0};
    const auto progress = stage.traces->progress();
    return {progress.phase, progress.counter};
}

// Times one turn of the change and files it, with the program's bridge, under where the change
// stood as the turn began.
class TimedTurn {
  public:
    TimedTurn(const TrackChangeStage& stage, const kui::App& app)
        : tracker_(tracker_of(app)), label_(turn_label(stage)) {}
    TimedTurn(const TimedTurn&) = delete;
    TimedTurn& operator=(const TimedTurn&) = delete;
    ~TimedTurn() {
        if (!tracker_)
            return;
        const auto total = std::chrono::steady_clock::now() - started_;
        tracker_->ui_steps.record(label_.phase, label_.counter, total, total);
    }

  private:
    static std::shared_ptr<application::Responsiveness> tracker_of(const kui::App& app) {
        const auto* bridge = app.try_global<ApplicationBridge>();
        return bridge ? bridge->responsiveness : nullptr;
    }
    std::shared_ptr<application::Responsiveness> tracker_;
    TurnLabel label_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

void finish(TrackChangeStage& stage, std::expected<void, ApplicationError> result) {
    if (stage.done)
        stage.done(std::move(result));
}

// Lets go of the new laps and of the callbacks (which hold the stage), once the laps are
// installed or the change is refused.
void let_go(TrackChangeStage& stage) {
    stage.candidates.reset();
    stage.candidate_global_optimal.reset();
    stage.carrying = {};
    stage.carried.reset();
    stage.replacements.clear();
    stage.check = nullptr;
    stage.before_commit = nullptr;
    stage.on_ready = nullptr;
    stage.on_unchanged = nullptr;
}

// The outings' data the change read and detected, dropped on the background executor.
void drop_staged_data(TrackChangeStage& stage, kui::App& app) {
    std::vector<std::pair<telemetry::FileHandle, std::optional<DetectedLaps>>> held;
    for (StagedOuting& staged : stage.outings)
        held.emplace_back(std::move(staged.file), std::move(staged.detected));
    stage.outings.clear();
    if (stage.reconfigured)
        held.emplace_back(std::move(stage.reconfigured->second), std::nullopt);
    stage.reconfigured.reset();
    app.background().run(
        [held = std::move(held), channels = std::exchange(stage.prepared_channels, std::nullopt),
         replaced = std::exchange(stage.replaced_channels, std::nullopt),
         optimal = std::exchange(stage.prepared_global_optimal, nullptr)]() mutable {
            held.clear();
            channels.reset();
            replaced.reset();
            optimal.reset();
        });
}

// The outings the selection is carried onto, or the selection carried so far.
bool holds_selection(const TrackChangeStage& stage) {
    return stage.candidates || stage.candidate_global_optimal || !stage.carrying.entries.empty() ||
           stage.carried;
}

// Releases one piece of what an ended change still holds: a step of the traces' release, a
// step of the selection's other parts, the carried selection, one new lap entity, one new
// outing, one lap of the outing being rebuilt, the global optimal lap's new holder (whose lap is
// freed on the background executor), or at last the outings' data. False once nothing is left.
bool release_one(TrackChangeStage& stage, kui::App& app) {
    if (stage.traces) {
        if (stage.traces->batch().released())
            stage.traces.reset();
        else
            stage.traces->batch().release_step(app);
        return true;
    }
    if (stage.parts) {
        if (!stage.parts->take_apart_step())
            stage.parts.reset();
        return true;
    }
    if (holds_selection(stage)) {
        stage.candidates.reset();
        stage.candidate_global_optimal.reset();
        stage.carrying = {};
        stage.carried.reset();
        return true;
    }
    if (!stage.replacements.empty()) {
        ReplacementOuting& last = stage.replacements.back();
        if (!last.laps.empty()) {
            last.laps.pop_back();
            return true;
        }
        stage.replacements.pop_back();
        return true;
    }
    if (!stage.lap_buffer.empty()) {
        stage.lap_buffer.pop_back();
        return true;
    }
    if (stage.global_optimal) {
        stage.global_optimal.reset();
        return true;
    }
    if (stage.outings.empty() && !stage.reconfigured && !stage.prepared_channels &&
        !stage.replaced_channels && !stage.prepared_global_optimal)
        return false;
    drop_staged_data(stage, app);
    return true;
}

bool holds_retained(const TrackChangeStage& stage) {
    return stage.traces || stage.parts || holds_selection(stage) || !stage.replacements.empty() ||
           !stage.lap_buffer.empty() || stage.global_optimal || !stage.outings.empty() ||
           stage.reconfigured || stage.prepared_channels || stage.replaced_channels ||
           stage.prepared_global_optimal;
}

void release_later(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    app.foreground().post([stage, &app] {
        if (release_one(*stage, app))
            release_later(stage, app);
    });
}

// The change has ended: what it still holds goes a piece at a time, so that no turn frees
// hundreds of laps at once; over later turns of the loop unless its caller lets go of it.
void release_ended(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    stage->ended = true;
    if (!stage->caller_releases)
        release_later(stage, app);
}

// Ends a refused change.
void abandon(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app,
             std::expected<void, ApplicationError> result) {
    stage->check = nullptr;
    stage->before_commit = nullptr;
    stage->on_ready = nullptr;
    stage->on_unchanged = nullptr;
    finish(*stage, std::move(result));
    release_ended(stage, app);
}

// The workspace, its outings and its track are still those the change was prepared for.
std::expected<void, ApplicationError> check_context(const TrackChangeStage& stage,
                                                    const kui::App& app) {
    if (stage.check)
        if (auto checked = stage.check(); !checked)
            return checked;
    auto panel = files_panel(app);
    if (!panel || app.read(*panel).catalog_revision != stage.catalog_revision ||
        current_track_generation(app) != stage.track_generation)
        return std::unexpected(ApplicationError::make(ErrorCode::conflict,
                                                      outings_changed_during_track_change_message));
    return {};
}

std::expected<void, ApplicationError> check_selection(const TrackChangeStage& stage,
                                                      const kui::App& app) {
    // The carried selection was made from the selection as it was; a lap picked, dropped or
    // recoloured meanwhile would be overwritten.
    auto now = capture_selection_plan(app);
    if (!now)
        return std::unexpected(std::move(now.error()));
    if (!same_selection_plan(*now, stage.captured))
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, selection_presentation_changed_message));
    return {};
}

std::expected<void, ApplicationError> check_unchanged(const TrackChangeStage& stage,
                                                      const kui::App& app) {
    if (auto context = check_context(stage, app); !context)
        return context;
    return check_selection(stage, app);
}

// The global optimal lap's new holder: the worker's lap over the new laps (none when the worker
// found none over them all), or else the one the panel shows now, which the panel's settle pass
// over the new laps replaces after the commit.
kui::Entity<OptimalLapEntity> make_global_optimal(TrackChangeStage& stage, kui::App& app) {
    auto holder = create_optimal_lap_entity(app);
    std::optional<std::shared_ptr<const telemetry::OptimalLap>> lap;
    if (stage.prepared_global_optimal)
        lap = std::exchange(stage.prepared_global_optimal, nullptr);
    else if (stage.prepared_bests)
        lap = std::nullopt;
    else if (auto panel = files_panel(app))
        lap = app.read(app.read(*panel).global_optimal_lap).lap;
    store_optimal_lap(app, holder, std::move(lap));
    return holder;
}

// The outing being rebuilt once its last lap entity is built: it takes the lap buffer's laps
// and a new optimal lap holder; its laps' boundaries are read in a turn of their own.
ReplacementOuting rebuilt_outing(TrackChangeStage& stage, StagedOuting& staged, kui::App& app) {
    DetectedLaps& detected = *staged.detected;
    ReplacementOuting replacement{.outing = staged.outing,
                                  .laps = std::exchange(stage.lap_buffer, {}),
                                  .has_optimal = detected.optimal.has_value(),
                                  .far_from_track = detected.far_from_track};
    auto optimal = create_optimal_lap_entity(app);
    store_optimal_lap(app, optimal, std::move(detected.optimal));
    replacement.optimal = optimal;
    return replacement;
}

// A rebuilt outing taken up: the boundaries of its new laps, which carry the selection over.
void take_up(ReplacementOuting& replacement, const kui::App& app) {
    for (const auto& lap : replacement.laps) {
        const auto& data = lap_snapshot(app, lap);
        replacement.boundaries.push_back({.start = data->start, .end = data->end});
    }
}

// A recording's lap is finished: prepared from its source, complete from the start. A live
// outing's lap grows on from the frames its link receives, which replaces it under its owner.
kui::Entity<RevisionedLap> prepared_lap(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                                        telemetry::LapPtr lap) {
    const LoadedOuting& state = app.read(outing);
    if (state.live == nullptr)
        return create_prepared_lap(app, std::move(lap), state.source);
    auto entity = create_outing_lap(app, std::move(lap), outing.id());
    mark_complete(app, entity);
    return entity;
}

// Builds one piece of the new laps: the next lap entity of the outing being rebuilt (into the
// lap buffer), that outing once its laps are built, then each rebuilt outing taken up, and last
// the global optimal lap's holder. True once all of them are built.
bool build_one(TrackChangeStage& stage, kui::App& app) {
    if (stage.rebuilt == stage.outings.size()) {
        if (stage.applied < stage.replacements.size()) {
            take_up(stage.replacements[stage.applied++], app);
            return false;
        }
        if (!stage.global_optimal)
            stage.global_optimal = make_global_optimal(stage, app);
        return true;
    }
    StagedOuting& staged = stage.outings[stage.rebuilt];
    DetectedLaps& detected = *staged.detected;
    if (stage.lap_buffer.size() < detected.laps.size()) {
        telemetry::LapPtr& lap = detected.laps[stage.lap_buffer.size()];
        stage.lap_buffer.push_back(prepared_lap(app, staged.outing, std::move(lap)));
        return false;
    }
    stage.replacements.push_back(rebuilt_outing(stage, staged, app));
    ++stage.rebuilt;
    return false;
}

// An outing the change leaves as it is: its laps are carried onto themselves.
ReplacementOuting unchanged_outing(const kui::Entity<LoadedOuting>& outing, const kui::App& app) {
    const LoadedOuting& state = app.read(outing);
    ReplacementOuting same{.outing = outing,
                           .laps = state.laps,
                           .optimal = state.optimal,
                           .far_from_track = state.far_from_track};
    for (const auto& lap : state.laps) {
        const auto& data = lap_snapshot(app, lap);
        same.boundaries.push_back({.start = data->start, .end = data->end});
    }
    same.has_optimal = state.optimal && app.read(*state.optimal).lap.has_value();
    return same;
}

// The lap entities an outing is about to show, by id, as its publication records them.
std::vector<kui::EntityId> lap_ids(const std::vector<kui::Entity<RevisionedLap>>& laps) {
    std::vector<kui::EntityId> ids;
    for (const auto& lap : laps)
        ids.push_back(lap.id());
    return ids;
}

// The outings' new laps and optimal laps, the global optimal lap's new holder, and a
// reconfigured outing's data with its channels offered.
void install_outings(TrackChangeStage& stage, const kui::Entity<FilesPanel>& panel, kui::App& app) {
    if (stage.global_optimal)
        app.update(panel, [&](FilesPanel& state, kui::Context<FilesPanel>&) {
            state.global_optimal_lap =
                std::move(*std::exchange(stage.global_optimal, std::nullopt));
        });
    if (stage.reconfigured && stage.prepared_channels)
        stage.replaced_channels = install_prepared_channels(
            app, *std::exchange(stage.prepared_channels, std::nullopt), stage.channels_from);
    for (const auto& replacement : stage.replacements) {
        // The other outings' laps were found again only to time them with the configured one:
        // they are the laps they had, so the worker's context for them stays as published.
        if (stage.configured_source &&
            app.read(replacement.outing).source != *stage.configured_source)
            keep_outing_publication(app, replacement.outing, lap_ids(replacement.laps));
        app.update(replacement.outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
            if (stage.reconfigured && stage.reconfigured->first == state.source)
                state.telemetry = stage.reconfigured->second;
            state.laps = replacement.laps;
            state.optimal = replacement.optimal;
            state.far_from_track = replacement.far_from_track;
            state.refresh_generation->fetch_add(1);  // a refresh still running is stale now
            cx.notify();
        });
    }
}

// The carried laps with their roles: the reference, the fullscreen lap and the highlight each
// on the new lap of the lap that held it.
void install_selection(CarriedSelection carried, ChangeOrigin origin, kui::App& app) {
    app.update(
        app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps, SelectionContext& cx) {
            replace_selection(laps, cx, std::move(carried.entries), std::move(carried.reference), 0,
                              std::move(carried.fullscreen), origin);
            if (carried.highlighted)
                highlight_lap(laps, cx, carried.highlighted->id());
        });
}

// Once the track is installed: the new laps are marked as timed against it, and the panel's
// catalog moves on, taking over the worker's bests, or else recomputing the bests and the global
// optimal lap for that track.
void mark_laps_timed(TrackChangeStage& stage, const kui::Entity<FilesPanel>& panel, kui::App& app) {
    const std::uint64_t generation = current_track_generation(app);
    for (const auto& replacement : stage.replacements)
        app.update(replacement.outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
            state.laps_track_generation = generation;
        });
    app.update(panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        state.seen_track_generation = generation;
        if (auto bests = std::exchange(stage.prepared_bests, std::nullopt))
            take_prepared_bests(state, cx, bests->best_lap_time,
                                std::move(bests->best_sector_times),
                                FilesPanelEvent::files_replaced);
        else
            mark_changed(state, cx, FilesPanelEvent::files_replaced);
    });
}

void release_traces(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    traces::ReloadBatch& batch = stage->traces->batch();
    if (batch.released()) {
        stage->traces.reset();
        return;
    }
    batch.release_step(app);
    app.foreground().post_after(trace_step_pause, [stage, &app] { release_traces(stage, app); });
}

// After the commit the parts hold what the selection left behind (the clips of laps no longer
// selected): taken apart one piece per turn.
void take_parts_apart(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    app.foreground().post([stage, &app] {
        if (stage->parts && stage->parts->take_apart_step())
            take_parts_apart(stage, app);
        else
            stage->parts.reset();
    });
}

void install_track(TrackChangeStage& stage, kui::App& app) {
    if (stage.request.install_track && stage.request.origin) {
        auto origin = *stage.request.origin;
        telemetry::TrackHandle track = stage.request.track ? stage.request.track->track : nullptr;
        if (stage.request.track && stage.request.track->source_path)
            origin.source_text = stage.request.track->source_path->string();
        // The track generation was checked just before, so the install cannot conflict.
        (void)track_state::set_active_track(stage.track_generation, std::move(track),
                                            std::move(origin), app);
    } else if (stage.request.install_track) {
        track_state::set_track(std::move(stage.request.track), stage.request.picked_from_list,
                               false, app);
    }
}

// The refusals of a change that changes something, after its context and before anything
// changes, in this order: its channel caches or video parts are stale, its recovery is not
// ready, or the selection or its reference moved.
std::expected<void, ApplicationError> check_before_commit(TrackChangeStage& stage, kui::App& app) {
    if (stage.traces)
        if (auto valid = stage.traces->validate(app); !valid)
            return std::unexpected(std::move(valid.error()));
    if (stage.parts)
        if (auto valid = stage.parts->validate(app); !valid)
            return valid;
    if (stage.before_commit)
        if (auto allowed = stage.before_commit(); !allowed)
            return allowed;
    if (auto selection = check_selection(stage, app); !selection)
        return selection;
    // The carried reference must still be one the selection can compare against (an optimal
    // lap that lost its lap cannot).
    if (stage.carried && stage.carried->reference && !is_usable(app, *stage.carried->reference))
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, prepared_reference_ineligible_message));
    return {};
}

// The commit of a change that changes nothing: every entity stays as it is.
void commit_nothing(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    auto unchanged = std::exchange(stage->on_unchanged, nullptr);
    let_go(*stage);
    if (unchanged)
        unchanged();
    finish(*stage, {});
    drop_staged_data(*stage, app);
    stage->ended = true;
}

// Runs on the UI thread without yielding: the checks, then the outings' new laps, the rebuilt
// traces, the carried selection, the track, and the laps marked as timed against it. Each phase
// is timed on its own, so the responsiveness record shows which part of a slow commit was slow;
// a refused commit records no phase.
void commit(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    using traces::UiTimingCategory;
    traces::UiStepTimer timer(&app);
    if (auto context = check_context(*stage, app); !context)
        return abandon(stage, app, std::move(context));
    // A change that changes nothing leaves the workspace as it is, whatever moved beside it.
    if (stage->changes_nothing)
        return commit_nothing(stage, app);
    if (auto allowed = check_before_commit(*stage, app); !allowed)
        return abandon(stage, app, std::move(allowed));
    auto panel = files_panel(app);  // checked just before
    timer.record(UiTimingCategory::track_commit_checks);
    install_outings(*stage, *panel, app);
    timer.record(UiTimingCategory::track_commit_outings);
    if (stage->traces)
        stage->traces->batch().commit(/*laps_changed=*/true, app);
    timer.record(UiTimingCategory::track_commit_channels);
    if (stage->parts)
        stage->parts->finish(app);  // validated among the checks
    install_selection(std::move(*stage->carried), stage->request.selection_origin, app);
    timer.record(UiTimingCategory::track_commit_selection);
    install_track(*stage, app);
    timer.record(UiTimingCategory::track_commit_track);
    mark_laps_timed(*stage, *panel, app);
    app.refresh_windows();
    timer.record(UiTimingCategory::track_commit_lap_tracks);
    let_go(*stage);
    finish(*stage, {});
    drop_staged_data(*stage, app);
    if (stage->traces && stage->traces->batch().released())
        stage->traces.reset();  // no trace was rebuilt
    stage->ended = true;
    if (stage->caller_releases)
        return;
    if (stage->traces)
        app.foreground().post_after(trace_step_pause,
                                    [stage, &app] { release_traces(stage, app); });
    if (stage->parts)
        take_parts_apart(stage, app);
}

// The commit handed to the caller. Dropped unrun, it changes nothing, and what the change
// prepared is released over later turns of the loop.
struct HeldCommit {
    std::shared_ptr<TrackChangeStage> stage;
    kui::App* app = nullptr;
    bool ran = false;

    HeldCommit(std::shared_ptr<TrackChangeStage> held, kui::App& owner)
        : stage(std::move(held)), app(&owner) {}
    HeldCommit(const HeldCommit&) = delete;
    HeldCommit& operator=(const HeldCommit&) = delete;
    ~HeldCommit() {
        if (!ran)
            release_ended(stage, *app);
    }
};

// The caller's handle on what the change keeps once it ended. Dropped while something is
// still held, the rest goes over later turns of the loop.
class StageRetention final : public RetainedTrackChange {
  public:
    StageRetention(std::shared_ptr<TrackChangeStage> stage, kui::App& app)
        : stage_(std::move(stage)), app_(&app) {
        stage_->caller_releases = true;
    }
    StageRetention(const StageRetention&) = delete;
    StageRetention& operator=(const StageRetention&) = delete;
    ~StageRetention() override {
        stage_->caller_releases = false;
        if (stage_->ended && holds_retained(*stage_))
            release_later(stage_, *app_);
    }

    std::uint16_t retained_phase() const override {
        const TrackChangeStage& stage = *stage_;
        if (stage.traces)
            return 1;
        if (stage.parts)
            return 2;
        if (holds_selection(stage))
            return 3;
        if (!stage.replacements.empty())
            return 4;
        if (!stage.lap_buffer.empty())
            return 5;
        if (stage.global_optimal)
            return 6;
        return 7;
    }
    bool has_retained_work() const override { return stage_->ended && holds_retained(*stage_); }
    void release() override {
        if (stage_->ended)
            (void)release_one(*stage_, *app_);
    }
    void cancel() override {
        if (stage_->traces)
            stage_->traces->batch().cancel_background_work();
    }

  private:
    std::shared_ptr<TrackChangeStage> stage_;
    kui::App* app_;
};

void ready_to_commit(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    if (!stage->on_ready)
        return commit(stage, app);
    auto held = std::make_shared<HeldCommit>(stage, app);
    std::exchange(stage->on_ready, nullptr)([held] {
        if (std::exchange(held->ran, true))
            return;  // handed over once
        commit(held->stage, *held->app);
    });
}

// Each piece of the change runs in a turn of its own, so the step timings file it on its own.
void next_turn(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app,
               void (*piece)(const std::shared_ptr<TrackChangeStage>&, kui::App&)) {
    app.foreground().post([stage, &app, piece] { piece(stage, app); });
}

// One step of the selection's other parts per turn, each after checking that nothing moved.
void gather_parts(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    const TimedTurn timed(*stage, app);
    if (auto unchanged = check_unchanged(*stage, app); !unchanged)
        return abandon(stage, app, std::move(unchanged));
    if (!stage->parts) {
        auto parts = StagedSelectionParts::prepare(stage->carried->entries, app);
        if (!parts)
            return abandon(stage, app, std::unexpected(std::move(parts.error())));
        stage->parts.emplace(std::move(*parts));
    }
    auto done = stage->parts->step(app);
    if (!done)
        return abandon(stage, app, std::unexpected(std::move(done.error())));
    if (*done)
        return ready_to_commit(stage, app);
    app.foreground().post([stage, &app] { gather_parts(stage, app); });
}

// One step of rebuilding the traces at a time, each after checking that nothing moved.
void step_traces(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    const TimedTurn timed(*stage, app);
    if (auto unchanged = check_unchanged(*stage, app); !unchanged)
        return abandon(stage, app, std::move(unchanged));
    auto done = stage->traces->step(app);
    if (!done)
        return abandon(stage, app, std::unexpected(std::move(done.error())));
    if (*done) {
        stage->traces_ready = true;
        return next_turn(stage, app, gather_parts);
    }
    app.foreground().post_after(trace_step_pause, [stage, &app] { step_traces(stage, app); });
}

// The outings the selection is carried onto: the rebuilt ones, then those the change keeps.
void gather_candidates(TrackChangeStage& stage, const kui::Entity<FilesPanel>& panel,
                       const kui::App& app) {
    std::vector<ReplacementOuting> every_outing = stage.replacements;
    for (const auto& outing : app.read(panel).outings)
        if (std::none_of(stage.replacements.begin(), stage.replacements.end(),
                         [&](const auto& r) { return r.outing.id() == outing.id(); }))
            every_outing.push_back(unchanged_outing(outing, app));
    // The global optimal lap is made of the enabled outings' laps, so the new track yields one
    // only where one of them has an optimal lap; otherwise a selected one has no equivalent.
    const bool global_optimal_stays = std::any_of(
        every_outing.begin(), every_outing.end(),
        [&](const ReplacementOuting& r) { return r.has_optimal && app.read(r.outing).enabled; });
    if (global_optimal_stays)
        stage.candidate_global_optimal = stage.global_optimal;
    stage.candidates = std::move(every_outing);
}

// The traces' rebuild against the new laps begins in a turn of its own; with no lap changed,
// the traces stay as they are.
void begin_traces(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    const TimedTurn timed(*stage, app);
    if (auto unchanged = check_unchanged(*stage, app); !unchanged)
        return abandon(stage, app, std::move(unchanged));
    auto every_outing = std::exchange(stage->candidates, std::nullopt);
    stage->candidate_global_optimal.reset();
    if (stage->outings.empty()) {
        stage->traces_ready = true;
        return next_turn(stage, app, gather_parts);
    }
    auto panel = files_panel(app);  // checked just before
    auto traces = begin_track_change_traces(
        pending_trace_laps(*every_outing, app.read(*panel).outings, *stage->carried, app), app);
    if (!traces)
        return abandon(stage, app, std::unexpected(std::move(traces.error())));
    stage->traces.emplace(std::move(*traces));
    next_turn(stage, app, step_traces);
}

// The new lap entities are built: the selection is carried onto them a row per turn, each after
// checking that nothing moved; nothing is installed yet.
void carry_rows(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    const TimedTurn timed(*stage, app);
    if (auto unchanged = check_unchanged(*stage, app); !unchanged)
        return abandon(stage, app, std::move(unchanged));
    if (!stage->candidates) {
        gather_candidates(*stage, *files_panel(app), app);  // the panel was checked just before
        return next_turn(stage, app, carry_rows);
    }
    const std::size_t rows = carried_row_count(stage->plan, stage->request.selection);
    if (stage->row_cursor < rows) {
        auto carried = carry_selection_row(stage->plan, stage->row_cursor, *stage->candidates,
                                           stage->candidate_global_optimal,
                                           stage->request.selection, stage->carrying);
        if (!carried)
            return abandon(stage, app, std::unexpected(std::move(carried.error())));
        ++stage->row_cursor;
    }
    if (stage->row_cursor < rows)
        return next_turn(stage, app, carry_rows);
    stage->carried = std::exchange(stage->carrying, {});
    next_turn(stage, app, begin_traces);
}

// One new lap entity per turn of the loop, each after checking that nothing moved, so that a
// turn stays short however many laps the outings have.
void build_laps(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    const TimedTurn timed(*stage, app);
    if (auto unchanged = check_unchanged(*stage, app); !unchanged)
        return abandon(stage, app, std::move(unchanged));
    if (build_one(*stage, app))
        return next_turn(stage, app, carry_rows);
    app.foreground().post([stage, &app] { build_laps(stage, app); });
}

// Every outing's laps are known: the new laps are built, then the selection and the traces.
void prepare_commit(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    build_laps(stage, app);
}

void launch_more(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app);

void outing_detected(const std::shared_ptr<TrackChangeStage>& stage, std::size_t index,
                     DetectedLaps detected, kui::App& app) {
    stage->outings[index].detected = std::move(detected);
    --stage->in_flight;
    ++stage->finished;
    // Every step first checks that nothing moved, so a stale change stops early.
    if (!stage->refused)
        if (auto unchanged = check_unchanged(*stage, app); !unchanged)
            stage->refused = std::move(unchanged.error());
    if (stage->refused) {
        stage->next = stage->outings.size();
        if (stage->in_flight == 0)
            abandon(stage, app, std::unexpected(std::move(*stage->refused)));
        return;
    }
    if (stage->finished == stage->outings.size())
        return prepare_commit(stage, app);
    launch_more(stage, app);
}

void launch_more(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    while (stage->in_flight < track_change_parallel_outings &&
           stage->next < stage->outings.size()) {
        const std::size_t index = stage->next++;
        ++stage->in_flight;
        app.background().run(
            [stage, index, file = stage->outings[index].file, track = stage->track, &app] {
                auto detected = std::make_shared<DetectedLaps>(detect_outing_laps(file, track));
                app.foreground().post([stage, index, detected, &app] {
                    outing_detected(stage, index, std::move(*detected), app);
                });
            });
    }
}

// The selection, the outings and what they hold, captured before anything is prepared; none
// without a files panel or with a selection role outside the selected laps.
std::shared_ptr<TrackChangeStage> capture_stage(kui::App& app, TrackChangeRequest request,
                                                TrackChangeDone done) {
    auto panel = files_panel(app);
    auto stage = std::make_shared<TrackChangeStage>();
    stage->done = std::move(done);
    if (!panel) {
        finish(*stage, std::unexpected(ApplicationError::make(ErrorCode::unavailable,
                                                              "The files panel is not open.")));
        return nullptr;
    }
    stage->track = request.install_track
                       ? (request.track ? request.track->track : telemetry::TrackHandle{})
                       : current_track_handle(app);
    stage->request = std::move(request);
    auto captured = capture_selection_plan(app);
    if (!captured) {
        finish(*stage, std::unexpected(std::move(captured.error())));
        return nullptr;
    }
    stage->captured = std::move(*captured);
    stage->plan = stage->captured;
    stage->catalog_revision = app.read(*panel).catalog_revision;
    stage->track_generation = current_track_generation(app);
    for (const auto& outing : app.read(*panel).outings) {
        const LoadedOuting& state = app.read(outing);
        // Following the current track skips outings whose laps were detected for it already.
        if (!stage->request.install_track && !stage->request.every_outing &&
            state.laps_track_generation == stage->track_generation)
            continue;
        // Laps are found in an outing's telemetry: one without any keeps the laps it has.
        if (!state.telemetry) {
            telemetry::module_logger("kelvanor_desk::files_panel")
                ->warn("Outing '{}' keeps its laps: it has no telemetry to find laps in",
                       state.name);
            continue;
        }
        stage->outings.push_back({.outing = outing, .file = state.telemetry});
    }
    return stage;
}

TrackChangeInputs worker_inputs(const TrackChangeStage& stage, WorkerTrackChange options,
                                const kui::App& app) {
    TrackChangeInputs inputs{
        .sources = {},
        .current_track = current_track_handle(app),
        .selection = {{"kind", "none"}},
        .allow_distant_track = options.allow_distant_track,
        .allow_without_track = options.allow_without_track,
        .configuration = std::nullopt,
        .job = options.job,
        .registry = published_outing_sources(app),
        // Only an assistant's change ends once assistant access is off.
        .gate = options.client.is_nil() ? nullptr : assistant_access_gate(app)};
    if (options.file_choice)
        inputs.selection = *options.file_choice;
    else if (stage.track)
        inputs.selection = {{"kind", "definition"},
                            {"track", telemetry::track_to_json_value(*stage.track)}};
    if (options.configuration) {
        inputs.configuration = *options.configuration;
        if (const auto* channels = app.try_global<AvailableExtraChannels>())
            inputs.channels = *channels;
    }
    for (const StagedOuting& staged : stage.outings) {
        const LoadedOuting& state = app.read(staged.outing);
        TrackChangeSource source{
            .source = state.source, .file = state.telemetry, .laps = {}, .enabled = state.enabled};
        for (const auto& lap : state.laps)
            source.laps.push_back(lap_snapshot(app, lap));
        inputs.sources.push_back(std::move(source));
    }
    return inputs;
}

// The worker's laps and track take the place of the staged outings' own; its bests stand for
// the panel's when it timed every outing the panel holds.
void take_worker_result(TrackChangeStage& stage, const WorkerTrackChange& options,
                        PreparedTrackChange& prepared, bool times_every_outing) {
    if (options.target)
        stage.plan = *options.target;
    if (options.file_choice && stage.request.install_track) {
        stage.request.track.reset();
        if (prepared.track)
            stage.request.track = CurrentTrack{.track = prepared.track};
        if (prepared.track && prepared.track_path)
            stage.request.track->source_path = std::filesystem::path(*prepared.track_path);
    }
    if (options.configuration)
        stage.configured_source = options.configuration->source;
    if (prepared.reconfigured && options.configuration) {
        stage.reconfigured = std::pair(options.configuration->source, *prepared.reconfigured);
        stage.prepared_channels = std::move(prepared.channels);
    }
    for (std::size_t i = 0; i < stage.outings.size(); ++i) {
        telemetry::DerivedTrackSource& source = prepared.outings[i];
        DetectedLaps detected{.laps = std::move(source.laps), .optimal = {}, .track_generation = 0};
        if (source.optimal)
            detected.optimal =
                std::make_shared<const telemetry::OptimalLap>(std::move(*source.optimal));
        stage.outings[i].detected = std::move(detected);
    }
    if (prepared.global_optimal)
        stage.prepared_global_optimal =
            std::make_shared<const telemetry::OptimalLap>(std::move(*prepared.global_optimal));
    if (times_every_outing && !prepared.grouped)
        stage.prepared_bests = TrackChangeStage::PreparedBests{
            .best_lap_time = prepared.best_lap_time,
            .best_sector_times = std::move(prepared.best_sector_times)};
}

// The origin the commit would install the track with.
track_state::ActiveTrackOrigin origin_to_install(const TrackChangeStage& stage) {
    track_state::ActiveTrackOrigin origin =
        stage.request.origin.value_or(track_state::ActiveTrackOrigin{
            .source_text = std::nullopt, .flag = stage.request.picked_from_list});
    if (stage.request.track && stage.request.track->source_path)
        origin.source_text = stage.request.track->source_path->string();
    origin.from_cloud = origin.from_cloud && stage.request.track.has_value();
    return origin;
}

bool same_track(const telemetry::TrackHandle& a, const telemetry::TrackHandle& b) {
    if (!a || !b)
        return !a && !b;
    return a == b || telemetry::track_to_json_value(*a) == telemetry::track_to_json_value(*b);
}

bool same_laps(const LoadedOuting& outing, const DetectedLaps& prepared,
               std::uint64_t track_generation, const kui::App& app) {
    if (outing.laps_track_generation != track_generation ||
        outing.laps.size() != prepared.laps.size() ||
        (outing.optimal && app.read(*outing.optimal).lap.has_value()) !=
            prepared.optimal.has_value())
        return false;
    for (std::size_t i = 0; i < outing.laps.size(); ++i) {
        const auto& data = lap_snapshot(app, outing.laps[i]);
        if (!data || data->start != prepared.laps[i]->start || data->end != prepared.laps[i]->end)
            return false;
    }
    return true;
}

// True when the worker's result leaves everything as it is: the same track with the same
// origin, no outing reconfigured, every outing's laps as they are, and the selection kept.
bool changes_nothing(const TrackChangeStage& stage, const kui::App& app) {
    const track_state::ActiveTrackOrigin current = track_state::active_track_origin(app);
    const track_state::ActiveTrackOrigin next = origin_to_install(stage);
    if (stage.request.install_track &&
        (!same_track(stage.request.track ? stage.request.track->track : nullptr,
                     current_track_handle(app)) ||
         current.source_text != next.source_text || current.flag != next.flag ||
         current.from_cloud != next.from_cloud))
        return false;
    if (stage.reconfigured)
        return false;
    const bool keeps_selection = stage.request.selection == TrackSelectionPolicy::clear
                                     ? stage.captured.laps.empty() && stage.plan.laps.empty()
                                     : same_selection_plan(stage.plan, stage.captured);
    if (!keeps_selection)
        return false;
    for (std::size_t i = 0; i < stage.outings.size(); ++i)
        if (!stage.outings[i].detected ||
            !same_laps(app.read(stage.outings[i].outing), *stage.outings[i].detected,
                       stage.track_generation, app))
            return false;
    return true;
}

// The outings' published laps follow an installed track a moment later; until they do, the
// worker refuses a change that names the new laps. A change that may wait is tried again for a
// few seconds (a publication takes milliseconds; laps that still differ were timed here).
constexpr auto republication_poll = std::chrono::milliseconds(100);
constexpr auto republication_time = std::chrono::seconds(3);
constexpr std::string_view publication_behind_message =
    "Native and published lap membership differ. Wait for track preparation to finish.";

application::Task<std::expected<PreparedTrackChange, ApplicationError>> prepare_once_published(
    application::AnalysisService service, application::Uuid client, TrackChangeInputs inputs,
    bool wait) {
    const auto deadline = std::chrono::steady_clock::now() + republication_time;
    while (true) {
        auto prepared = co_await prepare_track_change_in_groups(service, client, inputs);
        const bool behind = !prepared && prepared.error().code == ErrorCode::conflict &&
                            prepared.error().message == publication_behind_message;
        if (!behind || !wait || std::chrono::steady_clock::now() >= deadline)
            co_return prepared;
        co_await application::sleep_for(republication_poll);
    }
}

void worker_prepared(const std::shared_ptr<TrackChangeStage>& stage,
                     const WorkerTrackChange& options,
                     std::expected<PreparedTrackChange, ApplicationError> prepared, kui::App& app) {
    if (!prepared)
        return finish(*stage, std::unexpected(std::move(prepared.error())));
    auto held = std::make_shared<PreparedTrackChange>(std::move(*prepared));
    if (options.before_commit)
        stage->before_commit = [captured = stage->captured, before = options.before_commit, held] {
            return before(*held, captured);
        };
    stage->on_ready = options.on_ready;
    stage->check = options.check;
    const auto panel = files_panel(app);
    take_worker_result(*stage, options, *held,
                       panel && app.read(*panel).outings.size() == stage->outings.size());
    if (options.on_unchanged && changes_nothing(*stage, app)) {
        stage->changes_nothing = true;
        stage->on_unchanged = options.on_unchanged;
        if (auto unchanged = check_unchanged(*stage, app); !unchanged)
            return abandon(stage, app, std::move(unchanged));
        return ready_to_commit(stage, app);  // no lap entity is built
    }
    prepare_commit(stage, app);  // checks again that nothing moved meanwhile
}

// The worker's answer, or its refusal when its loop went before it answered.
void take_prepared(const std::shared_ptr<TrackChangeStage>& stage, const WorkerTrackChange& options,
                   kui::App& app) {
    if (!stage->worker)
        return;
    auto answer = stage->worker->try_take();
    stage->worker.reset();
    if (!answer)
        return finish(*stage, std::unexpected(ApplicationError::make(
                                  ErrorCode::unavailable, track_preparation_closed_message)));
    worker_prepared(stage, options, std::move(*answer), app);
}

}  // namespace

void change_track_with_worker(kui::App& app, TrackChangeRequest request, WorkerTrackChange options,
                              TrackChangeDone done) {
    auto stage = capture_stage(app, std::move(request), std::move(done));
    if (!stage)
        return;
    if (options.on_retained)
        options.on_retained(std::make_shared<StageRetention>(stage, app));
    if (stage->outings.empty() && !options.before_commit && !options.alongside_worker) {
        // Nothing for the worker to time: the selection is carried onto itself, checked and
        // handed over all the same.
        stage->check = options.check;
        stage->on_ready = options.on_ready;
        return prepare_commit(stage, app);
    }
    if (const auto* channels = app.try_global<AvailableExtraChannels>())
        stage->channels_from = channels->changes;
    // The stage holds the worker's task until its answer is taken, here on the UI thread.
    auto task = spawn_worker_task<PreparedOutcome>(
        app,
        [options, inputs = worker_inputs(*stage, options, app)](
            application::AnalysisService service,
            application::JobToken) -> application::Task<PreparedOutcome> {
            auto prepared = co_await prepare_once_published(service, options.client, inputs,
                                                            options.wait_for_publication);
            if (prepared && options.alongside_worker)
                if (auto done = options.alongside_worker(*prepared); !done)
                    co_return std::unexpected(std::move(done.error()));
            co_return prepared;
        },
        [stage, options, &app] {
            app.foreground().post([stage, options, &app] { take_prepared(stage, options, app); });
        });
    if (!task)
        return finish(*stage, std::unexpected(ApplicationError::make(
                                  ErrorCode::unavailable, analysis_unavailable_message)));
    stage->worker.emplace(std::move(*task));
}

namespace {

// A live outing grows from the frames its link receives: its laps are found here, where its
// data is, while the worker takes only sealed recordings.
bool stages_live_outing(const TrackChangeStage& stage, const kui::App& app) {
    return std::any_of(stage.outings.begin(), stage.outings.end(), [&](const StagedOuting& staged) {
        return app.read(staged.outing).live != nullptr;
    });
}

}  // namespace

namespace {

void change_track_in_program(kui::App& app, TrackChangeRequest request, TrackChangeDone done) {
    auto stage = capture_stage(app, std::move(request), std::move(done));
    if (!stage)
        return;
    if (stage->outings.empty()) {
        if (!stage->request.install_track)
            return finish(*stage, {});  // every outing already follows the current track
        return prepare_commit(stage, app);
    }
    launch_more(stage, app);
}

}  // namespace

void change_track(kui::App& app, TrackChangeRequest request, TrackChangeDone done) {
    // The analysis worker finds the laps of the recorded outings for the new track, as it does
    // for an assistant's change; the person's choice of track stands for outings far from it
    // (which keep the laps the worker finds, as it publishes them) and for clearing the track of
    // an outing without a finish line. A change the worker does not take (outings beyond its
    // limits, read here, whose laps it publishes otherwise) is made here, as it was read.
    if (analysis_link(app)) {
        const bool install_track = request.install_track;
        auto stage = capture_stage(app, request, {});
        if (stage && (stage->outings.empty() || !stages_live_outing(*stage, app))) {
            if (stage->outings.empty() && !install_track) {
                if (done)
                    done({});  // every outing already follows the current track
                return;
            }
            auto then = [&app, request, done = std::move(done)](
                            std::expected<void, ApplicationError> result) mutable {
                if (!result)
                    return change_track_in_program(app, std::move(request), std::move(done));
                if (done)
                    done(std::move(result));
            };
            return change_track_with_worker(app, std::move(request),
                                            WorkerTrackChange{.allow_distant_track = true,
                                                              .allow_without_track = true,
                                                              .wait_for_publication = true},
                                            std::move(then));
        }
    }
    change_track_in_program(app, std::move(request), std::move(done));
}

void follow_current_track(kui::App& app) {
    const std::uint64_t generation = current_track_generation(app);
    change_track(app, {.track = std::nullopt, .install_track = false},
                 [generation, &app](std::expected<void, ApplicationError> result) {
                     // Something moved meanwhile: follow again, for the track current now.
                     if (!result && current_track_generation(app) == generation &&
                         result.error().code == ErrorCode::conflict)
                         follow_current_track(app);
                 });
}

}  // namespace kelvanor::desk
