#include "kelvanor-mcp/server/tool_list.hpp"

#include "fmt/format.h"
#include "kelvanor-mcp/server/server_identity.hpp"

namespace kelvanor::mcp {
namespace {

using application::ErrorCode;

bool is_object_schema(const Json& schema) {
    if (!schema.is_object()) {
        return false;
    }
    const auto type = schema.find("type");
    return type != schema.end() && type->is_string() && *type == "object";
}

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

}  // namespace

std::expected<Json, ApplicationError> operation_tool(std::string_view feature_id,
                                                     const Json& operation) {
    if (!operation.is_object()) {
        return std::unexpected(internal("OperationDescriptor: expected an object"));
    }
    auto name = text_member(operation, "name", "OperationDescriptor");
    auto description = text_member(operation, "description", "OperationDescriptor");
    auto read_only = flag_member(operation, "read_only");
    auto destructive = flag_member(operation, "requires_confirmation");
    for (const auto* failure :
         {name ? nullptr : &name.error(), description ? nullptr : &description.error(),
          read_only ? nullptr : &read_only.error(), destructive ? nullptr : &destructive.error()}) {
        if (failure) {
            return std::unexpected(*failure);
        }
    }
    const Json input = operation.value("input_schema", Json());
    if (!is_object_schema(input)) {
        return std::unexpected(internal("Feature input schema must be an object"));
    }
    Json tool = Json::object();
    tool["name"] = fmt::format("{}__{}", feature_id, *name);
    tool["description"] = *description;
    tool["inputSchema"] = input;
    if (const Json output = operation.value("output_schema", Json()); is_object_schema(output)) {
        tool["outputSchema"] = output;
    }
    tool["annotations"] = Json{{"readOnlyHint", *read_only}, {"destructiveHint", *destructive}};
    return tool;
}

std::expected<Json, ApplicationError> tools_of_capabilities(const Json& features) {
    if (!features.is_array()) {
        return std::unexpected(internal("capabilities: expected an array of feature descriptors"));
    }
    Json tools = Json::array();
    for (const auto& feature : features) {
        if (!feature.is_object()) {
            return std::unexpected(internal("FeatureDescriptor: expected an object"));
        }
        auto id = text_member(feature, "id", "FeatureDescriptor");
        if (!id) {
            return std::unexpected(id.error());
        }
        const auto operations = feature.find("operations");
        if (operations == feature.end() || !operations->is_array()) {
            return std::unexpected(
                internal("FeatureDescriptor: field `operations` must be an array"));
        }
        for (const auto& operation : *operations) {
            auto tool = operation_tool(*id, operation);
            if (!tool) {
                return std::unexpected(tool.error());
            }
            tools.push_back(std::move(*tool));
        }
    }
    return tools;
}

McpError mcp_error_of(const ApplicationError& error) {
    return McpError{internal_error_code, error.message, application::to_json(error)};
}

std::expected<Json, McpError> list_mcp_tools(McpServer& server, const RequestContext& context) {
    Json tools;
    auto reply = attach_only(server, "capabilities.list", Json::object(), context.cancel);
    if (!reply) {
        tools = Json::array({connect_tool()});
    } else if (!*reply) {
        return std::unexpected(mcp_error_of(reply->error()));
    } else {
        auto published = tools_of_capabilities(**reply);
        if (!published) {
            return std::unexpected(mcp_error_of(published.error()));
        }
        tools = std::move(*published);
    }
    Json result = Json::object();
    result["tools"] = std::move(tools);
    if (uses_current_revision(context)) {
        result["cacheScope"] = "private";
    }
    return result;
}

void announce_tool_list_change(const RequestContext& context) {
    if (!context.peer) {
        return;  // no client connection to tell
    }
    if (!uses_current_revision(context)) {
        (void)context.peer->notify("notifications/tools/list_changed", Json());
        return;
    }
    for (const auto& subscription : context.peer->subscriptions()) {
        if (subscription->notifications->is_closed() || !subscription->filter.tools_list_changed) {
            continue;
        }
        Json params = Json::object();
        params["_meta"]["io.modelcontextprotocol/subscriptionId"] =
            subscription->id.value_or(Json());
        // A failed send is ignored; the other streams are still served.
        (void)context.peer->notify("notifications/tools/list_changed", std::move(params));
    }
}

}  // namespace kelvanor::mcp
