#include "kelvanor-desk/files_panel/track_change.hpp"

#include <memory>

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/track_change_preparation.hpp"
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

struct TrackChangeStage {
    TrackChangeRequest request;
    TrackChangeDone done;
    SelectionPlan plan;
    telemetry::TrackHandle track;  // the laps are detected against this one
    std::vector<StagedOuting> outings;
    // The outing a configuration change rebuilt, which replaces its source's data at the commit.
    std::optional<std::pair<application::Uuid, telemetry::FileHandle>> reconfigured{};
    std::uint64_t catalog_revision = 0;
    std::uint64_t track_generation = 0;
    std::size_t next = 0;
    std::size_t in_flight = 0;
    std::size_t finished = 0;
};

void finish(TrackChangeStage& stage, std::expected<void, ApplicationError> result) {
    if (stage.done)
        stage.done(std::move(result));
}

std::expected<void, ApplicationError> check_unchanged(const TrackChangeStage& stage,
                                                      const kui::App& app) {
    auto panel = files_panel(app);
    if (!panel || app.read(*panel).catalog_revision != stage.catalog_revision ||
        current_track_generation(app) != stage.track_generation)
        return std::unexpected(ApplicationError::make(ErrorCode::conflict,
                                                      outings_changed_during_track_change_message));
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

void commit(const std::shared_ptr<TrackChangeStage>& stage, kui::App& app) {
    if (auto unchanged = check_unchanged(*stage, app); !unchanged)
        return finish(*stage, std::move(unchanged));
    auto panel = files_panel(app);
    std::vector<ReplacementOuting> replacements;
    for (auto& staged : stage->outings)
        replacements.push_back(build_replacement(staged, app));
    std::vector<ReplacementOuting> every_outing = replacements;
    for (const auto& outing : app.read(*panel).outings)
        if (std::none_of(replacements.begin(), replacements.end(),
                         [&](const auto& r) { return r.outing.id() == outing.id(); }))
            every_outing.push_back(unchanged_outing(outing, app));
    const auto global_optimal = std::optional(app.read(*panel).global_optimal_lap);
    auto carried =
        carry_selection(stage->plan, every_outing, global_optimal, stage->request.selection);
    if (!carried)
        return finish(*stage, std::unexpected(carried.error()));
    if (stage->request.install_track)
        track_state::set_track(std::move(stage->request.track), stage->request.picked_from_list,
                               false, app);
    install(replacements, std::move(*carried), *stage, app);
    app.update(*panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        state.seen_track_generation = current_track_generation(app);
        mark_changed(state, cx);
    });
    app.refresh_windows();
    finish(*stage, {});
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
        return commit(stage, app);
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
    stage->plan = capture_selection_plan(app);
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

// Runs on the UI thread without yielding: nothing moved, the caller agrees, then one commit.
void commit_prepared(const std::shared_ptr<TrackChangeStage>& stage,
                     const WorkerTrackChange& options, PreparedTrackChange& prepared,
                     kui::App& app) {
    if (auto unchanged = check_unchanged(*stage, app); !unchanged)
        return finish(*stage, std::move(unchanged));
    if (options.before_commit)
        if (auto allowed = options.before_commit(prepared, stage->plan); !allowed)
            return finish(*stage, std::unexpected(std::move(allowed.error())));
    if (options.target)
        stage->plan = *options.target;
    if (options.file_choice && stage->request.install_track) {
        stage->request.track.reset();
        if (prepared.track)
            stage->request.track = CurrentTrack{.track = prepared.track};
        if (prepared.track && prepared.track_path)
            stage->request.track->source_path = std::filesystem::path(*prepared.track_path);
    }
    if (prepared.reconfigured && options.configuration)
        stage->reconfigured = std::pair(options.configuration->source, *prepared.reconfigured);
    for (std::size_t i = 0; i < stage->outings.size(); ++i) {
        telemetry::DerivedTrackSource& source = prepared.outings[i];
        DetectedLaps detected{.laps = std::move(source.laps), .optimal = {}, .track_generation = 0};
        if (source.optimal)
            detected.optimal =
                std::make_shared<const telemetry::OptimalLap>(std::move(*source.optimal));
        stage->outings[i].detected = std::move(detected);
    }
    commit(stage, app);  // checks again that nothing moved meanwhile
}

void worker_prepared(const std::shared_ptr<TrackChangeStage>& stage,
                     const WorkerTrackChange& options,
                     std::expected<PreparedTrackChange, ApplicationError> prepared, kui::App& app) {
    if (!prepared)
        return finish(*stage, std::unexpected(std::move(prepared.error())));
    auto held = std::make_shared<PreparedTrackChange>(std::move(*prepared));
    if (!options.on_ready)
        return commit_prepared(stage, options, *held, app);
    options.on_ready([stage, options, held, &app] { commit_prepared(stage, options, *held, app); });
}

}  // namespace

void change_track_with_worker(kui::App& app, TrackChangeRequest request, WorkerTrackChange options,
                              TrackChangeDone done) {
    auto stage = capture_stage(app, std::move(request), std::move(done));
    if (!stage)
        return;
    if (stage->outings.empty() && !options.before_commit)
        return commit(stage, app);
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
        return commit(stage, app);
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
