/*
 * Runs a table of filter lists through validate_event_filter_alternatives and compares each
 * outcome with the expected text. The builders each make a filter with one property set, so a case
 * meets one rule at a time, and verdict flattens success and failure into one string so that both
 * kinds fit the same table.
 */
#include "kelvanor-desk/events/event_filter_checks.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk {
namespace {

using application::records::widgets::EventFilter;

std::string verdict(const std::vector<EventFilter>& filters) {
    auto checked = validate_event_filter_alternatives(filters);
    // Failures are compared by their full message, so rewording one in the validator means
    // changing the table below too.
    return checked ? "valid" : checked.error().message;
}

EventFilter with_types(std::size_t count) {
    EventFilter filter;
    filter.types.assign(count, "T");
    return filter;
}

EventFilter with_text(std::size_t bytes) {
    EventFilter filter;
    filter.text.assign(bytes, 'x');
    return filter;
}

EventFilter with_bounds(std::optional<double> min_value, std::optional<double> max_value) {
    EventFilter filter;
    filter.min_value = min_value;
    filter.max_value = max_value;
    return filter;
}

TEST(EventFilterChecks, LimitsHoldAtTheirBoundaries) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::vector<EventFilter> filters;
        std::string verdict;
    };
    // Text is limited across the whole list, not per filter: 16,000 + 384 = 16,384 bytes, exactly
    // 16 * 1024, passes, and one more byte fails although neither filter is near the limit alone.
    const std::vector<Case> cases = {
        {"none", {}, "valid"},
        {"32 alternatives", std::vector<EventFilter>(32), "valid"},
        {"33 alternatives", std::vector<EventFilter>(33),
         "Use at most 32 alternative event filters."},
        {"64 types", {with_types(64)}, "valid"},
        {"65 types", {with_types(65)}, "Use at most 64 event types per filter."},
        {"16384 bytes", {with_text(16'000), with_text(384)}, "valid"},
        {"16385 bytes",
         {with_text(16'000), with_text(385)},
         "Event filter text is limited to 16 KiB."},
        {"equal bounds", {with_bounds(1, 1)}, "valid"},
        {"inverted bounds",
         {with_bounds(2, 1)},
         "The minimum event value cannot exceed the maximum."},
        {"infinite bound", {with_bounds(std::nullopt, inf)}, "Event value bounds must be finite."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict(c.filters), c.verdict) << c.name;
}

}  // namespace
}  // namespace kelvanor::desk
