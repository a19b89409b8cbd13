/*
 * Runs a thread that waits for other launches on a listener and passes each received request to a
 * callback, which therefore runs on that thread and not on the owner's. Failed receptions are
 * retried after a growing pause, with warnings held to one per interval. Destruction sets a flag,
 * signals an event descriptor that ends any sleep, and joins the thread, so it waits for a
 * callback still under way.
 */
#include "kelvanor-desk/launch_request/secondary_launch_receiver.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "kelvanor-desk/launch_request/launch_forwarding.hpp"
#include "kelvanor-platform/thread_name.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

using Clock = std::chrono::steady_clock;

// Without a stop descriptor the thread looks this often whether it should stop.
constexpr std::chrono::milliseconds stop_poll{50};
constexpr std::chrono::seconds warning_interval{60};

enum class Woken { listener, stop, timeout };

// Sleeps until a client waits on the listener (when one is given), the receiver is stopped, or
// `wait` has passed. A failed wait reads as a waiting client, so that accepting it reports the
// failure.
Woken sleep_until_woken(int listener_fd, int stop_fd, std::optional<Clock::duration> wait) {
    // No stop descriptor means no wake-up on stopping, so the sleep is capped: an unlimited wait
    // or one of 200 ms becomes 50 ms, and one of 20 ms stays.
    if (stop_fd < 0) {
        wait = std::min<Clock::duration>(wait.value_or(stop_poll), stop_poll);
    }
    // poll skips entries with a negative descriptor and clears their revents, so either side may
    // be absent without a special case.
    pollfd entries[2] = {{listener_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const int timeout_ms =
        wait ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*wait).count()) : -1;
    int ready = 0;
    do {
        ready = ::poll(entries, 2, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        return Woken::timeout;
    }
    // Stop is looked at before the listener, so a waiting client cannot hold up the shutdown.
    if (ready > 0 && entries[1].revents != 0) {
        return Woken::stop;
    }
    return listener_fd >= 0 ? Woken::listener : Woken::timeout;
}

}  // namespace

std::chrono::milliseconds receive_retry_delay(unsigned failures) {
    if (failures == 0) {
        return std::chrono::milliseconds(0);
    }
    // Failures 1, 2 and 3 wait 1, 2 and 4 times the first delay; from the seventh on the factor
    // stays at 64, which keeps the shift in range. The longest delay caps the result.
    const unsigned doublings = std::min(failures - 1, 6u);
    return std::min<std::chrono::milliseconds>(first_receive_retry * (1u << doublings),
                                               longest_receive_retry);
}

SecondaryLaunchReceiver::SecondaryLaunchReceiver(platform::OwnerOnlyListener listener,
                                                 std::function<void(LaunchRequest)> deliver)
    : listener_(std::move(listener)),
      deliver_(std::move(deliver)),
      stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Started in the body, after the listener, callback and stop descriptor are set, because run()
    // uses them at once.
    thread_ = std::thread([this] { run(); });
}

SecondaryLaunchReceiver::~SecondaryLaunchReceiver() {
    // The flag is set before the signal, so the woken thread finds it. Nothing reads the event
    // descriptor, so it stays ready and ends later sleeps at once too.
    stopping_ = true;
    if (stop_fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stop_fd_, &one, sizeof one);
    }
    // The join comes before the close because the thread may still be polling the descriptor.
    thread_.join();
    if (stop_fd_ >= 0) {
        ::close(stop_fd_);
    }
}

// Sleeps in poll until a client connects or the receiver stops: an idle program wakes for
// nothing.
void SecondaryLaunchReceiver::run() {
    platform::set_current_thread_name("kelvanor-launch");
    auto log = telemetry::module_logger("kelvanor_desk");
    unsigned failures = 0;
    std::optional<Clock::time_point> last_warning;
    while (!stopping_) {
        const Woken woken = sleep_until_woken(listener_.fd(), stop_fd_, std::nullopt);
        if (woken != Woken::listener) {
            continue;
        }
        auto received = handle_secondary_launch(listener_.fd(), std::chrono::milliseconds(0));
        if (received) {
            failures = 0;
            // A reception can succeed without yielding a request; it still ends the run of
            // failures.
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
        // The listener is left out here: a client still waiting on it would end every sleep at
        // once and defeat the pause.
        while (!stopping_ && Clock::now() < resume) {
            sleep_until_woken(-1, stop_fd_, resume - Clock::now());
        }
    }
}

}  // namespace kelvanor::desk
