#pragma once

#include <compare>
#include <cstdint>

namespace kelvanor::telemetry {

// A calendar date and a time of day without a time zone: the wall-clock time a
// recording started.
struct DateTime {
    std::int32_t year = 1970;
    std::uint8_t month = 1;  // 1..12
    std::uint8_t day = 1;    // 1..31
    std::uint32_t seconds_of_day = 0;
    std::uint32_t nanoseconds = 0;

    // The same instant moved by a signed number of milliseconds (the date
    // rolls over as needed).
    DateTime plus_milliseconds(std::int64_t milliseconds) const;

    // Compares the date, then the seconds of the day, then the nanoseconds.
    friend std::strong_ordering operator<=>(const DateTime&, const DateTime&) = default;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int32_t year, unsigned month, unsigned day);
DateTime civil_from_days(std::int64_t days);

}  // namespace kelvanor::telemetry
