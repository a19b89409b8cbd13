/*
 * Checks single events and the collection that holds them. Event tests cover validation, clipping
 * to a window, derived identities and filter matching. Collection tests insert batches, then read
 * them back by time window, by page and in time order, and compare larger results with a plain
 * scan. Two helpers keep this short: one builds an event from a few values, the other reduces a
 * result to its identities so that content and order are compared together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "telemetry-lib/telemetry_files/event_filter.hpp"
#include "telemetry-lib/telemetry_files/telemetry_events.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::telemetry {
namespace {

// Without an end the event is an instant. An end equal to the start is a different value, although
// both are valid.
TelemetryEvent event(std::string id, double start, std::optional<double> end = std::nullopt,
                     std::string type = "flag") {
    TelemetryEvent e;
    e.id = std::move(id);
    e.timestamp = start;
    e.end_timestamp = end;
    e.event_type = std::move(type);
    return e;
}

std::vector<std::string> ids(const std::vector<EventHandle>& events) {
    std::vector<std::string> result;
    for (const auto& e : events) {
        result.push_back(e->id);
    }
    return result;
}

TEST(TelemetryEvent, ValidationTable) {
    struct Case {
        TelemetryEvent event;
        std::optional<std::string> problem;
    };
    const std::string empty_msg = "event identity and type must not be empty";
    const std::string limit_msg =
        "event exceeds the identity/type (256), text (16384), or unit (128) byte limit";
    const std::string time_msg = "event timestamps must be finite and ordered";
    // The limits are inclusive, so the table tests both sides of some: 16384 bytes of text pass
    // and 16385 fail, as do 256 and 257 bytes of identity.
    TelemetryEvent long_text = event("a", 0);
    long_text.text = std::string(16385, 'x');
    TelemetryEvent max_text = event("a", 0);
    max_text.text = std::string(16384, 'x');
    TelemetryEvent long_unit = event("a", 0);
    long_unit.value = EventValue{1.0, std::string(129, 'u')};
    TelemetryEvent nan_value = event("a", 0);
    nan_value.value = EventValue{std::nan(""), "m"};
    // An absent problem means the event is valid. Blank space is judged differently in the two
    // fields: an identity of three spaces passes, while a type made only of white space counts as
    // empty.
    const std::vector<Case> cases = {
        {event("", 0), empty_msg},
        {event("a", 0, std::nullopt, " \t\xE3\x80\x80"), empty_msg},  // ideographic space too
        {event("   ", 0), std::nullopt},
        {event(std::string(256, 'i'), 0), std::nullopt},
        {event(std::string(257, 'i'), 0), limit_msg},
        {event("a", 0, std::nullopt, std::string(257, 't')), limit_msg},
        {max_text, std::nullopt},
        {long_text, limit_msg},
        {long_unit, limit_msg},
        {event("a", 5, 5), std::nullopt},
        {event("a", 5, 4), time_msg},
        {event("a", std::numeric_limits<double>::infinity()), time_msg},
        {event("a", 0, std::nan("")), time_msg},
        {nan_value, "event value must be finite"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].event.validate(), cases[i].problem) << "case " << i;
    }
}

TEST(TelemetryEvents, InsertSkipsIdenticalAndRefusesConflictingBatches) {
    TelemetryEvents events;
    auto added = events.insert(event("a", 1));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->size(), 1u);
    EXPECT_EQ(events.change_counter(), 1u);

    // Inserting an equal event again succeeds but adds nothing, and the change counter stays put,
    // so it moves only when the content does.
    added = events.insert(event("a", 1));
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->empty());
    EXPECT_EQ(events.change_counter(), 1u);

    const TelemetryEvents before = events;
    // The two events named b differ in time, so the batch contradicts itself. It is refused whole:
    // c, valid on its own and placed before the conflict, is not stored either.
    auto refused = events.insert_many({event("b", 2), event("c", 3), event("b", 9)});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "conflicting event identity b");
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(events.change_counter(), 1u);
    EXPECT_FALSE(events.find("c"));

    // Equal events within one batch are no conflict. They collapse into one, and the result lists
    // just what was added.
    added = events.insert_many({event("d", 4), event("d", 4)});
    ASSERT_TRUE(added);
    EXPECT_EQ(ids(*added), std::vector<std::string>{"d"});
    EXPECT_EQ(events.size(), 2u);
    // Copies are unchanged by later inserts.
    EXPECT_EQ(before.size(), 1u);
    EXPECT_FALSE(before.find("d"));
    EXPECT_EQ(before.page(0, 10).size(), 1u);
    EXPECT_EQ(before.by_time().size(), 1u);
}

TEST(TelemetryEvents, WindowQueriesAreClosedAndOrderedByTimeThenIdentity) {
    TelemetryEvents events;
    // The insertion order differs from the time order, so the queries below show which of the two
    // they follow. The events ab and a share a time, which leaves their identities to decide.
    ASSERT_TRUE(events.insert_many({event("late", 20), event("ab", 10), event("a", 10),
                                    event("span", 0, 5), event("instant", 5)}));
    // Both ends of the window count: span runs from 0 to 5 and touches it at 5, and the events at
    // 10 belong to it too.
    EXPECT_EQ(ids(events.events_in(5, 10)),
              (std::vector<std::string>{"span", "instant", "a", "ab"}));
    EXPECT_EQ(ids(events.events_in(10, 10)), (std::vector<std::string>{"a", "ab"}));
    EXPECT_TRUE(events.events_in(11, 19).empty());
    EXPECT_TRUE(events.events_in(6, 5).empty());
    auto walk = events.overlapping(4, 12);
    std::vector<std::string> walked;
    while (auto e = walk.next()) {
        walked.push_back(e->id);
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"span", "instant", "a", "ab"}));
    EXPECT_EQ(ids(events.by_time()),
              (std::vector<std::string>{"span", "instant", "a", "ab", "late"}));
    // Pages follow the order of insertion: positions 1 and 2 hold ab and a, although a comes first
    // by time.
    EXPECT_EQ(ids(events.page(1, 2)), (std::vector<std::string>{"ab", "a"}));
    // In 64 bits, offset 4 plus the largest count would wrap round to 3. The page must instead
    // stop at the end and return the fifth event alone.
    EXPECT_EQ(ids(events.page(4, std::numeric_limits<std::uint64_t>::max())),
              std::vector<std::string>{"instant"});
    EXPECT_TRUE(events.page(5, 1).empty());
    EXPECT_EQ(*events.event_types(), EventTypeSet{"flag"});
}

TEST(TelemetryEvents, TreeStaysBalancedAndQueriesMatchAScan) {
    TelemetryEvents events;
    std::vector<TelemetryEvent> all;
    for (int i = 0; i < 2000; ++i) {
        // Event i starts at i * 0.5 and lasts i % 7, so event 9 runs from 4.5 to 6.5. Many events
        // overlap, and every seventh has zero length.
        all.push_back(event("e" + std::to_string(i), i * 0.5, i * 0.5 + (i % 7)));
    }
    for (const auto& e : all) {
        ASSERT_TRUE(events.insert(e));
    }
    EXPECT_EQ(events.size(), 2000u);
    // The windows are a single point at the very start, a stretch in the middle, one that begins
    // just before the last start at 999.5, and one before all events.
    const std::vector<std::pair<double, double>> windows = {
        {0, 0}, {100, 103}, {999, 2000}, {-5, -1}};
    for (const auto& [start, end] : windows) {
        std::size_t expected = 0;
        for (const auto& e : all) {
            if (e.timestamp <= end && e.effective_end() >= start) {
                ++expected;
            }
        }
        EXPECT_EQ(events.events_in(start, end).size(), expected);
    }
    // Insertion in time order must not degenerate into a list.
    std::vector<EventHandle> unused;
    EventIntervalTree root;
    for (const auto& e : all) {
        root = EventIntervalNode::insert(root, std::make_shared<const TelemetryEvent>(e));
    }
    // A binary tree of 2000 nodes needs at least 11 levels, since 10 levels hold only 1023. The
    // bound leaves little slack, while a list would be 2000 high.
    EXPECT_LE(tree_height(root), 12u);
}

TEST(TelemetryEvent, ClipToWindowShiftsAndKeepsInstants) {
    // The event from 10 to 20 is first cut to the window, 12 to 15, and then shifted by the origin
    // 12, which gives 0 to 3.
    auto clipped = event("i", 10, 20).clip_to_window(12, 15, 12);
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->timestamp, 0);
    EXPECT_EQ(clipped->end_timestamp, 3);
    EXPECT_FALSE(event("i", 5).clip_to_window(6, 9, 0));
    // An instant inside the window is only shifted, 7 - 1 = 6, and gets no end.
    auto instant = event("i", 7).clip_to_window(6, 9, 1);
    ASSERT_TRUE(instant);
    EXPECT_EQ(instant->timestamp, 6);
    EXPECT_FALSE(instant->end_timestamp);
}

TEST(TelemetryEvent, ProjectedIdentityHashesNamespaceZeroAndIdentity) {
    const std::string id = derive_projected_event_id("joined:3", "lap");
    // The prefix "projected:" has 10 characters and a SHA-256 digest in hex has 64.
    EXPECT_EQ(id.size(), 74u);
    EXPECT_EQ(id, derive_projected_event_id("joined:3", "lap"));
    EXPECT_NE(id, derive_projected_event_id("joined:4", "lap"));
    // The length is given explicitly because the text contains a zero byte: 8 characters, the zero
    // and 3 more make 12. Without it the view would end at the zero and leave out the identity.
    EXPECT_EQ(id, "projected:" + to_hex(sha256(std::string_view("joined:3\0lap", 12))));
}

// The same filter is changed step by step, so conditions set earlier stay in force unless they are
// overwritten or reset.
TEST(EventFilter, MatchesEveryCondition) {
    TelemetryEvent e = event("x", 0, std::nullopt, "Pit Stop");
    e.text = "Driver ÄNDERUNG";
    EventFilter filter;
    EXPECT_TRUE(filter.matches(e));
    // This text occurs only in the event type and the next one only in the event text, so both
    // fields are searched, and without regard to case.
    filter.text = "pit";
    EXPECT_TRUE(filter.matches(e));
    filter.text = "änderung";
    EXPECT_TRUE(filter.matches(e));
    // Letters beyond Latin-1 lower-case too (Vietnamese, Armenian, full width).
    TelemetryEvent other = event("y", 0, std::nullopt, "vòng \u1EC7 \u0561 \uFF41");
    EventFilter wide;
    wide.text = "\u1EC6 \u0531 \uFF21";
    EXPECT_TRUE(wide.matches(other));
    // Types, unlike the text condition, must match in case as well.
    filter.types = {"pit stop"};
    EXPECT_FALSE(filter.matches(e));
    filter.types = {"Pit Stop"};
    EXPECT_TRUE(filter.matches(e));
    // A bound on the value rules out an event that has no value, rather than being ignored for it.
    filter.min_value = 1.0;
    EXPECT_FALSE(filter.matches(e));  // no value
    e.value = EventValue{2.0, "s"};
    EXPECT_TRUE(filter.matches(e));
    // Both bounds apply together: 2.0 meets the minimum of 1.0 but exceeds 1.5.
    filter.max_value = 1.5;
    EXPECT_FALSE(filter.matches(e));
    filter.max_value.reset();
    filter.unit = "m";
    EXPECT_FALSE(filter.matches(e));
    filter.unit = "s";
    EXPECT_TRUE(filter.matches(e));
}

}  // namespace
}  // namespace kelvanor::telemetry
