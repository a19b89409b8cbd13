#pragma once
// The card that heads the Current Event tab: the organising team, the event's name with its
// open-in-web button and the event selector, its dates and track, a "Day N of M" counter while
// it runs, and the outline of the event's track drawn faintly at its right.

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include "ui-framework/element.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace kelvanor::desk {

// The event's dates in local days: "5 Mar 2025", "3–5 Mar 2025", "28 Feb–2 Mar 2025" or
// "30 Dec 2024–2 Jan 2025"; "{start} to {end}" when either does not parse.
std::string format_event_dates(const std::string& starts_at, const std::string& ends_at);

struct EventDayCounter {
    std::int64_t day = 1;
    std::int64_t days = 1;
    friend bool operator==(const EventDayCounter&, const EventDayCounter&) = default;
};
// Which day of the event `now` falls on, counted in whole 24-hour spans from its start (1 before
// it, the last after it); none when either bound does not parse.
std::optional<EventDayCounter> event_day_counter(const std::string& starts_at,
                                                 const std::string& ends_at,
                                                 std::chrono::system_clock::time_point now);

kui::AnyElement render_event_card(const CachedCurrentEvent& event,
                                  std::optional<kui::AnyElement> trailing,
                                  std::chrono::system_clock::time_point now);

}  // namespace kelvanor::desk
