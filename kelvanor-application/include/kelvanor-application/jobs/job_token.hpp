#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::application {

// The cancellation and deferral handle of a piece of background work. Clones
// share everything.
class JobToken {
  public:
    JobToken();

    // True when the cancel flag is set or the alive predicate answers false.
    bool cancel_state() const;
    void cancel() const;
    void set_deferred(bool deferred) const;
    bool deferred() const;

    // Own cancel flag, the parent's deferred flag; alive while the parent is.
    static JobToken child(const JobToken& parent);

    // A generation record whose current value can move on.
    struct Generation {
        std::atomic<std::uint64_t> current{0};
    };
    // Alive while the shared generation equals the captured one and the
    // deadline has not come.
    static JobToken lease(std::uint64_t generation, std::shared_ptr<const Generation> record,
                          std::chrono::steady_clock::time_point deadline);

  private:
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_ptr<std::atomic<bool>> deferred_;
    std::shared_ptr<const std::function<bool()>> alive_;
};

// Succeeds unless the token is cancelled: then cancelled "The job was cancelled.".
std::expected<void, ApplicationError> ensure_job_not_cancelled(const JobToken& token);

ApplicationError job_cancelled_error();

}  // namespace kelvanor::application
