// The current event's timetable: its days, the day shown first, the entries' order and texts.

#include "kelvanor-desk/orsolt_cloud/event_schedule.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace chr = std::chrono;

// June 2026 is the shared calendar here, with 8 June a Monday. The result is a whole day in UTC,
// the form the day chooser takes for today.
chr::sys_days june(unsigned day) {
    return chr::sys_days(chr::year(2026) / chr::June / chr::day(day));
}

// The optional arguments stay unset unless given, so entry("g", "09:00") has a start, no end and
// no separate time.
ScheduleItem entry(std::string id, std::optional<std::string> start,
                   std::optional<std::string> end = std::nullopt,
                   std::optional<std::string> time = std::nullopt) {
    ScheduleItem made;
    made.id = std::move(id);
    // Reads made.id, not the parameter, which the line above has moved from.
    made.title = made.id;
    made.start_time = std::move(start);
    made.end_time = std::move(end);
    made.time = std::move(time);
    return made;
}

PublishedScheduleDay published(std::string date, std::vector<ScheduleItem> items = {}) {
    return {.date = std::move(date), .items = std::move(items)};
}

std::vector<std::string> dates(const std::vector<ScheduleDay>& days) {
    std::vector<std::string> out;
    for (const ScheduleDay& day : days)
        out.push_back(day.date);
    return out;
}

TEST(EventSchedule, DaysSpanTheEventsUtcDatesAndFallBackToThePublishedOnes) {
    // 09:00 at +02:00 is 07:00 UTC, still 7 June, so the span runs from 7 to 9 June. Each date in
    // it gets a day even when nothing was published for it. The published 8 June fills the middle
    // one, and 12 June lies past the end and is dropped.
    const auto spanned = schedule_days("2026-06-07T09:00:00+02:00", "2026-06-09T18:00:00Z",
                                       {published("2026-06-08", {entry("a", "10:00")}),
                                        published("2026-06-12", {entry("b", "10:00")})});
    EXPECT_EQ(dates(spanned), (std::vector<std::string>{"2026-06-07", "2026-06-08", "2026-06-09"}));
    EXPECT_TRUE(spanned[0].items.empty());
    ASSERT_EQ(spanned[1].items.size(), 1U);
    EXPECT_TRUE(spanned[2].items.empty()) << "a day outside the event is not shown";

    // A start late in the day elsewhere is the next day in UTC.
    EXPECT_EQ(dates(schedule_days("2026-06-07T23:30:00-02:00", "2026-06-08T10:00:00Z", {})),
              (std::vector<std::string>{"2026-06-08"}));

    EXPECT_TRUE(schedule_days("2026-06-09T09:00:00Z", "2026-06-07T09:00:00Z",
                              {published("2026-06-08", {entry("a", "10:00")})})
                    .empty())
        << "an event that ends before it starts has no timetable";

    // "soon" is no date-time, so no span can be worked out and the published dates stand in. They
    // are given as 9 then 7 June and must come back in date order.
    const auto fallback = schedule_days("soon", "2026-06-09T18:00:00Z",
                                        {published("2026-06-09"), published("2026-06-07")});
    EXPECT_EQ(dates(fallback), (std::vector<std::string>{"2026-06-07", "2026-06-09"}));

    // Both bounds fall on 8 June, so there is one day. The two published days of that date are not
    // merged: the second's entry replaces the first's.
    const auto repeated = schedule_days("2026-06-08T00:00:00Z", "2026-06-08T23:00:00Z",
                                        {published("2026-06-08", {entry("first", "09:00")}),
                                         published("2026-06-08", {entry("second", "09:00")})});
    ASSERT_EQ(repeated.size(), 1U);
    ASSERT_EQ(repeated[0].items.size(), 1U);
    EXPECT_EQ(repeated[0].items[0].id, "second") << "the later day of one date is used";
}

TEST(EventSchedule, TheDayIndexKeepsWhatItHeldAndTakesTheLaterDayOfADate) {
    const std::vector<PublishedScheduleDay> earlier = {
        published("2026-06-07", {entry("a", "09:00")})};
    const std::vector<PublishedScheduleDay> later = {
        published("2026-06-08", {entry("b", "09:00")}),
        published("2026-06-07", {entry("c", "09:00"), entry("d", "10:00")}),
        published("2026-06-08", {})};
    ScheduleDayIndex index;
    // Both calls fill the same index. The first leaves 7 June with entry a; the second must add 8
    // June and overwrite 7 June without clearing the index first.
    group_index(earlier, index);
    group_index(later, index);
    ASSERT_EQ(index.size(), 2U);
    // Two entries, not three: c and d take the place of a instead of joining it.
    ASSERT_EQ(index.at("2026-06-07").size(), 2U);
    EXPECT_EQ(index.at("2026-06-07")[0].id, "c");
    EXPECT_TRUE(index.at("2026-06-08").empty()) << "an empty later day still replaces";
    EXPECT_EQ(later[1].items.size(), 2U) << "the index copies the entries";
}

