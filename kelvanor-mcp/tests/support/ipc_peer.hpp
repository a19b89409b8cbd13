#pragma once

#include <optional>

#include "kelvanor-application/ipc/envelopes.hpp"

namespace kelvanor::mcp::testing {

// The desktop program's side of one IPC connection, for tests that stand in
// for it on its endpoint: the request the server sent, read whole, or none
// when the connection ends first.
std::optional<application::Request> read_ipc_request(int fd);

// Answers the request with a value; false when the frame could not be written.
bool write_ipc_reply(int fd, const application::Request& request, const application::Json& value);

}  // namespace kelvanor::mcp::testing
