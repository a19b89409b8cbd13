#include "orsolt-api-client/cancel_flag.hpp"

#include <chrono>
#include <thread>

namespace orsolt::api {

namespace {
// Often enough that a stopped transfer ends within a frame or two of the
// user's click, rarely enough to cost nothing while it runs.
constexpr std::chrono::milliseconds cancel_poll_interval{50};
}  // namespace

void wait_for_cancel_flag(const CancelFlag& flag) {
    while (!cancel_flag_is_set(flag)) {
        std::this_thread::sleep_for(cancel_poll_interval);
    }
}

}  // namespace orsolt::api