TEST(EventSchedule, ThePickedDayElseTheNearestToTodayIsShown) {
    const std::vector<ScheduleDay> days = {
        {"2026-06-07", {}}, {"2026-06-08", {}}, {"2026-06-09", {}}};
    // With 8 June missing, 7 and 9 June are both one day away from june(8), which sets up the tie.
    const std::vector<ScheduleDay> gapped = {{"2026-06-07", {}}, {"2026-06-09", {}}};
    const std::vector<ScheduleDay> unparsable = {{"first", {}}, {"second", {}}};
    // The day that does not parse stands first, so a chooser that fell back to index 0 too early
    // would fail. The expected index is 1, though 20 June is twelve days from june(8).
    const std::vector<ScheduleDay> mixed = {{"later", {}}, {"2026-06-20", {}}};
    struct Case {
        const char* name;
        // Points at the lists above, which outlive the loop, so several cases can share one list
        // without copying it.
        const std::vector<ScheduleDay>* days;
        std::optional<std::string> selected;
        chr::sys_days today;
        std::size_t chosen;
    };
    // A picked day counts only if its date is in the list. 2026-07-01 is not, so the choice falls
    // back to the nearest day to 8 June, index 1. If no date parses, the first day is taken.
    for (const Case& c : {
             Case{"today inside the event", &days, std::nullopt, june(8), 1},
             Case{"two days before the start", &days, std::nullopt, june(5), 0},
             Case{"after the end", &days, std::nullopt, june(30), 2},
             Case{"a tie goes to the earlier day", &gapped, std::nullopt, june(8), 0},
             Case{"the picked day", &days, "2026-06-09", june(7), 2},
             Case{"a day of another event", &days, "2026-07-01", june(8), 1},
             Case{"no date parses", &unparsable, std::nullopt, june(8), 0},
             Case{"an unparsable day is never nearest", &mixed, std::nullopt, june(8), 1},
         })
        EXPECT_EQ(chosen_schedule_day(*c.days, c.selected, c.today), c.chosen) << c.name;
    // An empty list has no index to give, so the result is empty instead of 0.
    EXPECT_EQ(chosen_schedule_day({}, std::nullopt, june(8)), std::nullopt);
}

TEST(EventSchedule, DayLabelsNameTheWeekdayAndDate) {
    EXPECT_EQ(schedule_day_labels("2026-06-08"),
              (std::pair<std::string, std::string>{"Mon", "8 Jun"}));
    EXPECT_EQ(schedule_day_labels("2026-12-27"),
              (std::pair<std::string, std::string>{"Sun", "27 Dec"}));
    // February has no 30th, so the text has the right shape but names no day. The label then falls
    // back to "Day" with the text unchanged, just as for text that is no date.
    EXPECT_EQ(schedule_day_labels("2026-02-30"),
              (std::pair<std::string, std::string>{"Day", "2026-02-30"}));
    EXPECT_EQ(schedule_day_labels("Saturday"),
              (std::pair<std::string, std::string>{"Day", "Saturday"}));
}

TEST(EventSchedule, EntriesGoInStartOrderWithTheUntimedLast) {
    // "early" has no start time, just the separate time 09:30, which is used for sorting and puts
    // it first. "ten" and "also-ten" tie at 10:00 and must keep the order they were given in, so
    // the sort has to be stable.
    const auto ordered = ordered_schedule_items(
        {entry("ten", "10:00"), entry("none", std::nullopt),
         entry("early", std::nullopt, std::nullopt, "09:30"), entry("also-ten", "10:00")});
    std::vector<std::string> ids;
    for (const ScheduleItem& item : ordered)
        ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"early", "ten", "also-ten", "none"}));
}

TEST(EventSchedule, CellTextsAndDurations) {
    struct Case {
        ScheduleItem item;
        std::string start;
        std::string end;
        std::string duration;
    };
    // Zero units are left out of a duration: 09:00:00 to 10:00:05 is "1h 5s". An end equal to or
    // before the start gives a dash, so 23:00 to 01:00 is not taken as running past midnight.
    // Times that do not parse, such as 25:00, are still shown as written but have no duration. An
    // entry with a start and no end shows empty texts, while one with just the separate time, or
    // with no time, shows dashes.
    for (const Case& c : {
             Case{entry("a", "09:00", "10:30"), "09:00", "10:30", "1h 30m"},
             Case{entry("b", "09:00", "09:45"), "09:00", "09:45", "45m"},
             Case{entry("c", "09:00:00", "10:00:05"), "09:00:00", "10:00:05", "1h 5s"},
             Case{entry("d", "09:00:30", "09:01"), "09:00:30", "09:01", "30s"},
             Case{entry("e", "09:00", "09:00"), "09:00", "09:00", "\u2014"},
             Case{entry("f", "23:00", "01:00"), "23:00", "01:00", "\u2014"},
             Case{entry("g", "09:00"), "09:00", "", ""},
             Case{entry("h", std::nullopt, std::nullopt, "14:00"), "14:00", "\u2014", "\u2014"},
             Case{entry("i", std::nullopt, "11:00", "10:00"), "10:00", "11:00", "1h"},
             Case{entry("j", "soon", "11:00"), "soon", "11:00", "\u2014"},
             Case{entry("k", "25:00", "26:00"), "25:00", "26:00", "\u2014"},
             Case{entry("l", std::nullopt), "\u2014", "\u2014", "\u2014"},
         }) {
        EXPECT_EQ(schedule_start_text(c.item), c.start) << c.item.id;
        EXPECT_EQ(schedule_end_text(c.item), c.end) << c.item.id;
        EXPECT_EQ(format_schedule_item_duration(c.item), c.duration) << c.item.id;
    }
}

TEST(EventSchedule, OnlyTheEntryOfTheCurrentSessionIsCurrent) {
    auto session = entry("s", "09:00");
    session.session_id = "session-1";
    const auto plain = entry("p", "10:00");
    EXPECT_TRUE(is_current_schedule_item(session, "session-1"));
    EXPECT_FALSE(is_current_schedule_item(session, "session-2"));
    // With no current session nothing may be marked. The plain entry below is the trap: comparing
    // two empty optionals with == gives true, so a bare comparison would mark each entry without a
    // session.
    EXPECT_FALSE(is_current_schedule_item(session, std::nullopt));
    EXPECT_FALSE(is_current_schedule_item(plain, std::nullopt));
}

}  // namespace
}  // namespace kelvanor::desk
