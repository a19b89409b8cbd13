// The detector's callbacks replayed in an isolated session named by its
// whole configuration, and the events it emits cut into one exact page.
#include "detector_replay.hpp"

#include <algorithm>

#include "kelvanor-analysis-core/events/event_json.hpp"
#include "kelvanor-analysis-core/scripts/script_error_refusal.hpp"
#include "kelvanor-application/records/channels/channel_records.hpp"
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Outcome;
namespace ts = telemetry::scripting;

// The clock is read before every 256th event visited.
constexpr std::uint64_t event_clock_stride = 256;

template <typename T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json optional_id(const std::optional<Uuid>& id) {
    return id ? Json(id->to_string()) : Json(nullptr);
}

// {"main"} when the main module is set, {"sources"} when there are sources.
Json modules_json(const script_modules::ScriptModules& modules) {
    Json object = Json::object();
    if (modules.main() != nullptr) {
        object["main"] = *modules.main();
    }
    if (!modules.sources().empty()) {
        Json sources = Json::object();
        for (const auto& [path, text] : modules.sources()) {
            sources[path] = text != nullptr ? *text : std::string();
        }
        object["sources"] = std::move(sources);
    }
    return object;
}

// Every member that changes what the replay computes, so equal configurations
// over the same snapshot share one session name and any change gives another.
std::string session_key(const DetectorReplay& replay) {
    const DetectorQuery& query = replay.query;
    Json fingerprint = Json::array();
    fingerprint.push_back(query.page.to_string());
    fingerprint.push_back(query.detector.to_string());
    fingerprint.push_back(replay.target.source.to_string());
    fingerprint.push_back(query.script_revision);
    fingerprint.push_back(modules_json(query.script.modules));
    fingerprint.push_back(application::records::channels::ScriptArgs::write(*query.script.args));
    fingerprint.push_back(optional_id(query.reference));
    if (replay.reference) {
        const SourceView& view = *replay.reference->view;
        fingerprint.push_back(
            Json::array({view.source.to_string(), optional_json(view.native_revision),
                         optional_json(view.context_revision), optional_id(view.track)}));
    } else {
        fingerprint.push_back(nullptr);
    }
    fingerprint.push_back(optional_id(replay.target.track));
    fingerprint.push_back(optional_json(replay.target.context_revision));
    return "detector:" +
           telemetry::to_hex(telemetry::sha256(telemetry::json::write_json(fingerprint)));
}

// The target's completed laps, then its open lap.
ts::ExecutionLaps replay_laps(const DetectorReplay& replay) {
    ts::ExecutionLaps laps;
    if (replay.target.laps != nullptr) {
        laps.laps = *replay.target.laps;
    }
    if (replay.target.current_lap) {
        laps.laps.push_back(std::make_shared<const telemetry::Lap>(*replay.target.current_lap));
    }
    if (replay.reference_lap != nullptr) {
        laps.reference.reference_lap = replay.reference_lap->share();
    }
    return laps;
}

struct ReplayOutcome {
    std::shared_ptr<const ts::OutingRunOutput> output;
    std::uint64_t processed = 0;
    std::uint64_t duplicates = 0;
    bool complete = false;
};

// Only the confirmed samples are fed; on_end runs once they are all there is.
std::expected<ReplayOutcome, ts::ScriptError> replay_isolated_script(const DetectorReplay& replay) {
    ts::OutingRunRequest request =
        ts::OutingRunRequest::of_channel(replay.query.script, session_key(replay));
    request.store_events_in_outing = false;
    const ts::ScriptLimits allowance = execution_allowance(replay.limits, replay.deadline);
    request.limits = {.per_call = allowance, .overall = allowance.time_limit};
    auto run = ts::ScriptRun::prepare(request, std::make_shared<std::atomic<bool>>(false));
    if (!run) {
        return std::unexpected(std::move(run.error()));
    }
    // The preview deadline is a wall-clock bound; the execution clock never
    // runs ahead of the wall clock, so the run's own time limit stays the
    // tighter one.
    const ts::PreviewLimits preview{
        .deadline = std::chrono::steady_clock::now() + allowance.time_limit,
        .input_storage_bytes = replay.limits.native_input_bytes};
    auto output = run->execute(replay.outing, true, replay.confirmed, preview, replay_laps(replay));
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    return ReplayOutcome{.output = std::move(*output),
                         .processed = run->delivered_rows(),
                         .duplicates = run->merged_rows(),
                         .complete = run->done()};
}

