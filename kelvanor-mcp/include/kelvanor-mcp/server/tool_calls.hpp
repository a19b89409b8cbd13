#pragma once

#include "kelvanor-mcp/server/application_link.hpp"
#include "kelvanor-mcp/transport/request_handler.hpp"

namespace kelvanor::mcp {

inline constexpr std::chrono::seconds elicitation_timeout{110};

// A value or an error as an MCP tool result: the structured content (an
// object as it is, any other value as {"data": value}, an error as its JSON),
// its compact JSON text as the one content item, and `isError`. The error of a
// tool listed with an output schema has the text alone: clients check any
// structured content against the schema, and an error object would fail that
// check and hide the error itself.
Json render_tool_result(Outcome answer, bool output_schema = false);

// The busy result of a call refused for want of a permit.
ApplicationError too_many_requests();

// The answer to tools/call: the connect tool reaches (or starts) the desktop
// program and announces the tool list change; any other name is split at its
// first "__" into feature and operation and forwarded as feature.execute.
// A confirmation the desktop program asks for is settled by a form
// elicitation when the client declared one, else by the program's own
// dialog. A forwarded call that the program answers with an object gets that
// object as its bytes stand (a verbatim value). Every failure is an error
// result; a cancelled call has no answer.
application::Task<HandlerAnswer> call_mcp_tool(McpServer& server, const Json& params,
                                               const RequestContext& context);

}  // namespace kelvanor::mcp
