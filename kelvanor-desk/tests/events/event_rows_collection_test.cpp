/*
 * Checks which events of several sources become rows, in what order, and when an existing list may
 * be extended instead of collected again. The helpers build events and sources, and ids turns the
 * resulting rows into short "outing/id" texts that can be compared as a list. A request joins
 * sources with time intervals, rules and a source choice; an incremental one also carries the old
 * rows and the event counts they were collected from. Those counts have to be taken before new
 * events are inserted, or the growth cannot be seen.
 */
#include "kelvanor-desk/events/event_rows_collection.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace widgets = application::records::widgets;
constexpr double inf = std::numeric_limits<double>::infinity();

telemetry::TelemetryEvent event(std::string id, double time, std::string type = "lap.flag") {
    telemetry::TelemetryEvent made;
    made.id = std::move(id);
    made.timestamp = time;
    made.event_type = std::move(type);
    return made;
}

// The insertion is checked with EXPECT because ASSERT returns without a value and cannot stand in
// a function that returns one.
EventSource source(std::string key, std::uint64_t outing, EventSourceKind kind,
                   const std::vector<telemetry::TelemetryEvent>& list) {
    EventSource made{.key = std::move(key), .outing = outing, .kind = kind};
    EXPECT_TRUE(made.events.insert_many(list).has_value());
    return made;
}

// The outing stands in front of the id, so rows of different outings stay apart even when their
// event ids are equal.
std::vector<std::string> ids(const EventRows& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(std::to_string(row.outing) + "/" + row.event->id);
    return out;
}

// The recorded events are given in reverse time order and the script's event at 1.5 s falls
// between them, so the order r1, s1, r2 shows that the sources are merged by time and not appended
// one after the other.
std::vector<EventSource> two_kinds() {
    return {source("1:recorded", 1, EventSourceKind::recorded, {event("r2", 2), event("r1", 1)}),
            source("1:s", 1, EventSourceKind::script, {event("s1", 1.5)})};
}

TEST(EventRowsCollection, SourceChoiceTakesOnlyItsKind) {
    struct Case {
        std::uint8_t choice;
        std::vector<std::string> rows;
    };
    // Choice 0 takes both kinds, 1 the recorded source and 2 the script source.
    const std::vector<Case> cases = {
        {0, {"1/r1", "1/s1", "1/r2"}}, {1, {"1/r1", "1/r2"}}, {2, {"1/s1"}}};
    for (const Case& c : cases) {
        EventRowsRequest request{.sources = two_kinds(),
                                 .intervals = {{.outing = 1, .start = -inf, .end = inf}},
                                 .source_choice = c.choice};
        EXPECT_EQ(ids(collect_event_rows(request)), c.rows) << int(c.choice);
    }
}

TEST(EventRowsCollection, RowsKeepRowOrderAndOverlappingIntervalsGiveNoDuplicates) {
    // The outing sorts before the time: z at 7 s in outing 1 precedes a at 5 s in outing 2. Events
    // a and b share 5 s and fall back to their ids. Both lie in 0 to 6 and in 4 to 10 yet appear
    // once; c at 9 s is reached by the second interval alone.
    EventRowsRequest request{
        .sources = {source("2:recorded", 2, EventSourceKind::recorded,
                           {event("b", 5), event("a", 5), event("c", 9)}),
                    source("1:recorded", 1, EventSourceKind::recorded, {event("z", 7)})},
        .intervals = {{.outing = 1, .start = 0, .end = 10},
                      {.outing = 2, .start = 0, .end = 6},
                      {.outing = 2, .start = 4, .end = 10}}};
    EXPECT_EQ(ids(collect_event_rows(request)),
              (std::vector<std::string>{"1/z", "2/a", "2/b", "2/c"}));
}

TEST(EventRowsCollection, NoIntervalGivesNoRows) {
    // An empty interval list selects nothing; it does not mean unlimited time.
    EventRowsRequest request{.sources = two_kinds()};
    EXPECT_TRUE(collect_event_rows(request).empty());
    request.incremental = true;
    // With old counts of zero each event counts as newly appended, and still none becomes a row
    // without an interval.
    request.old_counts = {{"1:recorded", 0}, {"1:s", 0}};
    EXPECT_TRUE(collect_event_rows(request).empty());
}

TEST(EventRowsCollection, RulesAreAlternatives) {
    // An event is kept when at least one rule fits. Event b fits neither, while a and c each fit
    // one.
    EventRowsRequest request{
        .sources = {source("1:recorded", 1, EventSourceKind::recorded,
                           {event("a", 1, "device.error"), event("b", 2, "lap.flag"),
                            event("c", 3, "pit.entry")})},
        .intervals = {{.outing = 1, .start = -inf, .end = inf}},
        .rules = {widgets::EventFilter{.types = {"device.error"}},
                  widgets::EventFilter{.types = {"pit.entry"}}}};
    EXPECT_EQ(ids(collect_event_rows(request)), (std::vector<std::string>{"1/a", "1/c"}));
}

