#pragma once
// Both ends of the launch hand-over: a later start sends its request to the running instance and
// ends; the running instance accepts one connection at a time and reads one request from each.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-desk/launch_request/launch_request.hpp"

namespace kelvanor::desk {

// True when a running instance listening at the launch address took the whole request; false
// when nobody listens or the write failed. No answer is awaited.
bool forward_launch_to_running_instance(const LaunchRequest& request,
                                        const application::LaunchAddress& address);

// How long a connected client may take to send its whole request.
inline constexpr std::chrono::seconds launch_read_deadline{2};

// Accepts one connection on the (non-blocking) launch listener, waiting at most `wait` for one,
// and reads its request to the end (at most launch_request_size_limit bytes, within the read
// deadline). Nothing when no connection came in time; an error text when accepting, reading or
// decoding failed.
std::expected<std::optional<LaunchRequest>, std::string> handle_secondary_launch(
    int listener_fd, std::chrono::milliseconds wait);

}  // namespace kelvanor::desk
