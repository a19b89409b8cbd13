#include "kelvanor-desk/files_panel/track_change.hpp"

#include <chrono>
#include <memory>

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/track_change_preparation.hpp"
#include "kelvanor-desk/files_panel/track_change_traces.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "telemetry-lib/track/track_json.hpp"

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
// input and frames run in between; while only lap computations are left, steps are further off.
constexpr kui::Duration trace_step_pause = std::chrono::milliseconds(1);
constexpr kui::Duration trace_computation_poll = std::chrono::milliseconds(4);

struct TrackChangeStage {
    TrackChangeRequest request;
    TrackChangeDone done;
    SelectionPlan captured;        // the selection as the change found it
    SelectionPlan plan;            // the selection carried over (an undo's or redo's in its place)
    telemetry::TrackHandle track;  // the laps are detected against this one
    std::vector<StagedOuting> outings;
    // The outing a configuration change rebuilt, which replaces its source's data at the commit.
    std::optional<std::pair<application::Uuid, telemetry::FileHandle>> reconfigured{};
    std::uint64_t catalog_revision = 0;
    std::uint64_t track_generation = 0;
    std::size_t next = 0;
    std::size_t in_flight = 0;
    std::size_t finished = 0;
    // Once every outing's laps are known: the new laps, the selection carried onto them and the
    // traces rebuilt against them, all installed together by the commit.
    std::vector<ReplacementOuting> replacements{};
    std::optional<CarriedSelection> carried{};
    std::optional<traces::ChannelContextPreparation> traces{};
    std::function<std::expected<void, ApplicationError>()> check{};
    std::function<std::expected<void, ApplicationError>()> before_commit{};
    std::function<void(std::function<void()> commit)> on_ready{};
};

void finish(TrackChangeStage& stage, std::expected<void, ApplicationError> result) {
    if (stage.done)
        stage.done(std::move(result));
}

// Lets go of the new laps and of the callbacks (which hold the stage), once the laps are
// installed or the change is refused.
void let_go(TrackChangeStage& stage) {
    stage.carried.reset();
    stage.replacements.clear();
    stage.check = nullptr;
    stage.before_commit = nullptr;
    stage.on_ready = nullptr;
}

// Drops what the change prepared, so that a refused change holds no new laps or traces.
void abandon(TrackChangeStage& stage, std::expected<void, ApplicationError> result) {
    stage.traces.reset();
    let_go(stage);
    finish(stage, std::move(result));
}

std::expected<void, ApplicationError> check_unchanged(const TrackChangeStage& stage,
                                                      const kui::App& app) {
    if (stage.check)
        if (auto checked = stage.check(); !checked)
            return checked;
    auto panel = files_panel(app);
    if (!panel || app.read(*panel).catalog_revision != stage.catalog_revision ||
        current_track_generation(app) != stage.track_generation)
        return std::unexpected(ApplicationError::make(ErrorCode::conflict,
                                                      outings_changed_during_track_change_message));
    // The carried selection was made from the selection as it was; a lap picked, dropped or
    // recoloured meanwhile would be overwritten.
    if (!same_selection_plan(capture_selection_plan(app), stage.captured))
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, selection_presentation_changed_message));
    return {};
}

ReplacementOuting build_replacement(StagedOuting& staged, kui::App& app) {
    ReplacementOuting replacement{.outing = staged.outing};
    DetectedLaps& detected = *staged.detected;
    for (auto& lap : detected.laps) {
        replacement.boundaries.push_back({.start = lap->start, .end = lap->end});
        auto entity = create_outing_lap(app, std::move(lap), staged.outing.id());
        mark_complete(app, entity);
        replacement.laps.push_back(std::move(entity));
    }
    replacement.has_optimal = detected.optimal.has_value();
    auto optimal = app.new_entity_with(OptimalLapEntity{});
    store_optimal_lap(app, optimal, std::move(detected.optimal));
    replacement.optimal = optimal;
    return replacement;
}

// An outing the change leaves as it is: its laps are carried onto themselves.
ReplacementOuting unchanged_outing(const kui::Entity<LoadedOuting>& outing, const kui::App& app) {
    const LoadedOuting& state = app.read(outing);
    ReplacementOuting same{.outing = outing, .laps = state.laps, .optimal = state.optimal};
    for (const auto& lap : state.laps) {
        const auto& data = lap_snapshot(app, lap);
        same.boundaries.push_back({.start = data->start, .end = data->end});
    }
    same.has_optimal = state.optimal && app.read(*state.optimal).lap.has_value();
    return same;
}

