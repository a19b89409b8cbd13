/*
 * Runs query_events over a fixed set of five events and checks paging, filters and refusals. run()
 * wraps the events in a source that hands out one per call and then null, so every query starts
 * again from the first event. The case tables state what differs from the defaults in Query, and
 * the loops compare ids, offsets and exact messages.
 */
#include "kelvanor-analysis-core/events/event_query.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::analysis {
namespace {

using application::Json;
using telemetry::EventFilter;
using telemetry::TelemetryEvent;

// Five events in start order: a long stint, two instants, a braking zone with a
// value and a late flag.
std::vector<telemetry::EventHandle> fixture() {
    // An event without an end is an instant; one with an end is a span.
    auto event = [](std::string id, double at, std::optional<double> end, std::string type,
                    std::optional<std::string> text, std::optional<telemetry::EventValue> value) {
        return std::make_shared<const TelemetryEvent>(TelemetryEvent{
            std::move(id), at, end, std::move(type), std::move(text), std::move(value)});
    };
    return {
        event("stint", 0.0, 100.0, "stint", std::nullopt, std::nullopt),
        event("pit", 10.0, std::nullopt, "pit_in", "Box this lap", std::nullopt),
        event("brake", 20.0, 22.0, "braking", std::nullopt, telemetry::EventValue{1.5, "g"}),
        event("lift", 30.0, std::nullopt, "lift", "short LIFT", telemetry::EventValue{0.5, "g"}),
        event("flag", 200.0, std::nullopt, "flag", std::nullopt, std::nullopt)};
}

// The defaults cover all five events, the last of which starts at 200, and leave room for them on
// one page. A case that sets one member therefore tests that member alone.
struct Query {
    double start = 0.0;
    double end = 1000.0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 10;
    std::vector<EventFilter> filters{};
};

EventFilter with_types(std::vector<std::string> types) {
    EventFilter filter;
    filter.types = std::move(types);
    return filter;
}
EventFilter with_text(std::string text) {
    EventFilter filter;
    filter.text = std::move(text);
    return filter;
}
// An empty optional leaves that side of the range open.
EventFilter with_bounds(std::optional<double> min_value, std::optional<double> max_value) {
    EventFilter filter;
    filter.min_value = min_value;
    filter.max_value = max_value;
    return filter;
}
EventFilter with_unit(std::string unit) {
    EventFilter filter;
    filter.unit = std::move(unit);
    return filter;
}

// The default deadline is the latest possible instant, so time plays no part unless a test passes
// its own.
application::Outcome run(
    const Query& query, telemetry::ExecutionInstant deadline = telemetry::ExecutionInstant::max()) {
    const auto events = fixture();
    std::size_t next = 0;
    // The source refers to the local events and counter, so it must not be called after run()
    // returns.
    const EventSource source = [&]() -> telemetry::EventHandle {
        return next < events.size() ? events[next++] : nullptr;
    };
    return query_events(source, query.start, query.end, query.offset, query.limit, query.filters,
                        standard_analysis_limits, deadline);
}

// Keeps the order of the result, so comparing with the expected ids checks the order as well.
std::vector<std::string> ids(const Json& result) {
    std::vector<std::string> out;
    for (const Json& event : result["events"]) {
        out.push_back(event["id"].get<std::string>());
    }
    return out;
}

TEST(EventQuery, PagesTheOverlappingEventsThatPassAFilter) {
    struct Case {
        std::string name;
        Query query;
        std::vector<std::string> ids;
        // Empty where the result must hold null, meaning that no further page follows.
        std::optional<std::uint64_t> next_offset;
    };
    // Ranges include both ends: brake spans 20 to 22 and still overlaps a query from 22 to 25.
    // Offsets count matches, so offset 3 with limit 2 returns the fourth and fifth, and
    // next_offset is null although the page is full. Several filters act as alternatives: flag
    // passes by its type, and brake by its value 1.5 against a minimum of 1.0. Events without a
    // value do not pass a value bound.
    const std::vector<Case> cases = {
        {"everything", {}, {"stint", "pit", "brake", "lift", "flag"}, std::nullopt},
        {"a point inside a span and on an instant",
         {.start = 10.0, .end = 10.0},
         {"stint", "pit"},
         std::nullopt},
        {"a span ending at start overlaps",
         {.start = 22.0, .end = 25.0},
         {"stint", "brake"},
         std::nullopt},
        {"a page with more to come", {.limit = 2}, {"stint", "pit"}, 2},
        {"the last page ending on the last match",
         {.offset = 3, .limit = 2},
         {"lift", "flag"},
         std::nullopt},
        {"an offset past the matches", {.offset = 9}, {}, std::nullopt},
        {"types", {.filters = {with_types({"lift", "pit_in"})}}, {"pit", "lift"}, std::nullopt},
        {"text in type or text, any case",
         {.filters = {with_text("LIFT")}},
         {"lift"},
         std::nullopt},
        {"text in the event's text", {.filters = {with_text("box")}}, {"pit"}, std::nullopt},
        {"equal bounds", {.filters = {with_bounds(1.5, 1.5)}}, {"brake"}, std::nullopt},
        {"unit compared exactly", {.filters = {with_unit("G")}}, {}, std::nullopt},
        {"alternatives",
         {.filters = {with_types({"flag"}), with_bounds(1.0, std::nullopt)}},
         {"brake", "flag"},
         std::nullopt},
        {"an empty alternative keeps all",
         {.filters = {EventFilter{}}},
         {"stint", "pit", "brake", "lift", "flag"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        auto result = run(c.query);
        // Stops the test here on an error, because the lines below read the result.
        ASSERT_TRUE(result) << c.name << ": " << result.error().message;
        EXPECT_EQ(ids(*result), c.ids) << c.name;
        EXPECT_EQ((*result)["next_offset"], c.next_offset ? Json(*c.next_offset) : Json(nullptr))
            << c.name;
        EXPECT_EQ((*result)["source_kind"], "recorded");
        // The result repeats the requested range, not the range of the events found.
        EXPECT_EQ((*result)["overlap"], Json::array({c.query.start, c.query.end}));
    }
    // The stint from 0 to 100 also covers 30 and comes first, so lift is at index 1. The event is
    // copied out because the outcome is a temporary that ends with this statement.
    const Json event = (*run({.start = 30.0, .end = 30.0}))["events"][1];
    // Compares the whole object, so an extra or missing key fails too; an instant has a null end.
    EXPECT_EQ(event, Json({{"id", "lift"},
                           {"timestamp", 30.0},
                           {"end_timestamp", nullptr},
                           {"event_type", "lift"},
                           {"text", "short LIFT"},
                           {"value", {{"value", 0.5}, {"unit", "g"}}}}));
}

TEST(EventQuery, RefusesBadRangesBoundsAndALateClock) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A bad range, limit or filter count gives this one message.
    const std::string range =
        "Use an ordered finite time range, 1–256 events and at most 32 filters.";
    struct Case {
        std::string name;
        Query query;
        std::string message;
    };
    // The second case has two faults and expects the range message, which fixes the order of the
    // checks. The 33 filters are empty, so their number alone is refused.
    const std::vector<Case> cases = {
        {"reversed", {.start = 2.0, .end = 1.0}, range},
        {"not finite, before a bad bound",
         {.start = nan, .filters = {with_bounds(nan, std::nullopt)}},
         range},
        {"limit 0", {.limit = 0}, range},
        {"limit 257", {.limit = 257}, range},
        {"33 filters", {.filters = std::vector<EventFilter>(33)}, range},
        {"bound not finite",
         {.filters = {with_bounds(std::nullopt, INFINITY)}},
         "Event value bounds must be finite."},
        {"bounds reversed",
         {.filters = {with_bounds(2.0, 1.0)}},
         "The minimum event value cannot exceed the maximum."},
    };
    for (const Case& c : cases) {
        auto result = run(c.query);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
    }
    // The largest accepted limit and filter count together, one below the refused 257 and 33.
    EXPECT_TRUE(run({.limit = 256, .filters = std::vector<EventFilter>(32)}));
    // The earliest possible instant has passed for any clock reading, so the query is late at
    // once.
    auto late = run({}, telemetry::ExecutionInstant::min());
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().code, application::ErrorCode::limit_exceeded);
}

}  // namespace
}  // namespace kelvanor::analysis
