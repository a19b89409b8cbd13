#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::mcp {

using Json = telemetry::json::Json;

// A JSON-RPC request id: a 64-bit integer or a string. The number 7 and the
// string "7" are different ids.
struct RequestId {
    std::variant<std::int64_t, std::string> value;

    static std::optional<RequestId> from_json(const Json& json);
    Json to_json() const;

    friend auto operator<=>(const RequestId&, const RequestId&) = default;
};

enum class MessageKind { request, notification, response, error };

// One JSON-RPC 2.0 message of the conversation, kept as its JSON object.
struct McpMessage {
    MessageKind kind = MessageKind::notification;
    std::optional<RequestId> id;  // absent for notifications and id-less errors
    Json body;

    // The method of a request or notification ("" otherwise).
    std::string_view method() const;
    // The params object, or an empty object when there is none.
    const Json& params() const;
};

// Outgoing messages, written as compact JSON objects.
McpMessage make_result(const RequestId& id, Json result);
McpMessage make_error(const std::optional<RequestId>& id, std::int64_t code,
                      std::string_view message, std::optional<Json> data = std::nullopt);
McpMessage make_request(const RequestId& id, std::string_view method, Json params);
McpMessage make_notification(std::string_view method, Json params);

// JSON-RPC error codes the server uses.
inline constexpr std::int64_t invalid_request_code = -32600;
inline constexpr std::int64_t method_not_found_code = -32601;
inline constexpr std::int64_t invalid_params_code = -32602;
inline constexpr std::int64_t internal_error_code = -32603;

}  // namespace kelvanor::mcp