void install(const std::vector<ReplacementOuting>& replacements, CarriedSelection carried,
             const TrackChangeStage& stage, kui::App& app) {
    for (const auto& replacement : replacements)
        app.update(replacement.outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
            if (stage.reconfigured && stage.reconfigured->first == state.source)
                state.telemetry = stage.reconfigured->second;
            state.laps = replacement.laps;
            state.optimal = replacement.optimal;
            state.laps_track_generation = current_track_generation(app);
            state.refresh_generation->fetch_add(1);  // a refresh still running is stale now
            cx.notify();
        });
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& laps, SelectionContext& cx) {
                   replace_selection(laps, cx, std::move(carried.entries),
                                     std::move(carried.reference), 0, std::nullopt, 0);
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

// Runs on the UI thread without yielding: nothing moved, the caller agrees, the rebuilt traces
// are still valid; then the track, the new laps, the carried selection and the traces together.
void commit(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    if (auto unchanged = check_unchanged(*stage, app); !unchanged)
        return abandon(*stage, std::move(unchanged));
    if (stage->before_commit)
        if (auto allowed = stage->before_commit(); !allowed)
            return abandon(*stage, std::unexpected(std::move(allowed.error())));
    if (stage->traces)
        if (auto valid = stage->traces->validate(app); !valid)
            return abandon(*stage, std::unexpected(std::move(valid.error())));
    auto panel = files_panel(app);
    install_track(*stage, app);
    install(stage->replacements, std::move(*stage->carried), *stage, app);
    app.update(*panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        state.seen_track_generation = current_track_generation(app);
        mark_changed(state, cx);
    });
    if (stage->traces)
        stage->traces->batch().commit(/*laps_changed=*/true, app);
    let_go(*stage);
    app.refresh_windows();
    finish(*stage, {});
    if (stage->traces && stage->traces->batch().released())
        stage->traces.reset();  // no trace was rebuilt
    if (stage->traces)
        app.foreground().post_after(trace_step_pause,
                                    [stage, &app] { release_traces(stage, app); });
}

void ready_to_commit(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    if (!stage->on_ready)
        return commit(stage, app);
    // Handed over once: a commit the caller drops unrun changes nothing and frees the stage.
    std::exchange(stage->on_ready, nullptr)([stage, &app] { commit(stage, app); });
}

// One step of rebuilding the traces at a time, each after checking that nothing moved.
void step_traces(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    if (auto unchanged = check_unchanged(*stage, app); !unchanged)
        return abandon(*stage, std::move(unchanged));
    auto done = stage->traces->step(app);
    if (!done)
        return abandon(*stage, std::unexpected(std::move(done.error())));
    if (*done)
        return ready_to_commit(stage, app);
    const kui::Duration pause =
        stage->traces->computing() ? trace_computation_poll : trace_step_pause;
    app.foreground().post_after(pause, [stage, &app] { step_traces(stage, app); });
}

// Every outing's laps are known: the new lap entities, the selection carried onto them, and
// the traces' rebuild against them are prepared; nothing is installed yet.
void prepare_commit(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    if (auto unchanged = check_unchanged(*stage, app); !unchanged)
        return abandon(*stage, std::move(unchanged));
    auto panel = files_panel(app);
    for (auto& staged : stage->outings)
        stage->replacements.push_back(build_replacement(staged, app));
    std::vector<ReplacementOuting> every_outing = stage->replacements;
    for (const auto& outing : app.read(*panel).outings)
        if (std::none_of(stage->replacements.begin(), stage->replacements.end(),
                         [&](const auto& r) { return r.outing.id() == outing.id(); }))
            every_outing.push_back(unchanged_outing(outing, app));
    const auto global_optimal = std::optional(app.read(*panel).global_optimal_lap);
    auto carried =
        carry_selection(stage->plan, every_outing, global_optimal, stage->request.selection);
    if (!carried)
        return abandon(*stage, std::unexpected(carried.error()));
    stage->carried = std::move(*carried);
    if (stage->outings.empty())
        return ready_to_commit(stage, app);  // no lap changes: the traces stay as they are
    auto traces = begin_track_change_traces(
        pending_trace_laps(every_outing, app.read(*panel).outings, *stage->carried, app), app);
    if (!traces)
        return abandon(*stage, std::unexpected(std::move(traces.error())));
    stage->traces.emplace(std::move(*traces));
    step_traces(stage, app);
}

