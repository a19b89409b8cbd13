/*
 * Turns an event's published timetable into days and texts ready for display, without drawing
 * anything. schedule_days builds the list of days, chosen_schedule_day picks the index to show,
 * and ordered_schedule_items sorts a day's entries by the text that schedule_start_text gives.
 * Other functions supply labels, durations and the session running now. The event's range is cut
 * into UTC days, and text that does not parse leads to an empty optional or a fallback.
 */
#include "kelvanor-desk/orsolt_cloud/event_schedule.hpp"

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <map>

namespace kelvanor::desk {
namespace {

namespace chr = std::chrono;

constexpr const char* no_time = "\u2014";

// Reads between `min_digits` and `max_digits` digits at `at` into `value`.
bool read_number(std::string_view text, std::size_t& at, std::size_t min_digits,
                 std::size_t max_digits, int& value) {
    // Stops at max_digits even if more digits follow: "123" read with a maximum of 2 gives 12 and
    // leaves the "3" to the caller. at and value change only on success. The callers ask for at
    // most four digits, so the number fits an int.
    std::size_t end = at;
    while (end < text.size() && end - at < max_digits && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end - at < min_digits)
        return false;
    std::from_chars(text.data() + at, text.data() + end, value);
    at = end;
    return true;
}

bool read_char(std::string_view text, std::size_t& at, char expected) {
    if (at >= text.size() || text[at] != expected)
        return false;
    ++at;
    return true;
}

std::optional<chr::sys_days> parse_date(std::string_view text) {
    std::size_t at = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    if (!read_number(text, at, 4, 4, year) || !read_char(text, at, '-') ||
        !read_number(text, at, 2, 2, month) || !read_char(text, at, '-') ||
        !read_number(text, at, 2, 2, day) || at != text.size())
        return std::nullopt;
    const chr::year_month_day date{chr::year(year), chr::month(static_cast<unsigned>(month)),
                                   chr::day(static_cast<unsigned>(day))};
    // Well-formed digits can still name no real day. "2024-02-30" gets this far, and converting it
    // would silently give 1 March.
    if (!date.ok())
        return std::nullopt;
    return chr::sys_days(date);
}

std::string format_date(chr::sys_days day) {
    const chr::year_month_day date(day);
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

// Seconds since midnight of "%H:%M:%S", else of "%H:%M".
std::optional<int> parse_time_of_day(std::string_view text) {
    // "9:05" fails the first pass for want of a second colon, then gives 9 * 3600 + 5 * 60 = 32700
    // in the second. A seconds value of 60 is accepted, which admits a leap second.
    for (const bool with_seconds : {true, false}) {
        std::size_t at = 0;
        int hours = 0;
        int minutes = 0;
        int seconds = 0;
        bool read = read_number(text, at, 1, 2, hours) && read_char(text, at, ':') &&
                    read_number(text, at, 1, 2, minutes);
        if (read && with_seconds)
            read = read_char(text, at, ':') && read_number(text, at, 1, 2, seconds);
        if (read && at == text.size() && hours <= 23 && minutes <= 59 && seconds <= 60)
            return hours * 3600 + minutes * 60 + seconds;
    }
    return std::nullopt;
}

std::optional<chr::sys_days> utc_date(std::string_view timestamp) {
    const auto instant = parse_rfc3339(timestamp);
    if (!instant)
        return std::nullopt;
    // Rounding down, not towards zero, keeps an instant before 1970 on its own day.
    return chr::floor<chr::days>(*instant);
}

}  // namespace

void group_index(const std::vector<PublishedScheduleDay>& days, ScheduleDayIndex& index) {
    // When a date is published twice, the later entry's items replace the earlier ones.
    for (const PublishedScheduleDay& day : days)
        index.insert_or_assign(std::string_view(day.date), day.items);
}

std::vector<ScheduleDay> schedule_days(std::string_view starts_at, std::string_view ends_at,
                                       const std::vector<PublishedScheduleDay>& published) {
    ScheduleDayIndex by_date;
    group_index(published, by_date);
    const auto first = utc_date(starts_at);
    const auto last = utc_date(ends_at);
    std::vector<ScheduleDay> days;
    // Without both ends of the event there is no range to walk, so the published days are returned
    // as they are, sorted by their date text, which for ISO dates is chronological.
    if (!first || !last) {
        for (const PublishedScheduleDay& day : published)
            days.push_back({day.date, day.items});
        std::ranges::stable_sort(days, {}, &ScheduleDay::date);
        return days;
    }
    // Both ends are included: an event from 3 to 5 May gives three days, and one that was not
    // published has no items. Published days outside the range are left out, and an end before the
    // start gives no days. The items can be moved because the loop visits a date once.
    for (chr::sys_days day = *first; day <= *last; day += chr::days(1)) {
        ScheduleDay shown{format_date(day), {}};
        if (const auto found = by_date.find(shown.date); found != by_date.end())
            shown.items = std::move(found->second);
        days.push_back(std::move(shown));
    }
    return days;
}

std::optional<std::size_t> chosen_schedule_day(const std::vector<ScheduleDay>& days,
                                               const std::optional<std::string>& selected,
                                               chr::sys_days today) {
    if (days.empty())
        return std::nullopt;
    if (selected) {
        for (std::size_t i = 0; i < days.size(); ++i)
            if (days[i].date == *selected)
                return i;
    }
    // A selection that is not among the days falls through to the day nearest today. The strict
    // comparison below gives a tie to the earlier index: with the 10th and the 14th listed and
    // today the 12th, both are 2 days away and the 10th wins.
    std::optional<std::size_t> nearest;
    long long nearest_distance = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const auto date = parse_date(days[i].date);
        if (!date)
            continue;
        const long long distance = std::llabs((*date - today).count());
        if (!nearest || distance < nearest_distance) {
            nearest = i;
            nearest_distance = distance;
        }
    }
    return nearest.value_or(0);
}

std::pair<std::string, std::string> schedule_day_labels(std::string_view date) {
    static constexpr std::array<const char*, 7> weekdays = {"Sun", "Mon", "Tue", "Wed",
                                                            "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto day = parse_date(date);
    if (!day)
        return {"Day", std::string(date)};
    const chr::year_month_day parts(*day);
    // c_encoding numbers Sunday as 0, which fixes the order of weekdays, while months count from
    // 1. "2024-03-05" gives "Tue" and "5 Mar".
    return {weekdays[chr::weekday(*day).c_encoding()],
            fmt::format("{} {}", static_cast<unsigned>(parts.day()),
                        months[static_cast<unsigned>(parts.month()) - 1])};
}

std::vector<ScheduleItem> ordered_schedule_items(std::vector<ScheduleItem> items) {
    // Entries with equal start texts keep their published order. One without a time sorts by the
    // dash, whose UTF-8 bytes compare above digits, so it follows the timed ones.
    std::ranges::stable_sort(items, {}, schedule_start_text);
    return items;
}

std::string schedule_start_text(const ScheduleItem& item) {
    if (item.start_time)
        return *item.start_time;
    return item.time.value_or(no_time);
}

std::string schedule_end_text(const ScheduleItem& item) {
    if (item.end_time)
        return *item.end_time;
    // A start without an end leaves the end blank, while an entry with a bare time, or none, gets
    // the dash. format_schedule_item_duration makes the same distinction.
    return item.start_time ? std::string() : std::string(no_time);
}

std::string format_schedule_item_duration(const ScheduleItem& item) {
    if (item.start_time && !item.end_time)
        return {};
    const std::optional<std::string>& start_text = item.start_time ? item.start_time : item.time;
    const auto start = start_text ? parse_time_of_day(*start_text) : std::nullopt;
    const auto end = item.end_time ? parse_time_of_day(*item.end_time) : std::nullopt;
    if (!start || !end || *end <= *start)
        return no_time;
    // From "09:15" to "10:45:30" is 5430 seconds, written "1h 30m 30s". Zero parts are skipped,
    // and as the difference is above zero, at least one part remains.
    const int seconds = *end - *start;
    std::string text;
    auto part = [&text](int value, char unit) {
        if (value == 0)
            return;
        if (!text.empty())
            text += ' ';
        text += fmt::format("{}{}", value, unit);
    };
    part(seconds / 3600, 'h');
    part(seconds % 3600 / 60, 'm');
    part(seconds % 60, 's');
    return text;
}

std::optional<std::string> current_session_id(const std::vector<EventSession>& sessions,
                                              chr::system_clock::time_point now) {
    for (const EventSession& session : sessions) {
        const auto start = parse_rfc3339(session.starts_at);
        const auto end = parse_rfc3339(session.ends_at);
        // The end is excluded, so when one session stops as the next starts, the next one counts.
        // If sessions overlap, the first in the list wins.
        if (start && end && *start <= now && now < *end)
            return session.id;
    }
    return std::nullopt;
}

bool is_current_schedule_item(const ScheduleItem& item,
                              const std::optional<std::string>& current_session) {
    // Both ids must be present: comparing the two optionals directly would mark entries without a
    // session whenever no session is running.
    return item.session_id && current_session && *item.session_id == *current_session;
}

}  // namespace kelvanor::desk
