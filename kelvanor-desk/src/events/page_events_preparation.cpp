#include "kelvanor-desk/events/page_events_preparation.hpp"

#include <algorithm>
#include <utility>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/ui_step_admission.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/events/detector_failures.hpp"
#include "kelvanor-desk/events/detector_metadata_service.hpp"
#include "kelvanor-desk/events/detector_run_laps.hpp"
#include "telemetry-lib/scripting/execution/execution_reply.hpp"
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/scripting/execution/script_worker.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

namespace saved = application::records::workspace_document;
namespace ts = telemetry::scripting;

namespace {

using Clock = std::chrono::steady_clock;

// The outing a job is working through: its data and lap list as they were when the job came to
// it, the laps gathered so far (one a step) and the next detector.
struct FileCursor {
    kui::WeakEntity<LoadedOuting> outing{};
    telemetry::FileHandle storage{};
    std::size_t lap_count = 0;
    kui::EntityId last_lap = 0;  // 0: the outing has no lap
    std::vector<kui::Entity<RevisionedLap>> laps{};
    std::size_t detector_index = 0;
};

// What one job works for, captured when it starts.
struct EventsPreparation {
    PreparationInputs inputs{};
    PreparedDetectors prepared{};
    // The results list the job brings up to date; the state's is another one once invalidated.
    DetectorResultsHandle results{};
    std::uint64_t generation = 0;
    // The reference lap and axis the pass's detectors run against.
    DetectorReference reference{};
    bool initialised = false;
    std::size_t outing_index = 0;
    std::optional<FileCursor> cursor{};
    bool pruning = false;
    std::optional<DetectorResultKey> pruned_after{};
};

std::shared_ptr<application::Responsiveness> tracker(const kui::App& app) {
    const auto* bridge = app.try_global<ApplicationBridge>();
    return bridge ? bridge->responsiveness : nullptr;
}

// A deferred step may run now: always without a bridge (a page drawn on its own).
bool step_allowed(const kui::App& app) {
    const auto pacing = tracker(app);
    if (!pacing)
        return true;
    return ui_step_allowed(app, *pacing, StepWork::background);
}

void record_step(const kui::App& app, Clock::time_point started) {
    if (const auto pacing = tracker(app))
        pacing->record_step_cost(application::StepKind::preparation, Clock::now() - started);
}

// A detector run counts in this process's counters and, with a bridge, in the responsiveness
// figures the assistant reads.
void count_started_run(const kui::App& app) {
    detector_run_counters().started.fetch_add(1);
    if (const auto figures = tracker(app))
        figures->native_detectors_started.fetch_add(1);
}

void count_finished_run(const kui::App& app, bool succeeded) {
    detector_run_counters().finished.fetch_add(1);
    if (!succeeded)
        detector_run_counters().failed.fetch_add(1);
    if (const auto figures = tracker(app))
        (succeeded ? figures->native_detectors_completed : figures->native_detectors_failed)
            .fetch_add(1);
}

bool inputs_current(const PageEvents& state, const EventsPreparation& job, const kui::App& app) {
    return !state.pending && state.configuration == job.inputs.configuration &&
           state.settings == job.inputs.settings &&
           current_library_scripts(app) == job.inputs.library;
}

kui::Task<void> deliver_detector_run(kui::WeakEntity<PageEvents> state, DetectorRunRequest request,
                                     kui::App& app);

// The run check of one (outing, detector): a result is made when there is none, and a run is
// started when the outing's data has changed since the stored one.
void check_detector_run(PageEvents& state, DetectorResults& results, kui::Context<PageEvents>& cx,
                        const kui::Entity<LoadedOuting>& outing,
                        const std::vector<kui::Entity<RevisionedLap>>& outing_laps,
                        const PreparedDetector& detector, const DetectorReference& reference) {
    const LoadedOuting& loaded = outing.read(cx.app());
    if (!loaded.telemetry)
        return;
    const DetectorResultKey key{.outing = outing.id(), .detector = detector.id};
    auto [entry, made] = results.try_emplace(key);
    DetectorResult& result = entry->second;
    if (made) {
        result.outing = outing.downgrade();
        result.generation = state.generation;
    }
    DetectorRunLaps laps = detector_run_laps(cx.app(), outing_laps, detector, reference);
    if (!same_run_inputs(laps.lap_inputs, laps.shift, result)) {
        // The last events list and its worker may be large: they go on the background.
        cx.app().background().run(
            [gone = std::exchange(result.output, nullptr)]() mutable { (void)gone; });
        result.run_mark = RunMark::must_run;
        result.error.reset();
        result.lap_inputs = laps.lap_inputs;
        result.shift = laps.shift;
    }
    const std::uint64_t samples = loaded.telemetry->sample_count();
    const bool complete = loaded.telemetry->try_is_complete();
    if (!detector_run_due(result, samples, complete))
        return;
    result.running = true;
    DetectorRunRequest request{.key = key,
                               .detector = detector,
                               .file = loaded.telemetry,
                               .worker = result.output ? result.output->worker : nullptr,
                               .laps = std::move(laps.laps),
                               .lap_inputs = std::move(laps.lap_inputs),
                               .shift = laps.shift,
                               .sample_count = samples,
                               .complete = complete,
                               .generation = state.generation};
    kui::App& app = cx.app();
    count_started_run(app);
    app.foreground()
        .spawn([weak = cx.weak_entity(), request = std::move(request), &app]() mutable {
            return deliver_detector_run(std::move(weak), std::move(request), app);
        })
        .detach();
}

// The pruning phase: one result per step, removed when its outing is gone.
bool prune_step(EventsPreparation& job, kui::App& app) {
    DetectorResults& results = *job.results;
    auto next = job.pruned_after ? results.upper_bound(*job.pruned_after) : results.begin();
    if (next == results.end())
        return true;
    job.pruned_after = next->first;
    const auto outing = next->second.outing.upgrade();
    if (!outing || outing->id() != next->first.outing) {
        app.background().run([gone = std::move(next->second)]() mutable { (void)gone; });
        results.erase(next);
    }
    return false;
}

kui::EntityId last_lap_of(const LoadedOuting& outing) {
    return outing.laps.empty() ? 0 : outing.laps.back().id();
}

// Done with the cursor's outing: the next step goes on to the next one.
void release_file_cursor(EventsPreparation& job, kui::App& app) {
    if (job.cursor)
        app.background().run([gone = std::move(*job.cursor)]() mutable { (void)gone; });
    job.cursor.reset();
    job.outing_index += 1;
}

// The cursor's outing as it was when the cursor was made; none when it is gone or its data or
// laps have changed since (a later job handles it then).
std::optional<kui::Entity<LoadedOuting>> unchanged_outing(const FileCursor& cursor,
                                                          const kui::App& app) {
    auto outing = cursor.outing.upgrade();
    if (!outing)
        return std::nullopt;
    const LoadedOuting& now = outing->read(app);
    if (now.telemetry != cursor.storage || now.laps.size() != cursor.lap_count ||
        last_lap_of(now) != cursor.last_lap)
        return std::nullopt;
    return outing;
}

// One step of the job; true once it has finished. A step makes a cursor for the next outing,
// gathers one of its laps, or passes one detector over it (checking a run for an enabled
// detector whose script resolved).
bool advance_page_events_preparation(EventsPreparation& job, PageEvents& state,
                                     kui::Context<PageEvents>& cx) {
    if (!inputs_current(state, job, cx.app()) || state.generation != job.generation ||
        state.results != job.results)
        return true;
    if (job.pruning)
        return prune_step(job, cx.app());
    if (!job.cursor) {
        const auto outings = page_loaded_outings(cx.app());
        if (job.outing_index >= outings.size()) {
            job.pruning = true;
            return false;
        }
        const LoadedOuting& loaded = outings[job.outing_index].read(cx.app());
        job.cursor = FileCursor{.outing = outings[job.outing_index].downgrade(),
                                .storage = loaded.telemetry,
                                .lap_count = loaded.laps.size(),
                                .last_lap = last_lap_of(loaded),
                                .laps = {},
                                .detector_index = 0};
        return false;
    }
    FileCursor& cursor = *job.cursor;
    const auto outing = unchanged_outing(cursor, cx.app());
    if (!outing) {
        release_file_cursor(job, cx.app());
        return false;
    }
    if (cursor.laps.size() < cursor.lap_count) {
        cursor.laps.push_back(outing->read(cx.app()).laps[cursor.laps.size()]);
        return false;
    }
    const auto& detectors = job.inputs.configuration->detectors;
    if (cursor.detector_index >= detectors.size()) {
        release_file_cursor(job, cx.app());
        return false;
    }
    const std::size_t index = cursor.detector_index++;
    if (index >= job.prepared->size())
        return false;
    const auto& prepared = (*job.prepared)[index];
    if (prepared && detectors[index].enabled)
        check_detector_run(state, *job.results, cx, *outing, cursor.laps, *prepared, job.reference);
    return false;
}

// The first step captures the inputs; a prepared list with other detectors replaces the
// results, one with the same detectors keeps them.
bool preparation_step(EventsPreparation& job, PageEvents& state, kui::Context<PageEvents>& cx) {
    if (!inputs_current(state, job, cx.app()))
        return true;
    if (job.initialised)
        return advance_page_events_preparation(job, state, cx);
    if (!same_prepared_detectors(job.prepared, state.prepared)) {
        state.invalidate_results(cx);
        cx.app().background().run(
            [gone = std::exchange(state.prepared, job.prepared)]() mutable { (void)gone; });
    }
    // An invalidation just now gave the state a new list: the job brings that one up to date.
    job.results = state.results;
    job.generation = state.generation;
    job.reference = capture_detector_reference(cx.app());
    job.initialised = true;
    return false;
}

void finish_preparation(PageEvents& state, const EventsPreparation& job,
                        kui::Context<PageEvents>& cx) {
    state.started = false;
    state.last_inputs = job.inputs;
    const bool unchanged = inputs_current(state, job, cx.app()) &&
                           (!job.initialised || state.generation == job.generation);
    if (unchanged) {
        state.stamp = cx.app().clock().now() + unchanged_preparation_delay;
        return;
    }
    state.stamp = cx.app().clock().now();
    cx.notify();
}

// A job that got no prepared list ends at once; the next drawing may start another.
void abort_preparation(PageEvents& state, kui::Context<PageEvents>& cx) {
    state.started = false;
    state.stamp = cx.app().clock().now();
    cx.notify();
}

// The job's inputs and what it gathered are dropped on the background executor, never on the
// user interface thread.
void release_job(EventsPreparation& job, kui::App& app) {
    app.background().run([gone = std::move(job)]() mutable { (void)gone; });
}

kui::Task<void> preparation_job(kui::WeakEntity<PageEvents> weak, EventsPreparation job,
                                bool unchanged, kui::App& app) {
    if (!unchanged || !job.prepared) {
        auto preparing = request_detector_metadata(job.inputs, job.prepared, app);
        std::optional<PreparedDetectors> prepared = co_await preparing;
        if (!prepared) {
            (void)app.update(weak, [&](PageEvents& state, kui::Context<PageEvents>& cx) {
                abort_preparation(state, cx);
            });
            release_job(job, app);
            co_return;
        }
        job.prepared = std::move(*prepared);
    }
    for (;;) {
        bool finished = false;
        if (step_allowed(app)) {
            const auto started = Clock::now();
            auto ran = app.update(weak, [&](PageEvents& state, kui::Context<PageEvents>& cx) {
                finished = preparation_step(job, state, cx);
                if (finished)
                    finish_preparation(state, job, cx);
            });
            if (!ran)
                break;  // the page has gone
            record_step(app, started);
        } else if (weak.is_released()) {
            break;
        }
        if (finished)
            break;
        co_await app.foreground().timer(preparation_step_pause);
    }
    release_job(job, app);
}

// What is left of a finished run (the file's handle, the laps, the worker) may be the last hold
// on them: it is let go of on the background.
template <class... Parts>
void release_run(kui::App& app, Parts... parts) {
    app.background().run([... gone = std::move(parts)]() mutable { ((void)gone, ...); });
}

kui::Task<void> deliver_detector_run(kui::WeakEntity<PageEvents> state, DetectorRunRequest request,
                                     kui::App& app) {
    // Tasks are held in names: a temporary inside the awaited expression is not safe with GCC 12.
    auto starting = app.background().spawn([request] { return start_detector_run(request); });
    StartedDetectorRun started = co_await starting;
    // The script runs on its worker's thread; a run that loops until its time limit must not
    // hold a thread of the shared pool meanwhile.
    while (!started.reply->done()) {
        if (state.is_released()) {
            release_run(app, std::move(request), std::move(started));
            co_return;
        }
        co_await app.foreground().timer(preparation_step_pause);
    }
    auto finishing = app.background().spawn([started] { return finish_detector_run(started); });
    DetectorRunOutcome outcome = co_await finishing;
    count_finished_run(app, outcome.events.has_value());
    for (;;) {
        if (step_allowed(app)) {
            const auto began = Clock::now();
            (void)app.update(state, [&](PageEvents& events, kui::Context<PageEvents>& cx) {
                apply_detector_result(events, cx, request, std::move(outcome));
            });
            record_step(app, began);
            break;
        }
        if (state.is_released())
            break;
        co_await app.foreground().timer(preparation_step_pause);
    }
    release_run(app, std::move(request), std::move(started), std::move(outcome));
}

}  // namespace

