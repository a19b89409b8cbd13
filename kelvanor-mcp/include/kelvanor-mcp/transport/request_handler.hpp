#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-mcp/transport/cancel_signal.hpp"
#include "kelvanor-mcp/transport/mcp_message.hpp"
#include "kelvanor-mcp/transport/peer_handle.hpp"

namespace kelvanor::mcp {

// An MCP error answer: a JSON-RPC error code, its message and optional data.
struct McpError {
    std::int64_t code = internal_error_code;
    std::string message;
    std::optional<Json> data;
};

// What a handler hands a request: its id, a signal that fires when the client
// cancels it or the connection winds down, the peer handle, and the request's
// `_meta` object (taken out of the request).
struct RequestContext {
    RequestId id;
    std::shared_ptr<CancelSignal> cancel;
    std::shared_ptr<PeerHandle> peer;
    Json meta = Json::object();
};

struct NotificationContext {
    std::shared_ptr<PeerHandle> peer;
    Json meta = Json::object();
};

// A handler's answer; empty for a request that was cancelled, which gets no
// answer at all.
using HandlerAnswer = std::optional<std::expected<Json, McpError>>;

// The server side of the conversation, shared by every request task.
class RequestHandler {
  public:
    virtual ~RequestHandler() = default;
    // Runs as a task of the request's own on a strand of the runtime: it
    // awaits what it waits for, and hands blocking work to the blocking pool.
    // The request and the context outlive the task.
    virtual application::Task<HandlerAnswer> handle_request(const McpMessage& request,
                                                            const RequestContext& context) = 0;
    // Runs as a task of its own on a strand of the runtime, which the loop
    // does not wait for; it must not block, and its outcome is not used.
    virtual void handle_notification(const McpMessage& notification,
                                     const NotificationContext& context) = 0;
};

}  // namespace kelvanor::mcp
