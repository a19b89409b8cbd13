/*
 * Keeps one cancel flag per thread: a caller swaps in its flag, holds on to the previous one to
 * restore it later, and running code polls, with an empty flag read as not cancelled.
 */
#include "telemetry-lib/scripting/cancel_flag.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

thread_local CancelFlag tls_cancel_flag;

}  // namespace

CancelFlag current_cancel_flag() {
    return tls_cancel_flag;
}

CancelFlag swap_thread_cancel_flag(CancelFlag flag) {
    CancelFlag previous = std::move(tls_cancel_flag);
    tls_cancel_flag = std::move(flag);
    return previous;
}

bool thread_cancel_requested() {
    return tls_cancel_flag && tls_cancel_flag->load(std::memory_order_relaxed);
}

}  // namespace kelvanor::telemetry::scripting
