#pragma once

#include <memory>

#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/service/application_service.hpp"
#include "kelvanor-platform/local_endpoint.hpp"

namespace kelvanor::application {

inline constexpr std::chrono::seconds request_deadline{2};

// Serves one connection: requests one after another, each read within 2 s of
// the connection opening or of its first byte and within 1 MiB, each with at
// most one response. A client that sends anything after its request (even in
// the same write) or closes its end before the response is written gets none,
// abandons the work and loses the connection; a response that cannot be
// delivered cancels the command job it names. The connection ends after a
// request from another client than its first, an invalid request, or
// kept_connection_idle_limit without one.
Task<void> serve_ipc_connection(IpcStream stream,
                                std::shared_ptr<ApplicationServiceContext> service,
                                std::shared_ptr<const OperationRegistry> registry);

inline constexpr std::size_t max_ipc_connections = 16;

// Accepts connections on the listener one after another, checks that each
// peer runs as the current user and serves each in a task of its own, at most
// 16 at a time: a connection beyond them is closed without a frame. Ends when
// the listener fails or is closed.
Task<void> run_ipc_host(int listener_fd, std::shared_ptr<ApplicationServiceContext> service);

}  // namespace kelvanor::application
