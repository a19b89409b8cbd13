/*
 * Turns the application's capability descriptors into MCP tools and answers `tools/list` with
 * them. `list_mcp_tools` asks the application, and `tools_of_reply` either finds the rendered list
 * in the cache by the reply's text or decodes, converts, renders and stores it. Conversion is all
 * or nothing: one malformed descriptor fails the whole list. The cache is also given the names of
 * tools with an output schema, which `call_mcp_tool` needs when it renders a result. After a
 * connect, `announce_tool_list_change` tells the client to fetch the list again.
 */
#include "kelvanor-mcp/server/tool_list.hpp"

#include "fmt/format.h"
#include "kelvanor-mcp/server/server_identity.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::mcp {
namespace {

using application::ErrorCode;

ApplicationError internal(std::string message) {
    return ApplicationError::make(ErrorCode::internal, message);
}

// The text member of a descriptor, or the decoder's complaint.
std::expected<std::string, ApplicationError> text_member(const Json& object, const char* key,
                                                         std::string_view record) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::unexpected(internal(fmt::format("{}: missing field `{}`", record, key)));
    }
    if (!found->is_string()) {
        return std::unexpected(
            internal(fmt::format("{}: field `{}` must be a string", record, key)));
    }
    return found->get<std::string>();
}

// Absent and null both mean false, while any other non-boolean is an error, so a `read_only` of 1
// is refused. `text_member` is stricter and refuses null too.
std::expected<bool, ApplicationError> flag_member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return false;
    }
    if (!found->is_boolean()) {
        return std::unexpected(
            internal(fmt::format("OperationDescriptor: field `{}` must be a boolean", key)));
    }
    return found->get<bool>();
}

// The names of the tools listed with an output schema.
ToolListCache::ToolNames with_output_schema(const Json& tools) {
    ToolListCache::ToolNames names;
    for (const Json& tool : tools) {
        if (tool.contains("outputSchema")) {
            // `operation_tool` sets `name` on each tool it returns, so the lookup needs no check.
            // This is the full "<feature>__<operation>" name, the same form that `call_mcp_tool`
            // looks up.
            names.insert(tool["name"].get<std::string>());
        }
    }
    return names;
}

}  // namespace

// `type` must be exactly the string "object"; a schema without `type`, or with a list such as
// ["object","null"], does not count.
bool is_object_schema(const Json& schema) {
    if (!schema.is_object()) {
        return false;
    }
    const auto type = schema.find("type");
    return type != schema.end() && type->is_string() && *type == "object";
}

// Moves a member out of the descriptor; null when it is absent.
Json take_member(Json& object, const char* key) {
    const auto found = object.find(key);
    // The key stays behind with a moved-from value, so each member can be taken only once.
    return found == object.end() ? Json() : std::move(*found);
}

// Takes the descriptor by value so that its schemas can be moved into the tool instead of copied.
// The first missing or mistyped field ends the conversion with an error.
std::expected<Json, ApplicationError> operation_tool(std::string_view feature_id, Json operation) {
    if (!operation.is_object()) {
        return std::unexpected(internal("OperationDescriptor: expected an object"));
    }
    auto name = text_member(operation, "name", "OperationDescriptor");
    if (!name) {
        return std::unexpected(name.error());
    }
    auto description = text_member(operation, "description", "OperationDescriptor");
    if (!description) {
        return std::unexpected(description.error());
    }
    auto read_only = flag_member(operation, "read_only");
    if (!read_only) {
        return std::unexpected(read_only.error());
    }
    auto destructive = flag_member(operation, "requires_confirmation");
    if (!destructive) {
        return std::unexpected(destructive.error());
    }
    // An absent input schema arrives here as null and is refused by the check below, so a listed
    // operation always has one.
    Json input = take_member(operation, "input_schema");
    if (!is_object_schema(input)) {
        return std::unexpected(internal("Feature input schema must be an object"));
    }
    Json tool = Json::object();
    // `split_tool_name` undoes this at the first "__". An operation name may therefore contain
    // "__", as "lap__a__b" splits into "lap" and "a__b", but a feature id must neither contain it
    // nor end in "_": "lap_" with "x" would come back as "lap" and "_x".
    tool["name"] = fmt::format("{}__{}", feature_id, *name);
    tool["description"] = std::move(*description);
    tool["inputSchema"] = std::move(input);
    // Unlike the input schema, an unsuitable output schema is not an error: the tool is listed
    // without it, and `render_tool_result` then keeps structured content in its error results.
    if (Json output = take_member(operation, "output_schema"); is_object_schema(output)) {
        tool["outputSchema"] = std::move(output);
    }
    tool["annotations"] = Json{{"readOnlyHint", *read_only}, {"destructiveHint", *destructive}};
    return tool;
}

