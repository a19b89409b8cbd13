#include "kelvanor-desk/orsolt_cloud/event_card.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// Noon UTC falls on the same local day in every zone within twelve hours of it.
TEST(EventCardDates, TheDatesAreWrittenAsShortlyAsTheirDaysAllow) {
    struct Case {
        const char* starts;
        const char* ends;
        const char* shown;
    };
    const Case cases[] = {
        {"2025-03-05T12:00:00Z", "2025-03-05T12:30:00Z", "5 Mar 2025"},
        {"2025-03-03T12:00:00Z", "2025-03-05T12:00:00Z", "3\u20135 Mar 2025"},
        {"2025-02-28T12:00:00Z", "2025-03-02T12:00:00Z", "28 Feb\u20132 Mar 2025"},
        {"2024-12-30T12:00:00Z", "2025-01-02T12:00:00Z", "30 Dec 2024\u20132 Jan 2025"},
        {"soon", "later", "soon to later"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_event_dates(c.starts, c.ends), c.shown) << c.starts;
}

TEST(EventCardDates, TheDayCounterCountsWholeDaysFromTheStartWithinTheEvent) {
    using namespace std::chrono;
    const auto at = [](const char* text) { return *parse_rfc3339(text); };
    const std::string friday = "2025-06-06T09:00:00Z";
    const std::string sunday = "2025-06-08T18:00:00Z";
    struct Case {
        const char* now;
        EventDayCounter counter;
    };
    const Case cases[] = {{"2025-06-01T00:00:00Z", {1, 3}},
                          {"2025-06-07T10:00:00Z", {2, 3}},
                          {"2025-06-08T17:00:00Z", {3, 3}},
                          {"2025-07-01T00:00:00Z", {3, 3}}};
    for (const Case& c : cases)
        EXPECT_EQ(event_day_counter(friday, sunday, at(c.now)), c.counter) << c.now;
    EXPECT_EQ(event_day_counter(sunday, friday, at("2025-06-07T10:00:00Z")),
              (EventDayCounter{1, 1}))
        << "an end before the start";
    EXPECT_FALSE(event_day_counter("soon", sunday, at("2025-06-07T10:00:00Z")));
}

}  // namespace
}  // namespace kelvanor::desk
