#include "kelvanor-application/async/notifier.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>

namespace kelvanor::application {

Task<bool> sleep_for(std::chrono::steady_clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    auto [error] = co_await timer.async_wait(use_nothrow);
    co_return !error;
}

void Notifier::notify_all() {
    std::vector<std::shared_ptr<asio::steady_timer>> woken;
    {
        std::lock_guard lock(mutex_);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        woken.swap(waiters_);
    }
    for (auto& timer : woken) {
        // Timers are touched only on their own executor.
        asio::post(timer->get_executor(), [timer] { timer->cancel(); });
    }
}

Task<bool> Notifier::wait(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) {
    auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor);
    // The timer queue handles "never" poorly; a day is as good as never here.
    timer->expires_at(
        std::min(deadline, std::chrono::steady_clock::now() + std::chrono::hours(24)));
    {
        std::lock_guard lock(mutex_);
        if (generation() != seen) {
            co_return true;
        }
        waiters_.push_back(timer);
    }
    // Leaves the list however the wait ends, including when the event loop
    // destroys this coroutine while it waits.
    struct Deregister {
        Notifier& notifier;
        const std::shared_ptr<asio::steady_timer>& timer;
        ~Deregister() {
            std::lock_guard lock(notifier.mutex_);
            std::erase(notifier.waiters_, timer);
        }
    } deregister{*this, timer};
    co_await timer->async_wait(use_nothrow);
    co_return generation() != seen;
}

}  // namespace kelvanor::application
