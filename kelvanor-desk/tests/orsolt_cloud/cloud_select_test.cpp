/*
 * Table-driven checks of the pure logic behind the cloud selection screen: label matching, the
 * initial browse state of a collection, and the timestamps that bound a day. Each test walks its
 * own local table and shares no state with the others, so a new case is normally just a new row.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"
#include "kelvanor-desk/orsolt_cloud/collection_browse_state.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(CloudSelectOption, MatchesALowerCasedSubstringOfTheLabel) {
    struct Case {
        const char* label;
        const char* query;
        bool matches;
    };
    // Queries are written in lower case, while labels keep their own case. Folding has to reach
    // beyond ASCII, since "éco" must find "ÉCOLE Racing". Spaces count, so "spa" misses "S pa",
    // and an empty query matches.
    const std::vector<Case> cases = {
        {"Circuit de SPA", "spa", true}, {"SPA Francorchamps", "franc", true},
        {"S pa", "spa", false},          {"Anything", "", true},
        {"ÉCOLE Racing", "éco", true},   {"Monza", "monza!", false},
        {"Ørsted Team", "ørs", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CloudSelectOption option{.value = "v", .label = c.label};
        EXPECT_EQ(option.matches(c.query), c.matches);
    }
}

TEST(CollectionBrowseState, EachCollectionStartsWithItsSearchFiltersAndSort) {
    struct Case {
        std::uint8_t kind;
        const char* placeholder;
        const char* sort_key;
        bool laps_or_outings;
    };
    const std::vector<Case> cases = {
        {0, "Search Track Definition names", "updatedAt", false},
        {1, "Search lap names", "recordedAt", true},
        {2, "Search outing names or tracks", "startTimestamp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placeholder);
        CollectionBrowseState state = CollectionBrowseState::make(c.kind);
        EXPECT_EQ(state.search.placeholder, c.placeholder);
        EXPECT_EQ(state.sort_key, c.sort_key);
        EXPECT_TRUE(state.sort_descending);
        // One flag drives both expectations: kinds 1 and 2 carry an extra filter and a date range,
        // kind 0 has neither.
        EXPECT_EQ(state.extra_filter.has_value(), c.laps_or_outings);
        EXPECT_EQ(state.date_range.has_value(), c.laps_or_outings);
        if (state.date_range) {
            EXPECT_FALSE(state.date_range->start || state.date_range->end);
        }
        // ASSERT ends the test here on a wrong size, so the indexing below cannot run past the
        // options.
        ASSERT_EQ(state.track_select.options.size(), 1u);
        EXPECT_EQ(state.track_select.options[0].label, "All tracks");
        EXPECT_EQ(state.track_select.options[0].value, "");
        EXPECT_EQ(state.request_counter, 0u);
    }
    // The death check runs the call in a child process and matches the message against its stderr.
    EXPECT_DEATH(CollectionBrowseState::make(3), "unknown cloud collection kind 3");
}

TEST(CollectionDayBound, CoversTheWholeDayInUtc) {
    struct Case {
        telemetry::CalendarDate date;
        bool end;
        const char* bound;
    };
    // The end bound is the day's last millisecond, not the next midnight. Year 999 is padded to
    // "0999", keeping the year four digits wide.
    const std::vector<Case> cases = {
        {{2024, 2, 29}, false, "2024-02-29T00:00:00.000Z"},
        {{2024, 2, 29}, true, "2024-02-29T23:59:59.999Z"},
        {{2025, 5, 3}, true, "2025-05-03T23:59:59.999Z"},
        {{999, 1, 1}, false, "0999-01-01T00:00:00.000Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(collection_day_bound(c.date, c.end), c.bound);
}

}  // namespace
}  // namespace kelvanor::desk
