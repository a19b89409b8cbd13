#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "kelvanor-mcp/server/application_link.hpp"
#include "kelvanor-mcp/transport/request_handler.hpp"

namespace kelvanor::mcp {

// Whether a schema is a JSON object whose "type" is "object": the only kind
// of output schema a tool is given.
bool is_object_schema(const Json& schema);

// The tool of one published operation: "<feature>__<operation>", its
// description, its input schema (which must be an object schema), its output
// schema only when that is an object schema, and the read-only and
// destructive hints. Fails with internal "Feature input schema must be an
// object".
std::expected<Json, ApplicationError> operation_tool(std::string_view feature_id, Json operation);

// The tools of a `capabilities.list` reply, in order; the first bad
// descriptor fails the whole listing.
std::expected<Json, ApplicationError> tools_of_capabilities(Json features);

// The tools of a `capabilities.list` reply as JSON text: the stored text when
// its document has the bytes last rendered, else that of the decoded reply,
// which is then stored with the names of its tools that have an output schema.
// An error reply or a bad descriptor fails and stores nothing.
std::expected<std::shared_ptr<const std::string>, McpError> tools_of_reply(
    ToolListCache& cache, const application::IpcReplyText& reply);

// The answer to tools/list: the connect tool alone while the desktop program
// cannot be reached (listing never starts it), else one tool per published
// operation, as stored verbatim text (see telemetry::json::verbatim_json). `cacheScope` "private"
// from revision 2026-07-28 on.
application::Task<std::expected<Json, McpError>> list_mcp_tools(McpServer& server,
                                                                const RequestContext& context);

// Tells the client that the tool list changed: a plain notification below
// revision 2026-07-28, else on every subscription stream that asked for it.
// Failures are ignored.
application::Task<void> announce_tool_list_change(const RequestContext& context);

// An ApplicationError as an MCP error: -32603, its message, the error as data.
McpError mcp_error_of(const ApplicationError& error);

}  // namespace kelvanor::mcp
