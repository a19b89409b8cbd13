#pragma once

#include <chrono>
#include <memory>

#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-mcp/transport/cancel_signal.hpp"

namespace kelvanor::mcp {

// Waits, without holding a thread, until the signal fires or the deadline
// passes; true when it fired. The waiter runs on a strand.
application::Task<bool> wait_for_signal(std::shared_ptr<CancelSignal> signal,
                                        std::chrono::steady_clock::time_point deadline);

}  // namespace kelvanor::mcp
