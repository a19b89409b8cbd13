/*
 * Decides whether this process becomes the primary instance or hands its launch to one already
 * running. The launch is offered first, the endpoint is bound only if nobody took it, and a failed
 * bind leads to a limited number of further offers.
 */
#include "kelvanor-desk/launch_request/single_instance.hpp"

#include <thread>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-desk/launch_request/launch_forwarding.hpp"

namespace kelvanor::desk {
namespace {

// Formed anew before every offer: an address that cannot be formed ends the start at once.
std::expected<application::LaunchAddress, std::string> launch_address(
    std::string_view endpoint_name) {
    auto address = application::LaunchSocket::address(endpoint_name);
    if (!address) {
        return std::unexpected("native launch socket name: " + address.error().message);
    }
    return std::move(*address);
}

}  // namespace

std::expected<SingleInstanceOutcome, std::string> claim_single_instance(
    const LaunchRequest& request, std::string_view endpoint_name) {
    auto address = launch_address(endpoint_name);
    if (!address) {
        return std::unexpected(std::move(address.error()));
    }
    if (forward_launch_to_running_instance(request, *address)) {
        return LaunchForwarded{.on_first_offer = true};
    }
    auto bound = application::LaunchSocket::bind(endpoint_name);
    if (bound) {
        return PrimaryInstance{std::move(*bound)};
    }
    // A failed bind can mean that another process took the endpoint after the first offer, so the
    // launch is offered again with pauses in between. Binding itself is not repeated.
    for (int round = 0; round < forward_retry_rounds; ++round) {
        address = launch_address(endpoint_name);
        if (!address) {
            return std::unexpected(std::move(address.error()));
        }
        if (forward_launch_to_running_instance(request, *address)) {
            return LaunchForwarded{.on_first_offer = false};
        }
        std::this_thread::sleep_for(forward_retry_pause);
    }
    // Reports the single bind attempt, whose error is the reason the rounds were needed.
    return std::unexpected("bind primary IPC endpoint: " + bound.error().message);
}

}  // namespace kelvanor::desk