void launch_more(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app);

void outing_detected(const std::shared_ptr<TrackChangeStage>& stage, std::size_t index,
                     DetectedLaps detected, kui::App& app) {
    stage->outings[index].detected = std::move(detected);
    --stage->in_flight;
    ++stage->finished;
    // Every step first checks that nothing moved, so a stale change stops early.
    if (auto unchanged = check_unchanged(*stage, app); !unchanged) {
        if (stage->in_flight == 0)
            finish(*stage, std::move(unchanged));
        stage->next = stage->outings.size();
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
// without a files panel.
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
    stage->captured = capture_selection_plan(app);
    stage->plan = stage->captured;
    stage->catalog_revision = app.read(*panel).catalog_revision;
    stage->track_generation = current_track_generation(app);
    for (const auto& outing : app.read(*panel).outings) {
        const LoadedOuting& state = app.read(outing);
        // Following the current track skips outings whose laps were detected for it already.
        if (!stage->request.install_track && !stage->request.every_outing &&
            state.laps_track_generation == stage->track_generation)
            continue;
        stage->outings.push_back({.outing = outing, .file = state.telemetry});
    }
    return stage;
}

TrackChangeInputs worker_inputs(const TrackChangeStage& stage, WorkerTrackChange options,
                                const kui::App& app) {
    TrackChangeInputs inputs{.sources = {},
                             .current_track = current_track_handle(app),
                             .selection = {{"kind", "none"}},
                             .allow_distant_track = options.allow_distant_track,
                             .allow_without_track = options.allow_without_track};
    if (options.file_choice)
        inputs.selection = *options.file_choice;
    else if (stage.track)
        inputs.selection = {{"kind", "definition"},
                            {"track", telemetry::track_to_json_value(*stage.track)}};
    if (options.configuration)
        inputs.configuration = *options.configuration;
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

// The worker's laps and track take the place of the staged outings' own.
void take_worker_result(TrackChangeStage& stage, const WorkerTrackChange& options,
                        PreparedTrackChange& prepared) {
    if (options.target)
        stage.plan = *options.target;
    if (options.file_choice && stage.request.install_track) {
        stage.request.track.reset();
        if (prepared.track)
            stage.request.track = CurrentTrack{.track = prepared.track};
        if (prepared.track && prepared.track_path)
            stage.request.track->source_path = std::filesystem::path(*prepared.track_path);
    }
    if (prepared.reconfigured && options.configuration)
        stage.reconfigured = std::pair(options.configuration->source, *prepared.reconfigured);
    for (std::size_t i = 0; i < stage.outings.size(); ++i) {
        telemetry::DerivedTrackSource& source = prepared.outings[i];
        DetectedLaps detected{.laps = std::move(source.laps), .optimal = {}, .track_generation = 0};
        if (source.optimal)
            detected.optimal =
                std::make_shared<const telemetry::OptimalLap>(std::move(*source.optimal));
        stage.outings[i].detected = std::move(detected);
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
    take_worker_result(*stage, options, *held);
    prepare_commit(stage, app);  // checks again that nothing moved meanwhile
}

}  // namespace

void change_track_with_worker(kui::App& app, TrackChangeRequest request, WorkerTrackChange options,
                              TrackChangeDone done) {
    auto stage = capture_stage(app, std::move(request), std::move(done));
    if (!stage)
        return;
    if (stage->outings.empty() && !options.before_commit)
        return prepare_commit(stage, app);
    using Outcome = std::expected<PreparedTrackChange, ApplicationError>;
    const bool started = run_with_analysis_service(
        app,
        [&app, stage, options, inputs = worker_inputs(*stage, options, app)](
            application::AnalysisService service) -> application::Task<void> {
            auto prepared = std::make_shared<Outcome>(co_await prepare_track_change_with_worker(
                service, application::Uuid::nil(), inputs));
            app.foreground().post([stage, options, prepared, &app] {
                worker_prepared(stage, options, std::move(*prepared), app);
            });
        });
    if (!started)
        finish(*stage, std::unexpected(ApplicationError::make(ErrorCode::unavailable,
                                                              analysis_unavailable_message)));
}

void change_track(kui::App& app, TrackChangeRequest request, TrackChangeDone done) {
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
