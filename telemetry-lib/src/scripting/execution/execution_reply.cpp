/*
 * Hands one run's result from the delivering thread to others, which may poll or block; readers
 * get copies made under the lock.
 */
#include "telemetry-lib/scripting/execution/execution_reply.hpp"

namespace kelvanor::telemetry::scripting {

void ExecutionReply::deliver(OutingRunResult result) {
    {
        std::lock_guard guard(lock_);
        result_ = std::move(result);
    }
    delivered_.notify_all();
}

bool ExecutionReply::done() const {
    std::lock_guard guard(lock_);
    return result_.has_value();
}

std::optional<OutingRunResult> ExecutionReply::result() const {
    std::lock_guard guard(lock_);
    return result_;
}

OutingRunResult ExecutionReply::wait() const {
    std::unique_lock guard(lock_);
    // The predicate covers a result delivered before the wait began as well as spurious wakeups.
    delivered_.wait(guard, [&] { return result_.has_value(); });
    return *result_;
}

}  // namespace kelvanor::telemetry::scripting
