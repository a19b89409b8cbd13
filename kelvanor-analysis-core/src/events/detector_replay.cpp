// The detector's callbacks replayed in an isolated session named by its
// whole configuration, and the events it emits cut into one exact page.
#include "detector_replay.hpp"

#include <algorithm>

#include "kelvanor-analysis-core/events/event_json.hpp"
#include "kelvanor-analysis-core/scripts/isolated_replay.hpp"
#include "kelvanor-application/records/channels/channel_records.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Outcome;

// The clock is read before every 256th event visited.
constexpr std::uint64_t event_clock_stride = 256;

template <typename T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Holds a missing ID's place with null, so entries after it in the fingerprint array do not shift.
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
            // A source without text is written as an empty string, so its path still counts
            // towards the session name.
            sources[path] = text != nullptr ? *text : std::string();
        }
        object["sources"] = std::move(sources);
    }
    return object;
}

// Every member that changes what the replay computes, so equal configurations
// over the same snapshot share one session name and any change gives another.
std::string session_key(const DetectorReplay& replay) {
    // The query's time window, filters, offset and limit are left out of the key, so requests for
    // different pages of one configuration get the same session name. The script's args pointer is
    // dereferenced unchecked and must be set.
    const DetectorQuery& query = replay.query;
    Json fingerprint = Json::array();
    fingerprint.push_back(query.page.to_string());
    fingerprint.push_back(query.detector.to_string());
    fingerprint.push_back(replay.target.source.to_string());
    fingerprint.push_back(query.script_revision);
    fingerprint.push_back(modules_json(query.script.modules));
    fingerprint.push_back(application::records::channels::ScriptArgs::write(*query.script.args));
    fingerprint.push_back(optional_id(query.reference));
    // The reference ID alone does not fix the reference data, so its source, revisions and track
    // go in as well. The other branch pushes null, which keeps the array the same length in both
    // cases.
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
    // Hashing keeps the name at one length however large the script sources are.
    return "detector:" +
           telemetry::to_hex(telemetry::sha256(telemetry::json::write_json(fingerprint)));
}

bool accepted(const telemetry::TelemetryEvent& event,
              const std::vector<telemetry::EventFilter>& filters) {
    // An empty filter list has to be tested first, because any_of over nothing is false and would
    // reject every event. With several filters, one match is enough.
    return filters.empty() || std::any_of(filters.begin(), filters.end(), [&](const auto& filter) {
               return filter.matches(event);
           });
}

struct EventPage {
    Json events = Json::array();
    // Set once a further matching event was seen but left off the page.
    bool more = false;
};

// The events overlapping [start, end] that pass a filter, after `offset` of
// them: at most `limit`, and at most the page's bytes of event JSON text.
std::expected<EventPage, ApplicationError> event_page(
    std::vector<const telemetry::TelemetryEvent*> events, const DetectorReplay& replay) {
    // Ordering by start time lets the loop stop at the first event past the window. The ID breaks
    // ties, so an offset means the same position from one request to the next. Only pointers move,
    // not the events.
    std::sort(events.begin(), events.end(), [](const auto* a, const auto* b) {
        return a->timestamp != b->timestamp ? a->timestamp < b->timestamp : a->id < b->id;
    });
    const DetectorQuery& query = replay.query;
    EventPage page;
    std::uint64_t matched = 0;
    std::uint64_t bytes = 0;
    for (std::size_t visited = 0; visited < events.size(); ++visited) {
        // Skipped events count as visits too, so a long run without matches still meets the
        // deadline. The first check falls on visit 0, the next on visit 256.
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
        // Both ends are inclusive. For a window of 10 to 20, an event lasting from 5 to 10 is
        // kept, one from 5 to 9 is skipped, and one starting at 20 still counts.
        if (event.effective_end() < query.start || !accepted(event, query.filters)) {
            continue;
        }
        // With an offset of 2, the first and second matches are dropped here and the third opens
        // the page.
        if (++matched <= query.offset) {
            continue;
        }
        Json record = event_to_json(event);
        const std::uint64_t size = telemetry::json::write_json(record).size();
        // The sum sticks at the maximum instead of wrapping to a small number that would pass the
        // byte limit.
        bytes = bytes > UINT64_MAX - size ? UINT64_MAX : bytes + size;
        // Tested only with a further match in hand, so a limit of 2 with exactly 2 matches leaves
        // `more` false. The event that breaks a limit stays off this page and is the first one at
        // the next offset.
        if (page.events.size() == query.limit || bytes > replay.limits.max_page_event_bytes) {
            page.more = true;
            break;
        }
        page.events.push_back(std::move(record));
    }
    return page;
}

}  // namespace

Outcome replay_detector(Json frame, const DetectorReplay& replay) {
    auto outcome = replay_isolated_script(
        {.script = replay.query.script,
         .session_key = session_key(replay),
         .outing = replay.outing,
         .confirmed = replay.confirmed,
         .laps = snapshot_laps_with_current(replay.target, replay.reference_lap),
         .limits = replay.limits,
         .deadline = replay.deadline});
    // A failed replay is handed on together with the frame, whereas a failure while cutting the
    // page below drops the frame and returns a plain error.
    if (!outcome) {
        return failed_replay(std::move(frame), outcome.error(), replay.start);
    }
    // These pointers refer into the outcome's output, which must stay alive and unchanged until
    // the page is built.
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
    // Read before the events are moved into the frame, since the count is needed again for the
    // next offset.
    const std::uint64_t returned = page->events.size();
    frame["events"] = std::move(page->events);
    // Counts everything the detector emitted, before window, filters and paging; the returned
    // count covers this page alone.
    frame["event_count"] = outcome->output->events.size();
    frame["returned_count"] = returned;
    // An offset of 40 with 25 events returned gives 65; null tells the caller that there is no
    // further page.
    frame["next_offset"] = page->more ? Json(replay.query.offset + returned) : Json(nullptr);
    insert_callback_statistics(frame, outcome->processed, outcome->duplicates);
    frame["execution_ms"] = execution_ms_since(replay.start);
    return frame;
}

}  // namespace kelvanor::analysis
