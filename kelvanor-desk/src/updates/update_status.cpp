/*
 * Turns an update status and the time of the last check into the sentence shown to the user.
 * update_status_text picks the sentence by the status's type and fills in the age from
 * update_elapsed_text. Both take the current time as an argument and keep no state, so equal
 * inputs give equal text.
 */
#include "kelvanor-desk/updates/update_status.hpp"

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

constexpr std::int64_t seconds_per_minute = 60;
constexpr std::int64_t seconds_per_hour = 3'600;
constexpr std::int64_t seconds_per_day = 86'400;

// Merges several lambdas into one callable for std::visit. A status type that no lambda accepts
// fails to compile, so a new one cannot be forgotten here.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Gives nullopt when there was no check, or when the clock was set back and the check lies in the
// future. Units are cut, not rounded: 3,599 s is "59 min ago", 7,199 s is "1 h ago" and 200,000 s
// is "2 days ago".
std::optional<std::string> update_elapsed_text(std::optional<WallClock::time_point> last_checked,
                                               WallClock::time_point now) {
    if (!last_checked || now < *last_checked)
        return std::nullopt;
    const std::int64_t s =
        std::chrono::duration_cast<std::chrono::seconds>(now - *last_checked).count();
    if (s < seconds_per_minute)
        return "just now";
    if (s < seconds_per_hour)
        return fmt::format("{} min ago", s / seconds_per_minute);
    if (s < seconds_per_day)
        return fmt::format("{} h ago", s / seconds_per_hour);
    return fmt::format("{} days ago", s / seconds_per_day);
}

std::string update_status_text(const UpdateStatus& status,
                               std::optional<WallClock::time_point> last_checked,
                               WallClock::time_point now) {
    namespace s = update_status;
    const auto elapsed = update_elapsed_text(last_checked, now);
    return std::visit(
        Overloaded{
            [](const s::Unavailable& u) { return u.reason; },
            [](const s::Idle&) {
                return std::string("Kelvanor checks for updates automatically.");
            },
            [](const s::Checking&) { return std::string("Checking for updates…"); },
            [](const s::Downloading& d) {
                return fmt::format("Downloading {}… {}%", d.version, d.percent);
            },
            [&](const s::UpToDate&) {
                // An unknown age reads as "just now", which keeps the sentence whole.
                return fmt::format("Up to date. Last checked {}.", elapsed.value_or("just now"));
            },
            [](const s::Ready& r) {
                return fmt::format("Version {} installs when you quit Kelvanor.", r.version);
            },
            [&](const s::Failed&) {
                // An unknown age drops the parentheses too, leaving "The last check failed."
                return fmt::format("The last check failed{}. Kelvanor tries again later.",
                                   elapsed ? fmt::format(" ({})", *elapsed) : std::string());
            },
        },
        status);
}

}  // namespace kelvanor::desk
