#include "kelvanor-application/ipc/deadline_guard.hpp"

namespace kelvanor::application {

DeadlineGuard::DeadlineGuard(IpcStream& stream, std::chrono::nanoseconds limit)
    : state_(std::make_shared<State>()) {
    state_->stream = &stream;
    // A limit beyond a century is as good as none and could overflow the clock.
    if (limit > std::chrono::hours(24 * 365 * 100)) {
        return;
    }
    timer_.emplace(stream.get_executor(), limit);
    timer_->async_wait([state = state_](const asio::error_code& error) {
        if (!error && !state->finished) {
            state->expired = true;
            asio::error_code ignored;
            state->stream->cancel(ignored);
        }
    });
}

DeadlineGuard::~DeadlineGuard() {
    state_->finished = true;
    if (timer_) {
        timer_->cancel();
    }
}

}  // namespace kelvanor::application