// Flattens the operations of the features into one list, keeping their order. An empty array of
// features, or features with empty `operations`, give an empty list rather than an error.
std::expected<Json, ApplicationError> tools_of_capabilities(Json features) {
    if (!features.is_array()) {
        return std::unexpected(internal("capabilities: expected an array of feature descriptors"));
    }
    Json tools = Json::array();
    for (auto& feature : features) {
        if (!feature.is_object()) {
            return std::unexpected(internal("FeatureDescriptor: expected an object"));
        }
        auto id = text_member(feature, "id", "FeatureDescriptor");
        if (!id) {
            return std::unexpected(id.error());
        }
        auto operations = feature.find("operations");
        if (operations == feature.end() || !operations->is_array()) {
            return std::unexpected(
                internal("FeatureDescriptor: field `operations` must be an array"));
        }
        for (auto& operation : *operations) {
            auto tool = operation_tool(*id, std::move(operation));
            if (!tool) {
                return std::unexpected(tool.error());
            }
            tools.push_back(std::move(*tool));
        }
    }
    return tools;
}

// The MCP code is the same for each application error, so the whole original error travels as data
// for the client to tell them apart.
McpError mcp_error_of(const ApplicationError& error) {
    return McpError{internal_error_code, error.message, application::to_json(error)};
}

// The reply's full text is the cache key: an identical reply yields the stored list without
// decoding, and any changed byte causes a rebuild.
std::expected<std::shared_ptr<const std::string>, McpError> tools_of_reply(
    ToolListCache& cache, const application::IpcReplyText& reply) {
    const std::string_view document = reply.success_document();
    if (auto stored = cache.find(document)) {
        return stored;
    }
    auto features = reply.decode();
    if (!features) {
        return std::unexpected(mcp_error_of(features.error()));
    }
    auto published = tools_of_capabilities(std::move(*features));
    if (!published) {
        return std::unexpected(mcp_error_of(published.error()));
    }
    auto rendered = std::make_shared<const std::string>(telemetry::json::write_json(*published));
    // An empty document identifies no particular reply; stored under it, this list could be handed
    // out for a different one.
    if (!document.empty()) {
        // The list and its output-schema names are stored together so that both describe the same
        // reply.
        cache.store(document, rendered, with_output_schema(*published));
    }
    return rendered;
}

application::Task<std::expected<Json, McpError>> list_mcp_tools(McpServer& server,
                                                                const RequestContext& context) {
    Json tools;
    auto reply = co_await attach_only(server, std::string("capabilities.list"), Json::object(),
                                      context.cancel);
    // The reply has two layers. An empty outer one means there is nothing to list from, and the
    // connect tool is offered as a normal success; an error in the inner one becomes an MCP error
    // instead.
    if (!reply) {
        tools = Json::array({connect_tool()});
    } else if (!*reply) {
        co_return std::unexpected(mcp_error_of(reply->error()));
    } else {
        auto published = tools_of_reply(server.tool_list_cache, **reply);
        if (!published) {
            co_return std::unexpected(published.error());
        }
        // The rendered text is inserted as it stands, so a cached list is neither parsed nor
        // written again.
        tools = telemetry::json::verbatim_json(**published);
    }
    Json result = Json::object();
    result["tools"] = std::move(tools);
    if (uses_current_revision(context)) {
        result["cacheScope"] = "private";
    }
    co_return result;
}

// The request that caused the change decides the route. A client on an earlier revision gets one
// notification for the connection; one on the current revision gets one for each open stream that
// asked for tool changes, and none if it has no such stream.
application::Task<void> announce_tool_list_change(const RequestContext& context) {
    if (!context.peer) {
        co_return;  // no client connection to tell
    }
    if (!uses_current_revision(context)) {
        (void)co_await context.peer->notify(std::string("notifications/tools/list_changed"),
                                            Json());
        co_return;
    }
    for (const auto& subscription : context.peer->subscriptions()) {
        if (subscription->notifications->is_closed() || !subscription->filter.tools_list_changed) {
            continue;
        }
        Json params = Json::object();
        // Tells the client which of its listen requests the notification belongs to; a
        // subscription without an id is sent with null.
        params["_meta"]["io.modelcontextprotocol/subscriptionId"] =
            subscription->id.value_or(Json());
        // A failed send is ignored; the other streams are still served.
        (void)co_await context.peer->notify(std::string("notifications/tools/list_changed"),
                                            std::move(params));
    }
}

}  // namespace kelvanor::mcp
