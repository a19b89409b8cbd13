/*
 * Collects the events that a filter accepts within chosen stretches of outing time into one sorted
 * list of rows. A scope first becomes a normalized list of intervals, and sources, intervals and
 * filter are then written into keys that tell whether anything changed. From there the list is
 * either rebuilt or extended with the events added since the counts taken last time. The shorter
 * way needs old rows and old counts from the same collection and an unchanged query, which
 * incremental_collection tests. Both ways use the same rules and the same row order, and a change
 * to one must be made to the other.
 */
#include "kelvanor-desk/events/event_rows_collection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/event_filter.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::desk {

namespace widgets = application::records::widgets;

namespace {

// Marks an open bound: an interval from minus to plus infinity takes in every finite time, so a
// whole outing needs no length.
constexpr double infinity = std::numeric_limits<double>::infinity();

// 1 keeps recorded events and 2 keeps script events; any other number lets both through.
bool source_chosen(std::uint8_t choice, EventSourceKind kind) {
    if (choice == 1)
        return kind == EventSourceKind::recorded;
    if (choice == 2)
        return kind == EventSourceKind::script;
    return true;
}

telemetry::EventFilter telemetry_filter(const widgets::EventFilter& rule) {
    return {.types = rule.types,
            .text = rule.text,
            .min_value = rule.min_value,
            .max_value = rule.max_value,
            .unit = rule.unit};
}

// Both ends are inclusive: an event at 10 with an effective end of 12 overlaps an interval that
// starts at 12. The incremental path needs this test because it reads events by their place in the
// source, not by time.
bool overlaps_interval(const telemetry::TelemetryEvent& event, std::uint64_t outing,
                       std::span<const ScopeInterval> intervals) {
    return std::any_of(intervals.begin(), intervals.end(), [&](const ScopeInterval& interval) {
        return interval.outing == outing && event.timestamp <= interval.end &&
               event.effective_end() >= interval.start;
    });
}

// Rebuilds the whole list by asking each chosen source for the events in each interval of its
// outing. No intervals means no rows.
EventRows collect_from_scratch(const EventRowsRequest& request) {
    std::vector<EventRow> rows;
    std::set<std::pair<std::uint64_t, std::string>> seen;
    for (const EventSource& source : request.sources) {
        if (!source_chosen(request.source_choice, source.kind))
            continue;
        const bool scripted = source.kind == EventSourceKind::script;
        for (const ScopeInterval& interval : request.intervals) {
            if (interval.outing != source.outing)
                continue;
            for (telemetry::EventHandle& event :
                 source.events.events_in(interval.start, interval.end)) {
                // An event that reaches into two intervals comes up twice, and the set of outing
                // and id keeps the first. The rules are tested first, so a rejected event doesn't
                // enter the set and can't block a later one with the same id.
                if (!event_rules_accept(request.rules, *event) ||
                    !seen.emplace(source.outing, event->id).second)
                    continue;
                rows.push_back(
                    {.event = std::move(event), .outing = source.outing, .scripted = scripted});
            }
        }
    }
    // Must be the order that the incremental path searches by, since its binary search runs over
    // rows sorted here.
    std::sort(rows.begin(), rows.end(), event_row_before);
    return EventRows(std::move(rows));
}

// Starts from the old rows and adds what the sources gained, without looking at earlier events
// again. That holds only while the query is unchanged, since old rows aren't tested against the
// filter or the intervals a second time.
EventRows collect_incrementally(const EventRowsRequest& request) {
    EventRows rows = request.old_rows;
    for (const EventSource& source : request.sources) {
        if (!source_chosen(request.source_choice, source.kind))
            continue;
        const auto old = request.old_counts.find(source.key);
        // incremental_collection refuses a source without an old count, so landing here means the
        // request was put together without that test.
        if (old == request.old_counts.end())
            telemetry::fail_invariant("an incremental event collection met a new source");
        const bool scripted = source.kind == EventSourceKind::script;
        // Reads from the old count on: with 40 events counted before and 43 now, the three new
        // ones are looked at. Equal counts leave nothing to read.
        for (telemetry::EventHandle& event :
             source.events.page(old->second, source.events.size())) {
            if (!event_rules_accept(request.rules, *event) ||
                !overlaps_interval(*event, source.outing, request.intervals))
                continue;
            EventRow row{.event = std::move(event), .outing = source.outing, .scripted = scripted};
            // A row equal in outing, time and id would sit exactly at the lower bound, so one
            // comparison finds a duplicate. Inserting at that place keeps the list sorted for the
            // next search.
            const std::size_t at = rows.lower_bound(row, event_row_before);
            if (at < rows.size() && same_event_row(rows[at], row))
                continue;
            rows.insert(at, std::move(row));
        }
    }
    return rows;
}

// Bounds are written in fmt's default form, which is the shortest text that reads back as the same
// number, so different bounds give different keys.
std::string intervals_text(std::span<const ScopeInterval> intervals) {
    std::string text = "[";
    for (const ScopeInterval& interval : intervals)
        text += fmt::format("({},{},{})", interval.outing, interval.start, interval.end);
    return text + "]";
}

// Writes both the size and the change counter, so the key changes when either does. The order of
// the sources counts too, which is why they should arrive in a steady order.
std::string sources_text(std::span<const EventSource> sources) {
    std::string text = "[";
    for (const EventSource& source : sources)
        text += fmt::format("({},{},{},{},{})", source.key, source.outing,
                            static_cast<int>(source.kind), source.events.size(),
                            source.events.change_counter());
    return text + "]";
}

// The lap-relative time of a bound on the cursor's axis, the lap's shift taken off first.
std::optional<double> lap_time_of(const telemetry::LapView& lap, const SelectedLapEntry& entry,
                                  CursorAxis axis, double value) {
    // With a time offset of 2 s, a bound at 30 on the time axis is looked up at 28 in the lap. An
    // axis that is neither time nor distance is used unshifted.
    if (axis == CursorAxis::time)
        value -= entry.time_offset_seconds;
    else if (axis == CursorAxis::distance)
        value -= entry.distance_offset_meters;
    const auto position = lap.position_at(lap_axis_of(axis), value);
    return position ? lap.time_at(*position) : std::nullopt;
}

std::vector<ScopeInterval> whole_outings(const kui::App& app) {
    std::vector<ScopeInterval> intervals;
    for (const auto& outing : page_loaded_outings(app))
        intervals.push_back({.outing = outing.id(), .start = -infinity, .end = infinity});
    return intervals;
}

}  // namespace

