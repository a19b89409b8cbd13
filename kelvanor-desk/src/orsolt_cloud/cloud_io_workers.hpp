#pragma once
// The cloud's two I/O workers, threads named "kelvanor-cloud-io": the cloud calls that a caller
// waits for only so long (a token refresh, the sign-out notice, the sign-in's first request, a
// live link's goodbye) run there, so that a call its caller gave up on runs on to its end
// without holding the caller, on a fixed pair of workers rather than one thread per call. A call
// that waits between two attempts keeps its thread but gives up its worker meanwhile, so that the
// calls queued behind it need not wait for the pause to end.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvanor::desk {

// Runs `task` on a worker once one is free; the workers start with the first task and end
// when the process waits for the cloud's calls at its end (`wait_for_overdue_cloud_calls`).
void post_to_cloud_io(std::function<void()> task);

// Runs `body` on a worker and waits at most `limit` for its result; none when it did not come
// in time. A body that has begun then runs on to its end holding only what it was given; one
// that has not begun never does: its caller has gone on without it.
template <typename R>
std::optional<R> on_cloud_io_within(std::chrono::milliseconds limit, std::function<R()> body) {
    struct Pending {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<R> result;
        bool given_up = false;
    };
    auto pending = std::make_shared<Pending>();
    post_to_cloud_io([pending, body = std::move(body)] {
        {
            std::lock_guard lock(pending->mutex);
            if (pending->given_up) {
                return;
            }
        }
        R result = body();
        std::lock_guard lock(pending->mutex);
        pending->result = std::move(result);
        pending->finished.notify_all();
    });
    std::unique_lock lock(pending->mutex);
    if (!pending->finished.wait_for(lock, limit, [&] { return pending->result.has_value(); })) {
        pending->given_up = true;
    }
    return pending->result;
}

}  // namespace kelvanor::desk
