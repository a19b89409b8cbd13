#pragma once

#include <atomic>
#include <memory>

#include "kelvanor-mcp/server/mcp_server.hpp"
#include "kelvanor-mcp/transport/request_handler.hpp"

namespace kelvanor::mcp {

// The server's answers to every MCP request: initialize, ping, tools,
// prompts and resources; the requests the server does not serve get -32601
// with the method name.
class RequestRouter : public RequestHandler {
  public:
    explicit RequestRouter(std::shared_ptr<McpServer> server) : server_(std::move(server)) {}

    application::Task<HandlerAnswer> handle_request(const McpMessage& request,
                                                    const RequestContext& context) override;
    void handle_notification(const McpMessage& notification,
                             const NotificationContext& context) override;

    // True once a client has sent `initialize`.
    bool initialized() const { return initialized_.load(); }

  private:
    std::expected<Json, McpError> initialize(const McpMessage& request,
                                             const RequestContext& context);
    application::Task<HandlerAnswer> listen_for_changes(const McpMessage& request,
                                                        const RequestContext& context);

    std::shared_ptr<McpServer> server_;
    std::atomic<bool> initialized_{false};
};

// The check of a request that names its revision in `_meta`: both
// "io.modelcontextprotocol/protocolVersion" (text) and
// "io.modelcontextprotocol/clientCapabilities" (object) must be well-formed.
std::optional<McpError> check_request_meta(const Json& meta);

}  // namespace kelvanor::mcp
