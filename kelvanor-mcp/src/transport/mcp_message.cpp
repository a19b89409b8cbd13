/*
 * Converts request ids between JSON and a string-or-integer value, reads the method and params out
 * of a message body, and builds results, errors, requests and notifications in JSON-RPC 2.0 form.
 * The builders put the id both in the body, which goes to the peer, and in the message itself,
 * where it can be matched without parsing. The readers accept malformed bodies and give back empty
 * values.
 */
#include "kelvanor-mcp/transport/mcp_message.hpp"

namespace kelvanor::mcp {

std::optional<RequestId> RequestId::from_json(const Json& json) {
    if (json.is_string()) {
        return RequestId{json.get<std::string>()};
    }
    // Tested before the signed case, because the JSON library also counts unsigned numbers as
    // integers. 9223372036854775808, one above INT64_MAX, would turn negative in the cast, so it
    // gives no id.
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return RequestId{static_cast<std::int64_t>(value)};
    }
    if (json.is_number_integer()) {
        return RequestId{json.get<std::int64_t>()};
    }
    // Null, fractions such as 1.5, booleans, arrays and objects are no ids.
    return std::nullopt;
}

Json RequestId::to_json() const {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number;
    }
    return std::get<std::string>(value);
}

std::string_view McpMessage::method() const {
    if (kind != MessageKind::request && kind != MessageKind::notification) {
        return {};
    }
    const auto found = body.find("method");
    // The view points into `body`, so it must not outlive the message or a change to its method.
    return found != body.end() && found->is_string()
               ? std::string_view(found->get_ref<const std::string&>())
               : std::string_view{};
}

const Json& McpMessage::params() const {
    // Static, so the returned reference stays valid when params are missing or are not an object.
    static const Json empty = Json::object();
    const auto found = body.find("params");
    return found != body.end() && found->is_object() ? *found : empty;
}

McpMessage make_result(const RequestId& id, Json result) {
    Json body = Json::object();
    body["jsonrpc"] = "2.0";
    body["id"] = id.to_json();
    body["result"] = std::move(result);
    return McpMessage{MessageKind::response, id, std::move(body)};
}

McpMessage make_error(const std::optional<RequestId>& id, std::int64_t code,
                      std::string_view message, std::optional<Json> data) {
    Json error = Json::object();
    error["code"] = code;
    error["message"] = std::string(message);
    if (data) {
        error["data"] = std::move(*data);
    }
    Json body = Json::object();
    body["jsonrpc"] = "2.0";
    // Without an id the key is left out, not written as null.
    if (id) {
        body["id"] = id->to_json();
    }
    body["error"] = std::move(error);
    return McpMessage{MessageKind::error, id, std::move(body)};
}

McpMessage make_request(const RequestId& id, std::string_view method, Json params) {
    Json body = Json::object();
    body["jsonrpc"] = "2.0";
    body["id"] = id.to_json();
    body["method"] = std::string(method);
    body["params"] = std::move(params);
    return McpMessage{MessageKind::request, id, std::move(body)};
}

McpMessage make_notification(std::string_view method, Json params) {
    Json body = Json::object();
    body["jsonrpc"] = "2.0";
    body["method"] = std::string(method);
    // Null means no params key here, whereas make_request writes whatever it is given.
    if (!params.is_null()) {
        body["params"] = std::move(params);
    }
    return McpMessage{MessageKind::notification, std::nullopt, std::move(body)};
}

}  // namespace kelvanor::mcp
