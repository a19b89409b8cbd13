/*
 * Dispatches an MCP request by comparing its method with a fixed chain of names; a name that
 * matches nothing ends in a method-not-found error. The `_meta` check runs before any method,
 * `initialize` and `ping` included. `initialize` hands the client's parameters to the peer, and
 * `uses_current_revision` reads them back on later requests that name no revision of their own.
 * Listing and calling tools suspend while the application answers, so the cancel signal is looked
 * at after those waits. A `subscriptions/listen` request stays suspended for as long as its stream
 * is open.
 */
#include "kelvanor-mcp/server/request_router.hpp"

#include "kelvanor-mcp/server/catalogue.hpp"
#include "kelvanor-mcp/server/server_identity.hpp"
#include "kelvanor-mcp/server/tool_calls.hpp"
#include "kelvanor-mcp/server/tool_list.hpp"
#include "kelvanor-mcp/transport/signal_wait.hpp"

namespace kelvanor::mcp {
namespace {

// The same key is spelled out as `meta_revision_key` in server_identity.cpp. The two must stay
// equal, or the check here and `uses_current_revision` would look at different fields.
constexpr std::string_view protocol_version_key = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view client_capabilities_key = "io.modelcontextprotocol/clientCapabilities";

// The message is the bare method name: a request for `foo/bar` that matches nothing is answered
// with the message "foo/bar" and no extra data.
McpError method_not_found(std::string_view method) {
    return McpError{method_not_found_code, std::string(method), std::nullopt};
}

// A request the client cancelled is answered as cancelled; the service loop drops that answer
// after the client's own cancellation and writes it only when the connection winds down.
HandlerAnswer cancelled(std::string_view message) {
    return std::unexpected(McpError{internal_error_code, std::string(message), std::nullopt});
}

constexpr std::string_view cancelled_call_text =
    "Request cancelled; inspect state before retrying a mutation.";
constexpr std::string_view cancelled_list_text = "Request cancelled";

// Accepts the flags either nested under `notifications` or directly in the parameters:
// {"notifications":{"toolsListChanged":true}} and {"toolsListChanged":true} give the same filter.
// A missing flag counts as false, and resource entries that are not strings are skipped.
SubscriptionFilter filter_of(const Json& params) {
    SubscriptionFilter filter;
    const Json notifications = params.value("notifications", Json::object());
    // The two places are not merged: a non-empty `notifications` object hides flags set directly
    // in the parameters, while an empty or non-object one is passed over.
    const Json& source =
        notifications.is_object() && !notifications.empty() ? notifications : params;
    filter.tools_list_changed = source.value("toolsListChanged", false);
    filter.prompts_list_changed = source.value("promptsListChanged", false);
    filter.resources_list_changed = source.value("resourcesListChanged", false);
    for (const auto& uri : source.value("resourceSubscriptions", Json::array())) {
        if (uri.is_string()) {
            filter.resource_uris.push_back(uri.get<std::string>());
        }
    }
    return filter;
}

}  // namespace

// Both fields may be absent together, but naming either makes both required. With a valid version
// string and no capabilities the error ends in "clientCapabilities"; with both malformed it ends
// in "protocolVersion, clientCapabilities".
std::optional<McpError> check_request_meta(const Json& meta) {
    const bool names_version = meta.contains(std::string(protocol_version_key));
    const bool names_capabilities = meta.contains(std::string(client_capabilities_key));
    if (!names_version && !names_capabilities) {
        return std::nullopt;
    }
    std::string failing;
    const auto version = meta.find(std::string(protocol_version_key));
    if (version == meta.end() || !version->is_string()) {
        failing = "protocolVersion";
    }
    const auto capabilities = meta.find(std::string(client_capabilities_key));
    if (capabilities == meta.end() || !capabilities->is_object()) {
        failing += failing.empty() ? "clientCapabilities" : ", clientCapabilities";
    }
    if (failing.empty()) {
        return std::nullopt;
    }
    return McpError{invalid_params_code,
                    "request _meta is missing or has malformed required fields: " + failing,
                    std::nullopt};
}

std::expected<Json, McpError> RequestRouter::initialize(const McpMessage& request,
                                                        const RequestContext& context) {
    const Json& params = request.params();
    std::string negotiated = negotiate_revision(params.value("protocolVersion", ""));
    // The peer is given the parameters as sent, so the revision kept there is the requested one,
    // not the negotiated one. The elicitation check in tool_calls.cpp also reads its capabilities
    // from the peer's client parameters.
    context.peer->set_client(params);
    initialized_ = true;
    Json info = server_info();
    // Replaces the `current_revision` that `server_info` filled in; without this the client would
    // be told a revision that was not negotiated for it.
    info["protocolVersion"] = std::move(negotiated);
    return info;
}

// A subscription stream stays open until the client cancels it or the
// connection winds down; it has no answer of its own.
// The stream holds no thread while it stays open.
application::Task<HandlerAnswer> RequestRouter::listen_for_changes(const McpMessage& request,
                                                                   const RequestContext& context) {
    // The request id goes along with the filter because `announce_tool_list_change` puts the
    // subscription's id into each notification it sends for that stream.
    auto subscription =
        context.peer->open_subscription(context.id.to_json(), filter_of(request.params()));
    (void)co_await wait_for_signal(context.cancel, std::chrono::steady_clock::time_point::max());
    context.peer->close_subscription(subscription);
    co_return std::nullopt;
}

// The coroutine holds `request` and `context` by reference and reads `context` again after its
// waits, so both must outlive the task.
application::Task<HandlerAnswer> RequestRouter::handle_request(const McpMessage& request,
                                                               const RequestContext& context) {
    if (auto refused = check_request_meta(context.meta)) {
        co_return std::unexpected(*refused);
    }
    const std::string_view method = request.method();
    const Json& params = request.params();
    if (method == "initialize") {
        co_return initialize(request, context);
    }
    if (method == "ping") {
        co_return Json::object();
    }
    if (method == "tools/list") {
        auto listed = co_await list_mcp_tools(*server_, context);
        // The signal may have fired while the list was being fetched, in which case the finished
        // list is dropped in favour of the cancelled answer.
        co_return context.cancel->fired() ? cancelled(cancelled_list_text)
                                          : HandlerAnswer(std::move(listed));
    }
    if (method == "tools/call") {
        auto answer = co_await call_mcp_tool(*server_, params, context);
        // `call_mcp_tool` returns nullopt once the cancel signal has fired. That is turned into an
        // error here, since a bare nullopt means no answer at all, as in `listen_for_changes`. The
        // text warns about mutations because the signal is checked after the call, when the
        // operation may already have taken effect.
        co_return answer ? std::move(answer) : cancelled(cancelled_call_text);
    }
    if (method == "prompts/list") {
        co_return list_workflow_prompts(context);
    }
    if (method == "prompts/get") {
        co_return get_workflow_prompt(params);
    }
    if (method == "resources/list") {
        co_return list_resources(context);
    }
    if (method == "resources/read") {
        co_return read_resource(params, context);
    }
    if (method == "resources/templates/list") {
        co_return Json{{"resourceTemplates", Json::array()}};
    }
    // For a client on an earlier revision the condition fails and the request falls through to
    // method not found, as if the method did not exist.
    if (method == "subscriptions/listen" && uses_current_revision(context)) {
        co_return co_await listen_for_changes(request, context);
    }
    co_return std::unexpected(method_not_found(method));
}

void RequestRouter::handle_notification(const McpMessage&, const NotificationContext&) {
    // The server acts on no notification itself: cancellations and progress
    // are handled by the service loop.
}

}  // namespace kelvanor::mcp
