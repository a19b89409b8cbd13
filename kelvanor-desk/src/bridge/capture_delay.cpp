// The capture runtime's timer: one task per delay that sleeps on the runtime's own timer (or
// yields once for a zero delay) and then completes its waiter. The waiter is the receiving end of
// a one-message channel; the task holds the sending end, so a task dropped at shutdown closes
// the channel and wakes the waiter as well.

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "kelvanor-desk/bridge/capture_executor.hpp"

namespace kelvanor::desk {
namespace {

void complete(const std::shared_ptr<std::promise<void>>& sender) {
    sender->set_value();  // a waiter dropped meanwhile does not mind
}

}  // namespace

std::future<void> CaptureExecutor::timer(std::chrono::nanoseconds delay) {
    auto sender = std::make_shared<std::promise<void>>();
    std::future<void> waiter = sender->get_future();
    if (delay <= std::chrono::nanoseconds::zero()) {
        asio::post(io_, [sender] { complete(sender); });
        return waiter;
    }
    auto sleep = std::make_shared<asio::steady_timer>(io_, delay);
    sleep->async_wait([sleep, sender](const std::error_code&) { complete(sender); });
    return waiter;
}

}  // namespace kelvanor::desk
