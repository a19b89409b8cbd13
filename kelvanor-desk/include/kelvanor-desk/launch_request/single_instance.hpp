#pragma once
// Only one desktop program runs per user and installation. A start first forms the launch
// endpoint's address and offers its launch there to a running instance; when nobody takes it, it
// binds the launch endpoint and becomes the instance. When binding fails (another start won the
// race, or is still ending), only the address and the offer are repeated: 20 rounds 50 ms apart,
// then the start gives up. A stale endpoint or lock left by a killed instance is taken over by
// the bind.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "kelvanor-desk/launch_request/launch_request.hpp"
#include "kelvanor-platform/local_endpoint.hpp"

namespace kelvanor::desk {

inline constexpr int forward_retry_rounds = 20;
inline constexpr std::chrono::milliseconds forward_retry_pause{50};

// A running instance took the request; `on_first_offer` tells whether it did so before this
// start tried to bind.
struct LaunchForwarded {
    bool on_first_offer = true;
};

// This start is the instance: it holds the launch endpoint's listener.
struct PrimaryInstance {
    platform::OwnerOnlyListener launch_listener;
};

using SingleInstanceOutcome = std::variant<LaunchForwarded, PrimaryInstance>;

// Forwards or binds as described above. The error is the fatal text: "native launch socket
// name: {e}" as soon as an address cannot be formed, else "bind primary IPC endpoint: {e}" with
// the kept bind error.
std::expected<SingleInstanceOutcome, std::string> claim_single_instance(
    const LaunchRequest& request, std::string_view endpoint_name);

}  // namespace kelvanor::desk