TEST(EventRowsCollection, AppendedEventsAreInsertedInRowOrder) {
    auto sources = two_kinds();
    EventRowsRequest first{.sources = sources,
                           .intervals = {{.outing = 1, .start = 0, .end = 100}}};
    const EventRows old_rows = collect_event_rows(first);
    // Taken before the insertion below, so the two counts show the recorded source growing from 2
    // to 4 events.
    const SourceCounts old_counts = event_source_counts(sources);

    ASSERT_TRUE(sources[0].events.insert_many({event("r0", 0.5), event("late", 200)}).has_value());
    const SourceCounts counts = event_source_counts(sources);
    ASSERT_TRUE(incremental_collection("q", "q", counts, old_counts));
    // Event r0 at 0.5 s has to go in front of the old rows, so appending at the end would not do.
    // The event at 200 s lies past the interval's end at 100 and is left out.
    EventRowsRequest next{.old_rows = old_rows,
                          .sources = sources,
                          .intervals = first.intervals,
                          .old_counts = old_counts,
                          .incremental = true};
    EXPECT_EQ(ids(collect_event_rows(next)),
              (std::vector<std::string>{"1/r0", "1/r1", "1/s1", "1/r2"}));
    EXPECT_EQ(old_rows.size(), 3u);  // the old list is not touched
}

TEST(EventRowsCollection, ModeIsFromScratchWhenSourcesOrQueryChange) {
    const SourceCounts old_counts = {{"1:recorded", 2}, {"1:a:0:1", 1}};
    struct Case {
        const char* name;
        std::string query;
        SourceCounts counts;
        bool incremental;
    };
    // Growth under the same keys and query may be added to the old rows. A changed key means other
    // events even when the count is equal, an added source counts even with no events, and fewer
    // events cannot come from appending.
    const std::vector<Case> cases = {
        {"same", "q", old_counts, true},
        {"grown", "q", {{"1:recorded", 3}, {"1:a:0:1", 1}}, true},
        {"query changed", "other", old_counts, false},
        {"new detector result", "q", {{"1:recorded", 2}, {"1:a:0:2", 1}}, false},
        {"source added", "q", {{"1:recorded", 2}, {"1:a:0:1", 1}, {"2:recorded", 0}}, false},
        {"shrunk", "q", {{"1:recorded", 1}, {"1:a:0:1", 1}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(incremental_collection(c.query, "q", c.counts, old_counts), c.incremental)
            << c.name;
}

TEST(EventRowsCollection, KeysChangeWithEventsButTheQueryKeyOnlyWithIntervalsAndFilter) {
    auto sources = two_kinds();
    const std::vector<ScopeInterval> intervals = {{.outing = 1, .start = 0, .end = 5}};
    widgets::Filter filter;
    const auto before = event_rows_keys(sources, intervals, filter);
    // The new event lies inside the interval and changes the request key, but the query key has to
    // stay: a changed query would force a collection from scratch each time an event arrives.
    ASSERT_TRUE(sources[0].events.insert(event("n", 3)).has_value());
    const auto grown = event_rows_keys(sources, intervals, filter);
    EXPECT_NE(grown.request, before.request);
    EXPECT_EQ(grown.query, before.query);
    filter.scope = widgets::EventScope::All;
    EXPECT_NE(event_rows_keys(sources, intervals, filter).query, before.query);
}

TEST(EventRowsCollection, LapSegmentsAreClippedToTheWindow) {
    struct Case {
        const char* name;
        double window_start;
        double window_end;
        std::optional<ScopeInterval> interval;
    };
    // A lap from 100 s to 190 s of outing time: lap time t is outing time t + 100.
    const std::vector<Case> cases = {
        {"whole lap", 0, 90, ScopeInterval{7, 100, 190}},
        {"part", 10, 20, ScopeInterval{7, 110, 120}},
        {"outside", 95, 120, std::nullopt},
        {"nan end", 10, std::nan(""), ScopeInterval{7, 110, 190}},
    };
    // The -100 turns outing time into lap time. The window 10 to 20 becomes 110 to 120, and 95 to
    // 120 becomes 195 to 220, which begins after the lap's end at 190 and gives no interval. A NaN
    // end sets no limit, so 190 remains.
    for (const Case& c : cases)
        EXPECT_EQ(clip_lap_segment(7, 100, 190, -100, c.window_start, c.window_end), c.interval)
            << c.name;
}

TEST(EventRowsCollection, EqualTimestampsAreOrderedByIdAndNanHasAPlace) {
    auto row = [](std::string id, double time) {
        return EventRow{.event = std::make_shared<const telemetry::TelemetryEvent>(event(id, time)),
                        .outing = 1};
    };
    EXPECT_TRUE(event_row_before(row("a", 1), row("b", 1)));
    // The time decides before the id: z at -1 comes ahead of a at 0.
    EXPECT_TRUE(event_row_before(row("z", -1), row("a", 0)));
    // A plain comparison with NaN is false in both directions, which would leave sorting without a
    // consistent order; NaN is therefore placed after the numbers.
    EXPECT_TRUE(event_row_before(row("a", 1e9), row("a", std::nan(""))));
    // The two rows hold separately allocated events, so sameness cannot rest on the pointer.
    EXPECT_TRUE(same_event_row(row("a", 2), row("a", 2)));
}

}  // namespace
}  // namespace kelvanor::desk
