#pragma once
// How an events widget's rows are collected from the page's event sources: the searched time
// spans of each outing (its scope intervals), the keys that tell when the rows must be collected
// again, and the collection itself, either from scratch or, when only events were appended to
// the same sources, by inserting the new events into the old rows. Rows come out in row order,
// each (outing, event id) once.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk-model/util/persistent_vector.hpp"
#include "kelvanor-desk/events/event_row.hpp"
#include "kelvanor-desk/events/event_sources.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

// One searched span of outing time; infinite bounds for an unbounded side.
struct ScopeInterval {
    std::uint64_t outing = 0;
    double start = 0.0;
    double end = 0.0;
    friend bool operator==(const ScopeInterval&, const ScopeInterval&) = default;
};

// The rows in row order. A drawing clones them in constant time, and an incremental collection
// inserts into its clone without copying the whole list.
using EventRows = PersistentVector<EventRow>;
using SourceCounts = std::map<std::string, std::uint64_t>;

// Sorted by (outing, start, end), duplicates removed.
void normalize_scope_intervals(std::vector<ScopeInterval>& intervals);

// The spans of a lap segment [segment_start, segment_end] of outing time inside the lap-relative
// window [window_start, window_end], where outing time is lap time minus `offset`; none when the
// window misses the segment. A NaN bound falls back to the segment's bound.
std::optional<ScopeInterval> clip_lap_segment(std::uint64_t outing, double segment_start,
                                              double segment_end, double offset,
                                              double window_start, double window_end);

// An outing time span a lap covers: lap time t is outing time t - offset.
struct LapSegment {
    std::uint64_t outing = 0;
    double start = 0.0;
    double end = 0.0;
    double offset = 0.0;
    friend bool operator==(const LapSegment&, const LapSegment&) = default;
};
// The outing time spans a lap consists of: a recorded lap of a loaded outing's file, one; a lap
// put together from pieces of other laps (an optimal lap), one per piece's own lap, in piece
// order (a lap that gives several pieces counted once). None for a lap whose file is no loaded
// outing's, or that spans several files.
std::vector<LapSegment> lap_segments(const telemetry::LapView& lap, const kui::App& app);

// The intervals of the scope for the app's files panel, lap selection and cursor.
std::vector<ScopeInterval> compute_scope_intervals(application::records::widgets::EventScope scope,
                                                   const kui::App& app);

// Key of every input of a collection, and of the query part alone (intervals and filter).
struct EventRowsKeys {
    std::string request;
    std::string query;
};
EventRowsKeys event_rows_keys(std::span<const EventSource> sources,
                              std::span<const ScopeInterval> intervals,
                              const application::records::widgets::Filter& filter);

SourceCounts event_source_counts(std::span<const EventSource> sources);

// Incremental when the query is unchanged and every old source is still there with no fewer
// events (and no source was added).
bool incremental_collection(const std::string& query_key, const std::string& old_query_key,
                            const SourceCounts& counts, const SourceCounts& old_counts);

struct EventRowsRequest {
    EventRows old_rows{};
    std::vector<EventSource> sources{};
    std::vector<ScopeInterval> intervals{};
    std::vector<application::records::widgets::EventFilter> rules{};
    std::uint8_t source_choice = 0;  // 0 all, 1 recorded, 2 scripts
    SourceCounts old_counts{};
    bool incremental = false;
};

// The background job: the rows of the request's sources, intervals, rules and source choice.
EventRows collect_event_rows(const EventRowsRequest& request);

// Whether the rules admit the event: no rules admit every event, else any one rule must.
bool event_rules_accept(std::span<const application::records::widgets::EventFilter> rules,
                        const telemetry::TelemetryEvent& event);

}  // namespace kelvanor::desk
