#include "kelvanor-mcp/transport/signal_wait.hpp"

#include "kelvanor-application/async/notifier.hpp"

namespace kelvanor::mcp {

application::Task<bool> wait_for_signal(std::shared_ptr<CancelSignal> signal,
                                        std::chrono::steady_clock::time_point deadline) {
    auto fired = std::make_shared<application::Notifier>();
    const auto seen = fired->generation();
    auto registration = signal->on_fire([fired] { fired->notify_all(); });
    // A deadline past the notifier's longest wait is waited for in turns.
    while (!signal->fired() && std::chrono::steady_clock::now() < deadline) {
        if (co_await fired->wait(seen, deadline)) {
            break;
        }
    }
    co_return signal->fired();
}

}  // namespace kelvanor::mcp
