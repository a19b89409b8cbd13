#pragma once
// What the updater is doing, and the one-line text the settings page shows for it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kelvanor::desk {

namespace update_status {
struct Unavailable {
    std::string reason;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
};
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
struct Checking {
    friend bool operator==(const Checking&, const Checking&) = default;
};
struct Downloading {
    std::string version;
    std::uint16_t percent = 0;
    friend bool operator==(const Downloading&, const Downloading&) = default;
};
struct UpToDate {
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
struct Ready {
    std::string version;
    friend bool operator==(const Ready&, const Ready&) = default;
};
struct Failed {
    std::string text;
    friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace update_status

using UpdateStatus =
    std::variant<update_status::Unavailable, update_status::Idle, update_status::Checking,
                 update_status::Downloading, update_status::UpToDate, update_status::Ready,
                 update_status::Failed>;

using WallClock = std::chrono::system_clock;

// "just now", "{} min ago", "{} h ago" or "{} days ago" since the check; none without a check or
// when the clock now reads earlier than it.
std::optional<std::string> update_elapsed_text(std::optional<WallClock::time_point> last_checked,
                                               WallClock::time_point now);

// The settings page's status line.
std::string update_status_text(const UpdateStatus& status,
                               std::optional<WallClock::time_point> last_checked,
                               WallClock::time_point now);

}  // namespace kelvanor::desk