namespace {

// The span of a lap that lies in one loaded outing's file.
std::optional<LapSegment> recorded_lap_segment(const telemetry::LapView& lap, const kui::App& app) {
    const auto first = lap.locate(0);
    const auto last = lap.locate(lap.length());
    // Both ends must lie in the same file, as one segment can carry only one outing and one
    // offset.
    if (!first || !last || first->file != last->file)
        return std::nullopt;
    // The lap's outing is the one over the same recording: a live outing and its lap tracker
    // hold two handles onto one storage.
    for (const auto& outing : page_loaded_outings(app)) {
        const auto& telemetry = outing.read(app).telemetry;
        if (!telemetry || *telemetry != *first->file)
            continue;
        // The offset turns file time into lap time: a lap from 120 to 210 s gets -120, so an event
        // at 125 s lies 5 s into the lap.
        const double start = first->file->time_at_index(first->index);
        return LapSegment{.outing = outing.id(),
                          .start = start,
                          .end = first->file->time_at_index(last->index),
                          .offset = -start};
    }
    return std::nullopt;
}

}  // namespace

// An ordinary lap gives at most one segment, an optimal lap up to one per piece. Empty pieces and
// pieces found in no loaded outing are left out, and a segment equal to an earlier one is added
// once.
std::vector<LapSegment> lap_segments(const telemetry::LapView& lap, const kui::App& app) {
    std::vector<LapSegment> segments;
    const auto add = [&](const telemetry::LapView& part) {
        const auto segment = recorded_lap_segment(part, app);
        if (segment && std::find(segments.begin(), segments.end(), *segment) == segments.end())
            segments.push_back(*segment);
    };
    if (const auto* optimal = dynamic_cast<const telemetry::OptimalLap*>(&lap)) {
        for (const telemetry::LapPtr& piece : optimal->pieces)
            if (piece)
                add(*piece);
    } else {
        add(lap);
    }
    return segments;
}

