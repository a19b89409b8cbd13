#pragma once

#include <optional>
#include <shared_mutex>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/notifier.hpp"

namespace kelvanor::application {

// A value written once and read by many; waiters sleep until it is set.
class OutcomeCell {
  public:
    // False when an outcome was already set (it never changes).
    bool set(Outcome outcome);
    std::optional<Outcome> get() const;
    bool has_value() const;

    // Waits until the outcome is set or the deadline passes; one wake-up.
    Task<void> wait_until(std::chrono::steady_clock::time_point deadline);

  private:
    mutable std::shared_mutex mutex_;
    std::optional<Outcome> value_;
    Notifier changed_;
};

}  // namespace kelvanor::application