PreparedDetectors prepare_detectors(const saved::PageEventConfig& configuration,
                                    const LibraryScripts& library,
                                    const ts::ScriptSettings& settings) {
    auto prepared = std::make_shared<std::vector<std::optional<PreparedDetector>>>();
    for (const auto& detector : configuration.detectors) {
        // Resolved as its card resolves it: a library file that no longer reads stops the
        // detector, rather than letting the copy it embeds go on producing events under it.
        auto script = resolve_detector_script(detector, library, settings);
        if (!script) {
            prepared->push_back(std::nullopt);
            continue;
        }
        std::string name = detector.script_name.value_or(*script->name);
        prepared->push_back(PreparedDetector{
            .id = detector.id, .script = std::move(*script), .name = std::move(name)});
    }
    return prepared;
}

bool detector_run_due(const DetectorResult& result, std::uint64_t sample_count, bool complete) {
    if (result.running || result.error)
        return false;
    if (result.run_mark == RunMark::must_run || result.sample_count != sample_count)
        return true;
    return (result.run_mark == RunMark::finished) != complete;
}

StartedDetectorRun start_detector_run(const DetectorRunRequest& request) {
    StartedDetectorRun run{.worker = request.worker, .reply = nullptr};
    if (!run.worker) {
        ts::OutingRunRequest definition =
            ts::OutingRunRequest::of_channel(request.detector.script, request.detector.name);
        definition.store_events_in_outing = false;
        run.worker = ts::ScriptWorker::start(std::move(definition));
    }
    run.reply = run.worker->execute(*request.file, request.complete, std::nullopt, request.laps);
    return run;
}

