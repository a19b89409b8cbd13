#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-mcp/server/mcp_server.hpp"

namespace kelvanor::mcp {

using application::ApplicationError;
using application::Outcome;

using ReplyText = std::expected<application::IpcReplyText, ApplicationError>;

// One IPC request to the desktop program on a fresh connection, closed after
// the reply; the wait for the reply holds no thread. When the program cannot
// be reached and the server may start it, it is started once for all
// concurrent callers and polled for; a start that never became reachable is
// not repeated within 5 s. A fired signal abandons the call at its next wait
// (a started program keeps running). Runs on a strand of the server's runtime.
application::Task<Outcome> start_or_attach_application(McpServer& server, std::string method,
                                                       application::Json arguments,
                                                       std::shared_ptr<CancelSignal> cancel);

// Encodes a request once a connection to the program stands.
using RequestEncoder =
    std::function<std::expected<application::EncodedIpcRequest, ApplicationError>()>;

// The same call for a request that `encode` writes, with the reply left
// undecoded, so that a caller can take a success document as its bytes stand.
application::Task<ReplyText> start_or_attach_reply(McpServer& server, RequestEncoder encode,
                                                   std::shared_ptr<CancelSignal> cancel);

// One 2 s connection attempt and the request, never starting anything; empty
// when the program cannot be reached. The reply is left undecoded, so that a
// caller can recognise an answer it has seen by its bytes. The wait for the
// reply holds no thread, and a fired signal ends it at once.
application::Task<std::optional<ReplyText>> attach_only(McpServer& server, std::string method,
                                                        application::Json arguments,
                                                        std::shared_ptr<CancelSignal> cancel);

}  // namespace kelvanor::mcp
