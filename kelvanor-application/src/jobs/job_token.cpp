/*
 * Carries a job's cancel and deferral flags behind shared pointers, so a const copy of a token can
 * cancel the job for the other holders. Besides its own flag a token may have an alive_ test,
 * which child ties to a parent and lease to a generation and a deadline.
 */
#include "kelvanor-application/jobs/job_token.hpp"

namespace kelvanor::application {

JobToken::JobToken()
    : cancel_(std::make_shared<std::atomic<bool>>(false)),
      deferred_(std::make_shared<std::atomic<bool>>(false)),
      first_retention_(std::make_shared<const bool>(true)),
      second_retention_(std::make_shared<const bool>(true)) {}

bool JobToken::cancel_state() const {
    return cancel_->load(std::memory_order_acquire) || (alive_ && !(*alive_)());
}

void JobToken::cancel() const {
    cancel_->store(true, std::memory_order_release);
}

void JobToken::set_deferred(bool deferred) const {
    deferred_->store(deferred);
}

bool JobToken::deferred() const {
    return deferred_->load();
}

// Cancelling the parent cancels the child, through any depth of nesting, but not the other way
// round. The deferral flag is one and the same for both.
JobToken JobToken::child(const JobToken& parent) {
    JobToken token;
    token.deferred_ = parent.deferred_;
    token.alive_ = std::make_shared<const std::function<bool()>>(
        [cancel = parent.cancel_, alive = parent.alive_] {
            return !cancel->load(std::memory_order_acquire) && (!alive || (*alive)());
        });
    return token;
}

// The token counts as cancelled once the record's generation differs or the deadline is reached,
// even with its own flag unset.
JobToken JobToken::lease(std::uint64_t generation, std::shared_ptr<const Generation> record,
                         std::chrono::steady_clock::time_point deadline) {
    JobToken token;
    token.alive_ = std::make_shared<const std::function<bool()>>(
        [generation, record = std::move(record), deadline] {
            return record->current.load() == generation &&
                   std::chrono::steady_clock::now() < deadline;
        });
    return token;
}

ApplicationError job_cancelled_error() {
    return ApplicationError::make(ErrorCode::cancelled, "The job was cancelled.");
}

std::expected<void, ApplicationError> ensure_job_not_cancelled(const JobToken& token) {
    if (token.cancel_state()) {
        return std::unexpected(job_cancelled_error());
    }
    return {};
}

}  // namespace kelvanor::application
