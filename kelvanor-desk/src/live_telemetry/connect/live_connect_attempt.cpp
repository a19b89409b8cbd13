/*
 * Ends a connect attempt when its owner drops it: the attempt is cancelled, its status goes from
 * active to abandoned unless it had already left active, and the connection is released on the
 * background executor if there is one.
 */
#include "kelvanor-desk/live_telemetry/connect/live_connect_attempt.hpp"

#include "ui-framework/executor.hpp"

namespace kelvanor::desk::live {

LiveConnectAttempt::~LiveConnectAttempt() {
    if (cancel)
        cancel->cancel();
    if (connection && status) {
        std::uint8_t active = live_attempt_active;
        status->compare_exchange_strong(active, live_attempt_abandoned);
    }
    if (background == nullptr)
        return;  // `connection` goes with the owner
    background->run([held = std::move(connection)]() mutable { held.reset(); });
}

}  // namespace kelvanor::desk::live
