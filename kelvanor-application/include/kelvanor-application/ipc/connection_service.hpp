#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/service/application_service.hpp"
#include "kelvanor-platform/local_endpoint.hpp"

namespace kelvanor::application {

inline constexpr std::chrono::seconds request_deadline{2};

// Serves one connection: one request read within 2 s and 1 MiB, at most one
// response, then the end. A client that sends anything after its request
// (even in the same write) or closes its end before the response is written
// gets none and abandons the work; a response that cannot be delivered
// cancels the command job it names.
Task<void> serve_ipc_connection(IpcStream stream,
                                std::shared_ptr<ApplicationServiceContext> service,
                                std::shared_ptr<const OperationRegistry> registry);

// Connections one listener serves at once; another that arrives meanwhile is
// closed without a frame.
inline constexpr std::size_t max_ipc_connections = 16;

// Accepts connections on the listener one after another, checks that each
// peer runs as the current user and serves each in a task of its own, at most
// `max_ipc_connections` at once: a connection's place comes back when its work
// ends. Ends when accepting fails or the listener is closed, with the system's
// text of why: connections already open go on.
Task<std::string> run_ipc_host(int listener_fd, std::shared_ptr<ApplicationServiceContext> service);

}  // namespace kelvanor::application
