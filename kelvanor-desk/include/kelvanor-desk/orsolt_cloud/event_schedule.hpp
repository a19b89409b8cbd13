#pragma once
// The timetable of the current event as the Current Event tab lays it out: one day for every
// calendar day of the event (UTC), the day shown first, each day's entries in start order, and
// the texts of an entry's Start, End and Duration cells.

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanor::desk {

using ScheduleItem = application::records::cloud_catalog::EventScheduleItem;
using PublishedScheduleDay = application::records::cloud_catalog::EventScheduleDay;

struct ScheduleDay {
    std::string date;  // "%Y-%m-%d" when it came from the event's dates
    std::vector<ScheduleItem> items;
};

// The entries of each published day by its date text. The keys borrow the days' date texts, so
// the index lives no longer than the days it was made from.
using ScheduleDayIndex = std::map<std::string_view, std::vector<ScheduleItem>, std::less<>>;

// Adds a copy of every day's entries under its date; a later day of a date already indexed
// replaces the entries that date had.
void group_index(const std::vector<PublishedScheduleDay>& days, ScheduleDayIndex& index);

// Every day from the event's start date to its end date, with the entries published for it; the
// published days sorted by date text when either timestamp does not parse; none when the event
// ends on a date before its start.
std::vector<ScheduleDay> schedule_days(std::string_view starts_at, std::string_view ends_at,
                                       const std::vector<PublishedScheduleDay>& published);

// The day the person picked when it is one of `days`, else the parsable day nearest to today
// (the earlier on a tie), else the first; none without days.
std::optional<std::size_t> chosen_schedule_day(const std::vector<ScheduleDay>& days,
                                               const std::optional<std::string>& selected,
                                               std::chrono::sys_days today);

// The weekday and the day of the month ("Mon", "8 Jun"), or "Day" and the text as it is.
std::pair<std::string, std::string> schedule_day_labels(std::string_view date);

// The entries ordered by their Start text as bytes, keeping the published order among equals.
std::vector<ScheduleItem> ordered_schedule_items(std::vector<ScheduleItem> items);

std::string schedule_start_text(const ScheduleItem& item);
std::string schedule_end_text(const ScheduleItem& item);
// "1h 30m", "45m", "20s"; empty while an entry has a start but no end yet; "—" when the times
// do not give a positive length within the day.
std::string format_schedule_item_duration(const ScheduleItem& item);

using EventSession = application::records::cloud_catalog::EventSessionSummary;

// The first session running at `now` (its start not after it, its end after it); a session
// whose times do not parse is never running.
std::optional<std::string> current_session_id(const std::vector<EventSession>& sessions,
                                              std::chrono::system_clock::time_point now);

// An entry of the session running now; one without a session is never current.
bool is_current_schedule_item(const ScheduleItem& item,
                              const std::optional<std::string>& current_session);

}  // namespace kelvanor::desk
