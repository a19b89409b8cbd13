#pragma once
// The job that brings a page's detector results up to date. It has the detectors' scripts
// resolved on the detector metadata thread (the previous list is kept when its inputs did not
// change, and the results are kept when the new list holds the same detectors; without that
// service the job ends at once), then walks the loaded outings and the detectors in small paced
// steps on the UI thread: before each step the responsiveness tracker must allow deferred work,
// a refused step is retried after 20 ms, and every step's duration is recorded. A step gathers
// one lap of the outing at hand, handles one detector of it or one stale result, and starts at
// most one detector run; an outing unloaded or changed meanwhile is passed over.
//
// A run executes the detector's script on a script worker thread over the outing's data, never
// on the UI thread; its outcome is handed back as another paced step and stored unless the
// results were invalidated, the result removed, or its inputs changed meanwhile. A result whose
// run failed keeps the script engine's text and is not run again on the same data.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk/events/page_events.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/scripting/execution/reference_settings.hpp"

namespace kui {
class App;
}

namespace kelvanor::telemetry::scripting {
class ScriptWorker;
class ExecutionReply;
}  // namespace kelvanor::telemetry::scripting

namespace kelvanor::desk {

inline constexpr std::chrono::milliseconds preparation_step_pause{20};

// The detectors of the configuration, each resolved against the library and the settings as
// its card resolves it (resolve_detector_script); none for a detector whose script cannot be
// resolved, among them one whose library file no longer reads, even when it embeds a copy.
PreparedDetectors prepare_detectors(
    const application::records::workspace_document::PageEventConfig& configuration,
    const LibraryScripts& library, const telemetry::scripting::ScriptSettings& settings);

// Whether the result must run for the outing's current data: it is not running, holds no error,
// and has not run, or ran on another sample count or completeness.
bool detector_run_due(const DetectorResult& result, std::uint64_t sample_count, bool complete);

struct DetectorRunRequest {
    DetectorResultKey key{};
    PreparedDetector detector{};
    telemetry::FileHandle file{};
    // The worker of the previous run, continued for a growing outing; none starts a new one.
    std::shared_ptr<telemetry::scripting::ScriptWorker> worker{};
    // The outing's laps and, for a detector that reads it, the reference lap with its shifts.
    telemetry::scripting::ExecutionLaps laps{};
    std::vector<double> lap_inputs{};
    double shift = 0.0;
    std::uint64_t sample_count = 0;
    bool complete = false;
    std::uint64_t generation = 0;
};

struct DetectorRunOutcome {
    std::shared_ptr<telemetry::scripting::ScriptWorker> worker{};
    std::expected<telemetry::TelemetryEvents, std::string> events =
        std::unexpected(std::string("not run"));
};

// A run handed to its script worker: the worker and the reply it will answer on.
struct StartedDetectorRun {
    std::shared_ptr<telemetry::scripting::ScriptWorker> worker;
    std::shared_ptr<const telemetry::scripting::ExecutionReply> reply;
};
// Starts (or continues) the worker and queues the pass over the outing's rows.
StartedDetectorRun start_detector_run(const DetectorRunRequest& request);
// The events of a run whose reply has come (waits for it otherwise).
DetectorRunOutcome finish_detector_run(const StartedDetectorRun& run);

// Stores a finished run in the state, or drops it when it is stale. Says whether it was stored.
bool apply_detector_result(PageEvents& state, kui::Context<PageEvents>& cx,
                           const DetectorRunRequest& request, DetectorRunOutcome outcome);

// Runs started, finished and failed in this process, for diagnostics and tests.
struct DetectorRunCounters {
    std::atomic<std::uint64_t> started{0};
    std::atomic<std::uint64_t> finished{0};
    std::atomic<std::uint64_t> failed{0};
};
DetectorRunCounters& detector_run_counters();

// Sets the started flag and starts the job as a detached task of the UI thread.
void run_page_events_preparation(const kui::Entity<PageEvents>& state, kui::App& app);

}  // namespace kelvanor::desk