// Without a selection, or with no lap data to be had, the result is empty, which collects no rows
// at all and does not stand for "everything".
std::vector<ScopeInterval> compute_scope_intervals(widgets::EventScope scope, const kui::App& app) {
    std::vector<ScopeInterval> intervals;
    if (scope == widgets::EventScope::All) {
        intervals = whole_outings(app);
        normalize_scope_intervals(intervals);
        return intervals;
    }
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (selection == nullptr)
        return intervals;
    const auto* cursor = app.try_global<CursorEntity>();
    std::optional<AxisRange> visible;
    CursorAxis axis = CursorAxis::time;
    // For the other scopes the range stays unset, and the window below remains the whole lap from
    // 0 to its duration.
    if (scope == widgets::EventScope::VisibleRange && cursor != nullptr) {
        // Without an explicit range the plots show the cursor's whole extent, and a lap shifted
        // along the axis is cut at its end just as they cut it.
        const CursorState& state = cursor->entity.read(app);
        visible = state.visible ? state.visible : cursor_extent(state, app);
        axis = state.axis;
    }
    for (const SelectedLapEntry& entry : selection->entity.read(app).entries) {
        const std::shared_ptr<const telemetry::LapView> lap = lap_data(app, entry.lap);
        if (!lap)
            continue;
        double window_start = 0.0;
        double window_end = lap->duration();
        if (visible) {
            // A bound that has no position in the lap falls back to the lap's own start or end, so
            // a view wider than the lap shows all of it.
            window_start = lap_time_of(*lap, entry, axis, visible->first).value_or(0.0);
            window_end = lap_time_of(*lap, entry, axis, visible->second).value_or(lap->duration());
        }
        for (const LapSegment& segment : lap_segments(*lap, app)) {
            // Two selected laps of one outing add the same open interval twice; the normalizing
            // step at the end removes the repeat.
            if (scope == widgets::EventScope::SelectedOutings)
                intervals.push_back(
                    {.outing = segment.outing, .start = -infinity, .end = infinity});
            else if (auto clipped = clip_lap_segment(segment.outing, segment.start, segment.end,
                                                     segment.offset, window_start, window_end))
                intervals.push_back(*clipped);
        }
    }
    normalize_scope_intervals(intervals);
    return intervals;
}

// Sorting makes the result independent of the order of laps and outings, so equal scopes give
// equal keys. Only identical intervals are merged; 0 to 90 and 80 to 170 in one outing both stay,
// and the collection drops the events they share.
void normalize_scope_intervals(std::vector<ScopeInterval>& intervals) {
    std::sort(intervals.begin(), intervals.end(),
              [](const ScopeInterval& a, const ScopeInterval& b) {
                  return std::tie(a.outing, a.start, a.end) < std::tie(b.outing, b.start, b.end);
              });
    intervals.erase(std::unique(intervals.begin(), intervals.end()), intervals.end());
}

// The window is in lap time and is moved to file time first. For a segment from 120 to 210 with
// offset -120, a window from 10 to 30 becomes 130 to 150, and that is the result.
std::optional<ScopeInterval> clip_lap_segment(std::uint64_t outing, double segment_start,
                                              double segment_end, double offset,
                                              double window_start, double window_end) {
    const double from = window_start - offset;
    const double to = window_end - offset;
    // Infinity minus infinity is not a number; such a window bound is ignored and the segment's
    // own bound stands.
    const double lo = std::isnan(from) ? segment_start : std::max(segment_start, from);
    const double hi = std::isnan(to) ? segment_end : std::min(segment_end, to);
    // Comparisons with a NaN are false, so a NaN bound of the segment has to be caught by name.
    // Equal bounds pass, leaving an interval of a single instant.
    if (std::isnan(lo) || std::isnan(hi) || hi < lo)
        return std::nullopt;
    return ScopeInterval{.outing = outing, .start = lo, .end = hi};
}

// The query key covers intervals and filter, the request key the sources as well. When just the
// request key has changed, the question is the same and only the events differ, which is the case
// the incremental path is for.
EventRowsKeys event_rows_keys(std::span<const EventSource> sources,
                              std::span<const ScopeInterval> intervals,
                              const widgets::Filter& filter) {
    application::Json written = application::Json::object();
    application::write_declared_fields(widgets::Filter::spec(), filter, written);
    const std::string filter_text = written.dump();
    const std::string query = intervals_text(intervals) + ":" + filter_text;
    return {.request = sources_text(sources) + ":" + query, .query = query};
}

SourceCounts event_source_counts(std::span<const EventSource> sources) {
    SourceCounts counts;
    for (const EventSource& source : sources)
        counts[source.key] = source.events.size();
    return counts;
}

// Equal sizes together with every new key being found among the old ones mean the same set of
// sources. Growth from 40 to 43 passes; a drop to 39 fails, since rows already collected may be
// gone.
bool incremental_collection(const std::string& query_key, const std::string& old_query_key,
                            const SourceCounts& counts, const SourceCounts& old_counts) {
    if (query_key != old_query_key || counts.size() != old_counts.size())
        return false;
    return std::all_of(counts.begin(), counts.end(), [&](const auto& entry) {
        const auto old = old_counts.find(entry.first);
        return old != old_counts.end() && old->second <= entry.second;
    });
}

// Takes the flag as given; the caller must have set it from incremental_collection with the counts
// that belong to old_rows.
EventRows collect_event_rows(const EventRowsRequest& request) {
    return request.incremental ? collect_incrementally(request) : collect_from_scratch(request);
}

// No rules accept everything; otherwise one matching rule is enough.
bool event_rules_accept(std::span<const widgets::EventFilter> rules,
                        const telemetry::TelemetryEvent& event) {
    return rules.empty() || std::any_of(rules.begin(), rules.end(), [&](const auto& rule) {
               return telemetry_filter(rule).matches(event);
           });
}

}  // namespace kelvanor::desk
