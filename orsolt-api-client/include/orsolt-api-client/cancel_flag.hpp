#pragma once

// The flag that stops a long-running cloud task: shared between the task,
// which reads it between its steps, and whoever may stop it (the UI thread
// or another task). It starts clear and, once set, is never cleared; each
// access is one atomic operation with no ordering beyond the flag itself.

#include <atomic>
#include <memory>

namespace orsolt::api {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag new_cancel_flag() {
    return std::make_shared<std::atomic<bool>>(false);
}

inline void cancel_flag_set(const CancelFlag& flag) {
    flag->store(true, std::memory_order_relaxed);
}

inline bool cancel_flag_is_set(const CancelFlag& flag) {
    return flag->load(std::memory_order_relaxed);
}

}  // namespace orsolt::api