std::uint64_t whole_ms_since(telemetry::ExecutionInstant start) {
    const auto now = telemetry::execution_clock_tick(std::chrono::steady_clock::now());
    return now > start
               ? static_cast<std::uint64_t>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count())
               : 0;
}

bool accepted(const telemetry::TelemetryEvent& event,
              const std::vector<telemetry::EventFilter>& filters) {
    return filters.empty() || std::any_of(filters.begin(), filters.end(), [&](const auto& filter) {
               return filter.matches(event);
           });
}

struct EventPage {
    Json events = Json::array();
    bool more = false;
};

// The events overlapping [start, end] that pass a filter, after `offset` of
// them: at most `limit`, and at most the page's bytes of event JSON text.
std::expected<EventPage, ApplicationError> event_page(
    std::vector<const telemetry::TelemetryEvent*> events, const DetectorReplay& replay) {
    std::sort(events.begin(), events.end(), [](const auto* a, const auto* b) {
        return a->timestamp != b->timestamp ? a->timestamp < b->timestamp : a->id < b->id;
    });
    const DetectorQuery& query = replay.query;
    EventPage page;
    std::uint64_t matched = 0;
    std::uint64_t bytes = 0;
    for (std::size_t visited = 0; visited < events.size(); ++visited) {
        if (visited % event_clock_stride == 0 &&
            telemetry::execution_clock_tick(std::chrono::steady_clock::now()) > replay.deadline) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::limit_exceeded,
                "Detector event filtering exceeded its execution slice. Narrow the request."));
        }
        const telemetry::TelemetryEvent& event = *events[visited];
        if (event.timestamp > query.end) {
            break;
        }
        if (event.effective_end() < query.start || !accepted(event, query.filters)) {
            continue;
        }
        if (++matched <= query.offset) {
            continue;
        }
        Json record = event_to_json(event);
        const std::uint64_t size = telemetry::json::write_json(record).size();
        bytes = bytes > UINT64_MAX - size ? UINT64_MAX : bytes + size;
        if (page.events.size() == query.limit || bytes > replay.limits.max_page_event_bytes) {
            page.more = true;
            break;
        }
        page.events.push_back(std::move(record));
    }
    return page;
}

void insert_callback_statistics(Json& object, std::uint64_t processed, std::uint64_t duplicates) {
    object["processed_count"] = processed;
    object["callback_count"] = processed - std::min(duplicates, processed);
    object["duplicate_timestamp_rows"] = duplicates;
    object["timestamp_grouping"] = "last_row_per_timestamp";
}

}  // namespace

Outcome replay_detector(Json frame, const DetectorReplay& replay) {
    auto outcome = replay_isolated_script(replay);
    if (!outcome) {
        const auto line = script_error_line(outcome.error());
        frame["status"] = "failed";
        frame["diagnostics"] =
            Json::array({Json{{"message", outcome.error().fmt()}, {"line", optional_json(line)}}});
        frame["execution_ms"] = whole_ms_since(replay.start);
        return frame;
    }
    std::vector<const telemetry::TelemetryEvent*> emitted;
    emitted.reserve(outcome->output->events.size());
    for (const auto& event : outcome->output->events) {
        emitted.push_back(&event);
    }
    auto page = event_page(std::move(emitted), replay);
    if (!page) {
        return std::unexpected(std::move(page.error()));
    }
    frame["status"] = outcome->complete ? "complete" : outcome->processed > 0 ? "live" : "pending";
    const std::uint64_t returned = page->events.size();
    frame["events"] = std::move(page->events);
    frame["event_count"] = outcome->output->events.size();
    frame["returned_count"] = returned;
    frame["next_offset"] = page->more ? Json(replay.query.offset + returned) : Json(nullptr);
    insert_callback_statistics(frame, outcome->processed, outcome->duplicates);
    frame["execution_ms"] = whole_ms_since(replay.start);
    return frame;
}

}  // namespace kelvanor::analysis
