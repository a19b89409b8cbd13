/*
 * Holds the retry timing and the rules that decide which link failures are terminal, meaning not
 * worth another try.
 */
#include "kelvanor-desk/live_telemetry/transport/live_link_error.hpp"

#include <algorithm>
#include <array>
#include <random>

#include "kelvanor-desk-model/state/cloud_error_status.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"

namespace kelvanor::desk::live {

std::chrono::duration<double> live_retry_delay(std::uint64_t attempt) {
    static constexpr std::array<double, 5> base{1.0, 2.0, 4.0, 8.0, 15.0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_real_distribution<double> factor(0.8, 1.2);
    // Attempts past the table stay on its last entry. Attempt 3 gives 8 s, spread by the factor to
    // about 6.4 to 9.6 s; attempt 9 uses index 4, so 15 s becomes about 12 to 18 s.
    const double seconds = base[std::min<std::uint64_t>(attempt, base.size() - 1)];
    return std::chrono::duration<double>(seconds * factor(random));
}

LiveLinkError live_link_error_from_session(const std::string& text) {
    // Only an exact match with the expired-session text is terminal; other session failures may be
    // retried.
    return LiveLinkError::make(text, text == session_expired_message);
}

bool is_terminal_status(std::uint16_t status) {
    return cloud_error_status({.text = {}, .http_status = status}).known;
}

}  // namespace kelvanor::desk::live