DetectorRunOutcome finish_detector_run(const StartedDetectorRun& run) {
    DetectorRunOutcome outcome;
    outcome.worker = run.worker;
    const ts::OutingRunResult result = run.reply->wait();
    if (!result) {
        outcome.events = std::unexpected(result.error().fmt());
        return outcome;
    }
    telemetry::TelemetryEvents events;
    auto stored = events.insert_many((*result)->events);
    if (!stored)
        outcome.events = std::unexpected(stored.error());
    else
        outcome.events = std::move(events);
    return outcome;
}

bool apply_detector_result(PageEvents& state, kui::Context<PageEvents>& cx,
                           const DetectorRunRequest& request, DetectorRunOutcome outcome) {
    auto release = [&] {
        cx.app().background().run([gone = std::move(outcome)]() mutable { (void)gone; });
    };
    if (state.generation != request.generation || state.pending) {
        release();
        return false;
    }
    const auto found = state.results->find(request.key);
    if (found == state.results->end()) {
        release();
        return false;
    }
    DetectorResult& result = found->second;
    if (!same_run_inputs(request.lap_inputs, request.shift, result)) {
        result.running = false;
        release();
        state.stamp = cx.app().clock().now();
        cx.notify();
        return false;
    }
    auto old = std::exchange(result.output, nullptr);
    cx.app().background().run([gone = std::move(old)]() mutable { (void)gone; });
    if (outcome.events) {
        result.output = std::make_shared<const DetectorOutput>(
            DetectorOutput{.events = std::move(*outcome.events), .worker = outcome.worker});
        result.error.reset();
    } else {
        result.error = outcome.events.error();
    }
    result.sample_count = request.sample_count;
    result.run_mark = request.complete ? RunMark::finished : RunMark::not_finished;
    result.revision += 1;
    result.running = false;
    cx.notify();
    return true;
}

DetectorRunCounters& detector_run_counters() {
    static DetectorRunCounters counters;
    return counters;
}

void run_page_events_preparation(const kui::Entity<PageEvents>& state, kui::App& app) {
    EventsPreparation job;
    bool unchanged = false;
    app.update(state, [&](PageEvents& events, kui::Context<PageEvents>&) {
        events.started = true;
        job.inputs = {.configuration = events.configuration,
                      .library = current_library_scripts(app),
                      .settings = events.settings};
        job.prepared = events.prepared;
        unchanged = events.last_inputs && *events.last_inputs == job.inputs;
    });
    app.foreground()
        .spawn([weak = state.downgrade(), job = std::move(job), unchanged, &app]() mutable {
            return preparation_job(std::move(weak), std::move(job), unchanged, app);
        })
        .detach();
}

}  // namespace kelvanor::desk
