#include "kelvanor-desk/launch_request/secondary_launch_receiver.hpp"

#include <algorithm>
#include <optional>

#include "kelvanor-desk/launch_request/launch_forwarding.hpp"
#include "kelvanor-platform/thread_name.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

using Clock = std::chrono::steady_clock;

// How often the thread looks whether it should stop while nobody connects.
constexpr std::chrono::milliseconds stop_poll{50};
constexpr std::chrono::seconds warning_interval{60};

}  // namespace

std::chrono::milliseconds receive_retry_delay(unsigned failures) {
    if (failures == 0) {
        return std::chrono::milliseconds(0);
    }
    const unsigned doublings = std::min(failures - 1, 6u);
    return std::min<std::chrono::milliseconds>(first_receive_retry * (1u << doublings),
                                               longest_receive_retry);
}

SecondaryLaunchReceiver::SecondaryLaunchReceiver(platform::OwnerOnlyListener listener,
                                                 std::function<void(LaunchRequest)> deliver)
    : listener_(std::move(listener)), deliver_(std::move(deliver)) {
    thread_ = std::thread([this] { run(); });
}

SecondaryLaunchReceiver::~SecondaryLaunchReceiver() {
    stopping_ = true;
    thread_.join();
}

void SecondaryLaunchReceiver::run() {
    platform::set_current_thread_name("kelvanor-launch");
    auto log = telemetry::module_logger("kelvanor_desk");
    unsigned failures = 0;
    std::optional<Clock::time_point> last_warning;
    while (!stopping_) {
        auto received = handle_secondary_launch(listener_.fd(), stop_poll);
        if (received) {
            failures = 0;
            if (*received) {
                deliver_(std::move(**received));
            }
            continue;
        }
        ++failures;
        const auto now = Clock::now();
        if (!last_warning || now - *last_warning >= warning_interval) {
            last_warning = now;
            log->warn(
                "Could not receive secondary launch: {}; retrying (repeated warnings limited to "
                "once per minute)",
                received.error());
        }
        const auto resume = now + receive_retry_delay(failures);
        while (!stopping_ && Clock::now() < resume) {
            std::this_thread::sleep_for(
                std::min<Clock::duration>(stop_poll, resume - Clock::now()));
        }
    }
}

}  // namespace kelvanor::desk
