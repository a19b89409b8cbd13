#pragma once

#include <expected>

#include "kelvanor-mcp/transport/request_handler.hpp"

namespace kelvanor::mcp {

// The fixed catalogue, answered from the built-in texts without the desktop
// program: eight workflow prompts, the eight skills and three reference
// documents as resources. From revision 2026-07-28 on, the lists and reads
// carry the cache hints ttlMs 0 and cacheScope "private".
Json list_workflow_prompts(const RequestContext& context);
std::expected<Json, McpError> get_workflow_prompt(const Json& params);
Json list_resources(const RequestContext& context);
std::expected<Json, McpError> read_resource(const Json& params, const RequestContext& context);

}  // namespace kelvanor::mcp
