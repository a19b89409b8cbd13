/*
 * Turns one line of client input into a verdict: a message to deliver, an invalid request to
 * answer, or a line to skip silently. parse_client_line trims and parses the text,
 * skipped_without_reply decides whether a refusal stays silent, and client_message checks the
 * shape and classifies it. The accepted JSON is moved whole into the message.
 */
#include "kelvanor-mcp/transport/client_messages.hpp"

#include <algorithm>
#include <array>

#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::mcp {
namespace {

// Consulted only to choose between an error reply and silence. A name listed here can still be
// refused: notifications/message fails valid_notification_params and so gets the error reply.
constexpr std::array<std::string_view, 10> standard_notification_methods = {
    "notifications/message",
    "notifications/progress",
    "notifications/cancelled",
    "notifications/initialized",
    "notifications/resources/updated",
    "notifications/roots/list_changed",
    "notifications/tools/list_changed",
    "notifications/prompts/list_changed",
    "notifications/resources/list_changed",
    "notifications/subscriptions/acknowledged",
};

// Matters only for messages without an id: "ping" sent that way is answered as an invalid request,
// while an unknown method is skipped.
constexpr std::array<std::string_view, 18> request_methods = {
    "ping",
    "initialize",
    "tools/call",
    "tools/list",
    "roots/list",
    "prompts/get",
    "prompts/list",
    "resources/list",
    "resources/read",
    "server/discover",
    "logging/setLevel",
    "elicitation/create",
    "resources/subscribe",
    "completion/complete",
    "subscriptions/listen",
    "resources/unsubscribe",
    "sampling/createMessage",
    "resources/templates/list",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

bool is_string(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string();
}

bool is_object(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_object();
}

// A key that is present with null is not absent: the test runs on it, so "cursor": null fails.
bool absent_or(const Json& object, const char* key, bool (Json::*test)() const) {
    const auto found = object.find(key);
    return found == object.end() || ((*found).*test)();
}

bool is_id(const Json& value) {
    return RequestId::from_json(value).has_value();
}

// The params a client request must carry, by method. Unknown methods are no
// valid request.
bool valid_request_params(std::string_view method, const Json& params) {
    if (method == "initialize") {
        // The order matters: clientInfo must be known to be an object before it is indexed, since
        // operator[] on a const value requires the key to exist.
        return is_string(params, "protocolVersion") && is_object(params, "capabilities") &&
               is_object(params, "clientInfo") && is_string(params["clientInfo"], "name") &&
               is_string(params["clientInfo"], "version");
    }
    if (method == "tools/call" || method == "prompts/get") {
        return is_string(params, "name") && absent_or(params, "arguments", &Json::is_object);
    }
    if (method == "resources/read" || method == "resources/subscribe" ||
        method == "resources/unsubscribe") {
        return is_string(params, "uri");
    }
    if (method == "logging/setLevel") {
        return is_string(params, "level");
    }
    if (method == "completion/complete") {
        return is_object(params, "ref") && is_object(params, "argument");
    }
    if (method == "tools/list" || method == "prompts/list" || method == "resources/list" ||
        method == "resources/templates/list") {
        return absent_or(params, "cursor", &Json::is_string);
    }
    if (method == "tasks/get" || method == "tasks/update" || method == "tasks/cancel") {
        return is_string(params, "taskId");
    }
    // These methods need no params, and whatever object they bring is accepted. Other names,
    // roots/list among them, are refused.
    return method == "ping" || method == "server/discover" || method == "subscriptions/listen";
}

bool valid_notification_params(std::string_view method, const Json& params) {
    if (method == "notifications/cancelled") {
        const auto id = params.find("requestId");
        // The id may be missing, but one that is present must be usable.
        return (id == params.end() || is_id(*id)) && absent_or(params, "reason", &Json::is_string);
    }
    if (method == "notifications/progress") {
        const auto token = params.find("progressToken");
        const auto progress = params.find("progress");
        // The token follows the same rule as a request id.
        return token != params.end() && is_id(*token) && progress != params.end() &&
               progress->is_number();
    }
    return method == "notifications/initialized" || method == "notifications/roots/list_changed";
}

// Classifies a well-formed JSON value; an empty result means it is no valid
// client message.
std::optional<McpMessage> client_message(Json& value) {
    // The object test goes first because value() throws on other types. A missing version reads as
    // null and fails the comparison.
    if (!value.is_object() || value.value("jsonrpc", Json()) != "2.0") {
        return std::nullopt;
    }
    const auto params = value.find("params");
    if (params != value.end() && !params->is_object()) {
        return std::nullopt;
    }
    static const Json no_params = Json::object();
    // Refers into the value, so it must not be used once the value has been moved into a message.
    const Json& given = params != value.end() ? *params : no_params;
    const auto id = value.find("id");
    if (is_string(value, "method")) {
        const std::string method = value["method"].get<std::string>();
        // The presence of an id alone separates a request from a notification.
        if (id != value.end()) {
            auto request_id = RequestId::from_json(*id);
            if (!request_id || !valid_request_params(method, given)) {
                return std::nullopt;
            }
            return McpMessage{MessageKind::request, std::move(request_id), std::move(value)};
        }
        if (!valid_notification_params(method, given)) {
            return std::nullopt;
        }
        return McpMessage{MessageKind::notification, std::nullopt, std::move(value)};
    }
    // A method that is not a string is refused here, so it cannot pass as a response by also
    // carrying a result.
    if (value.contains("method")) {
        return std::nullopt;
    }
    if (is_object(value, "result")) {
        auto request_id = id != value.end() ? RequestId::from_json(*id) : std::nullopt;
        // A response needs a usable id and must not carry an error as well.
        if (!request_id || value.contains("error")) {
            return std::nullopt;
        }
        return McpMessage{MessageKind::response, std::move(request_id), std::move(value)};
    }
    if (is_object(value, "error")) {
        const Json& error = value["error"];
        const auto code = error.find("code");
        if (code == error.end() || !code->is_number_integer() || !is_string(error, "message")) {
            return std::nullopt;
        }
        std::optional<RequestId> request_id;
        // JSON-RPC lets an error have a null id when the request's id could not be read, so null
        // and missing both pass, without an id. Another unusable id refuses the message.
        if (id != value.end() && !id->is_null()) {
            request_id = RequestId::from_json(*id);
            if (!request_id) {
                return std::nullopt;
            }
        }
        return McpMessage{MessageKind::error, std::move(request_id), std::move(value)};
    }
    return std::nullopt;
}

// Says whether a refused message gets no reply. "notifications/foo" is skipped even with an id;
// "foo" is skipped only without one. A standard notification with bad params is not skipped, so
// the client hears about it.
bool skipped_without_reply(const Json& value) {
    if (!value.is_object() || !is_string(value, "method")) {
        return false;
    }
    const std::string_view method = value["method"].get_ref<const std::string&>();
    if (contains(standard_notification_methods, method)) {
        return false;
    }
    return method.starts_with("notifications/") ||
           (!value.contains("id") && !contains(request_methods, method));
}

}  // namespace

ParsedLine parse_client_line(std::string_view line) {
    // Accepts lines ended by CRLF, as the newline is already cut off. The carriage return goes
    // first, so a line of only a byte order mark and a carriage return counts as empty.
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    if (line.starts_with("\xEF\xBB\xBF")) {
        line.remove_prefix(3);
    }
    if (line.empty()) {
        return {};
    }
    auto value = telemetry::json::read_json(line, {.refuse_duplicate_keys = false});
    if (!value) {
        return {};
    }
    // Taken before client_message, which may move the value away; it counts only when no message
    // results.
    const bool silent = skipped_without_reply(*value);
    if (auto message = client_message(*value)) {
        return ParsedLine{LineVerdict::message, std::move(*message)};
    }
    return ParsedLine{silent ? LineVerdict::skip : LineVerdict::invalid_request, {}};
}

// Has no id member and no newline; the sender must add the line end.
std::string_view invalid_request_text() {
    return R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid request"}})";
}

}  // namespace kelvanor::mcp
