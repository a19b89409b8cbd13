/*
 * Holds a result that can be set once and wakes the coroutines waiting for it.
 */
#include "kelvanor-application/command_jobs/outcome_cell.hpp"

#include <mutex>

namespace kelvanor::application {

bool OutcomeCell::set(Outcome outcome) {
    {
        std::unique_lock lock(mutex_);
        if (value_) {
            return false;
        }
        value_.emplace(std::move(outcome));
    }
    changed_.notify_all();
    return true;
}

std::optional<Outcome> OutcomeCell::get() const {
    std::shared_lock lock(mutex_);
    return value_;
}

bool OutcomeCell::has_value() const {
    std::shared_lock lock(mutex_);
    return value_.has_value();
}

Task<void> OutcomeCell::wait_until(std::chrono::steady_clock::time_point deadline) {
    // The generation is taken before the value is checked, so a set that lands between the check
    // and the wait is still noticed instead of being slept through.
    const auto seen = changed_.generation();
    if (has_value() || std::chrono::steady_clock::now() >= deadline) {
        co_return;
    }
    co_await changed_.wait(seen, deadline);
}

}  // namespace kelvanor::application
