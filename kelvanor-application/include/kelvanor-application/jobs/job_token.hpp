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

    // Two shared handles, made with the token, that every frozen live context the job prepares
    // keeps for as long as it lives.
    using Retention = std::shared_ptr<const void>;
    const Retention& first_retention() const { return first_retention_; }
    const Retention& second_retention() const { return second_retention_; }

    // Own cancel flag and retention handles, the parent's deferred flag; alive while the parent
    // is.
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
    Retention first_retention_;
    Retention second_retention_;
};

// Succeeds unless the token is cancelled: then cancelled "The job was cancelled.".
std::expected<void, ApplicationError> ensure_job_not_cancelled(const JobToken& token);

ApplicationError job_cancelled_error();

}  // namespace kelvanor::application
