/*
 * Converts between calendar dates and day numbers, where 1970-01-01 is day 0, and shifts a
 * date-time by going through that number. Inside the conversions a year starts in March, which
 * puts the leap day at its end and keeps month lengths regular.
 */
#include "telemetry-lib/telemetry_files/date_time.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr std::int64_t seconds_per_day = 86400;
constexpr std::int64_t nanoseconds_per_millisecond = 1000000;
constexpr std::int64_t nanoseconds_per_second = 1000000000;

// Rounds down where `/` rounds toward zero: -1 by 400 gives -1, not 0, so the remainder within an
// era or day is never negative.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

}  // namespace

// Proleptic Gregorian calendar arithmetic on eras of 400 years.
std::int64_t days_from_civil(std::int32_t year, unsigned month, unsigned day) {
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t m = month;
    // Counts from 0 at 1 March; 1 January gives (153 * 10 + 2) / 5 = 306.
    const std::int64_t day_of_year = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

DateTime civil_from_days(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t day_of_era = z - era * 146097;
    // Takes out the leap days before dividing: the era's last day, 146096, becomes 145999 and
    // stays in year 399.
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    // `mp` runs from 0 for March to 11 for February, and January and February belong to the next
    // calendar year.
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    DateTime result;
    result.year = static_cast<std::int32_t>(year);
    result.month = static_cast<std::uint8_t>(month);
    result.day = static_cast<std::uint8_t>(day);
    return result;
}

DateTime DateTime::plus_milliseconds(std::int64_t milliseconds) const {
    // Split into whole days and the rest so that no step can overflow.
    const std::int64_t day_ms = seconds_per_day * 1000;
    const std::int64_t whole_days = milliseconds / day_ms;
    // The remainder keeps the sign of `milliseconds`. At midnight, -1 ms makes `nanos_of_day`
    // -1000000; `floor_div` then takes one day off and leaves 23:59:59.999.
    const std::int64_t rest_ms = milliseconds % day_ms;
    std::int64_t nanos_of_day = static_cast<std::int64_t>(seconds_of_day) * nanoseconds_per_second +
                                nanoseconds + rest_ms * nanoseconds_per_millisecond;
    std::int64_t days = days_from_civil(year, month, day) + whole_days;
    const std::int64_t nanos_per_day = seconds_per_day * nanoseconds_per_second;
    days += floor_div(nanos_of_day, nanos_per_day);
    nanos_of_day -= floor_div(nanos_of_day, nanos_per_day) * nanos_per_day;
    DateTime result = civil_from_days(days);
    result.seconds_of_day = static_cast<std::uint32_t>(nanos_of_day / nanoseconds_per_second);
    result.nanoseconds = static_cast<std::uint32_t>(nanos_of_day % nanoseconds_per_second);
    return result;
}

}  // namespace kelvanor::telemetry
