/*
 * Reads the system clock in whole milliseconds, raising negative counts to 0 so the unsigned cast
 * cannot wrap.
 */
#include "unix_time.hpp"

#include <chrono>

namespace kelvanor::worker::transfer {

std::uint64_t unix_ms_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace kelvanor::worker::transfer
