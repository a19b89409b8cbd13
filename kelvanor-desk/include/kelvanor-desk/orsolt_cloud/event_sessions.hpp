#pragma once
// The Current Event tab's sessions row: the session running now and the one that comes next,
// each with the time left as a countdown and a link to its page in the web app.

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include "ui-framework/element.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

using EventSession = application::records::cloud_catalog::EventSessionSummary;

// The first session, in list order, that started by `now` and ends after it; a session whose
// start or end does not read as a time is never current.
const EventSession* current_session(const std::vector<EventSession>& sessions,
                                    std::chrono::system_clock::time_point now);
// The session that starts soonest after `now` (the first listed of equal starts).
const EventSession* next_session(const std::vector<EventSession>& sessions,
                                 std::chrono::system_clock::time_point now);

// The time left until `instant`: "{d}d {hh}h {mm}m" from a day on, "{h}h {mm}m {ss}s" from an
// hour on, else "{m}m {ss}s"; a past instant leaves "0m 00s", one that does not read as a time
// "time unavailable".
std::string format_countdown(std::chrono::system_clock::time_point now,
                             std::string_view instant_text);

kui::AnyElement render_event_sessions(const CurrentEventDetail& event,
                                      std::chrono::system_clock::time_point now);

}  // namespace kelvanor::desk
