#include "async/run_apart.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "kelvanor-application/async/notifier.hpp"

namespace kelvanor::application {
// Named outside an anonymous namespace: the coroutine's frame holds them, and a frame of a
// function with linkage may not hold members of types without it.
namespace apart {

struct ApartResult {
    Notifier done;
    std::mutex mutex;
    std::optional<Outcome> outcome;
};

// Tells the work that nobody waits for it any more.
struct CancelOnDrop {
    std::shared_ptr<std::atomic<bool>> flag;
    ~CancelOnDrop() { flag->store(true); }
};

}  // namespace apart

Task<Outcome> run_apart(ApartWork work) {
    auto result = std::make_shared<apart::ApartResult>();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const auto seen = result->done.generation();
    std::thread([work = std::move(work), result, cancelled] {
        Outcome outcome;
        try {
            outcome = work(*cancelled);
        } catch (const std::exception& failure) {
            outcome = std::unexpected(ApplicationError::make(ErrorCode::internal, failure.what()));
        }
        {
            std::lock_guard lock(result->mutex);
            result->outcome.emplace(std::move(outcome));
        }
        result->done.notify_all();
    }).detach();
    apart::CancelOnDrop cancel_on_drop{cancelled};
    auto generation = seen;
    while (true) {
        {
            std::lock_guard lock(result->mutex);
            if (result->outcome) {
                co_return std::move(*result->outcome);
            }
        }
        co_await result->done.wait(generation, std::chrono::steady_clock::time_point::max());
        generation = result->done.generation();
    }
}

}  // namespace kelvanor::application
