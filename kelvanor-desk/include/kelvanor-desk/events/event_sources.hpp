#pragma once
// The one view of "all events of a page": the recorded events of each loaded outing and the
// events of each detector result of the page, each as a keyed source. A recorded source's key is
// "{outing}:recorded"; a script source's is "{outing}:{detector}:{generation}:{revision}", so a
// new result of the same detector gets a new key. Only shared handles are copied.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-desk/events/detector_results.hpp"
#include "telemetry-lib/telemetry_files/telemetry_events.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

enum class EventSourceKind : std::uint8_t { recorded, script };

struct EventSource {
    std::string key;
    std::uint64_t outing = 0;
    EventSourceKind kind = EventSourceKind::recorded;
    telemetry::TelemetryEvents events{};
};

// The events of a loaded outing, in the files panel's order.
struct OutingEvents {
    std::uint64_t outing = 0;
    telemetry::TelemetryEvents recorded{};
};

std::string recorded_source_key(std::uint64_t outing);
std::string script_source_key(const DetectorResultKey& key, const DetectorResult& result);

// Per outing in order: its recorded source, then its results in map order; then sorted by key
// as bytes (stable). Results of outings not listed are left out.
std::vector<EventSource> list_event_sources(std::span<const OutingEvents> outings,
                                            const DetectorResults& results);
// The same sources in listing order, unsorted (the filter editor's variant).
std::vector<EventSource> list_event_sources_for_editor(std::span<const OutingEvents> outings,
                                                       const DetectorResults& results);

// The loaded outings in the files panel's order; none before the workspace is set up.
std::vector<kui::Entity<LoadedOuting>> page_loaded_outings(const kui::App& app);
// The same outings with their recorded events.
std::vector<OutingEvents> loaded_outing_events(const kui::App& app);

}  // namespace kelvanor::desk
