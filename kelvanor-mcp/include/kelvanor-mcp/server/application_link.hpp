#pragma once

#include <memory>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-mcp/server/mcp_server.hpp"

namespace kelvanor::mcp {

using application::ApplicationError;
using application::Outcome;

// One IPC request to the desktop program on a fresh connection, closed after
// the reply. When the program cannot be reached and the server may start it,
// it is started once for all concurrent callers and polled for; a start that
// never became reachable is not repeated within 5 s. A fired signal abandons
// the call at its next wait (a started program keeps running).
Outcome start_or_attach_application(McpServer& server, std::string_view method,
                                    application::Json arguments,
                                    const std::shared_ptr<CancelSignal>& cancel);

// The encoded request on a connection of its own, never starting anything;
// empty when the program cannot be reached. The reply is left undecoded, as
// attach_only leaves it.
std::optional<std::expected<application::IpcReplyText, ApplicationError>> attach_encoded(
    const McpServer& server, const application::EncodedIpcRequest& request,
    const std::shared_ptr<CancelSignal>& cancel);

// One 2 s connection attempt and the request, never starting anything; empty
// when the program cannot be reached. The reply is left undecoded, so that a
// caller can recognise an answer it has seen by its bytes.
std::optional<std::expected<application::IpcReplyText, ApplicationError>> attach_only(
    McpServer& server, std::string_view method, application::Json arguments,
    const std::shared_ptr<CancelSignal>& cancel);

}  // namespace kelvanor::mcp
