#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

// The contract version of the IPC protocol and of the endpoint name.
inline constexpr std::uint32_t contract_version = 1;

// The request envelope: one per connection.
struct Request {
    std::string method;
    Json arguments;  // null when the method takes none
    Uuid client;
    Uuid id;
    std::uint32_t version = contract_version;
};

// The response envelope: the request's id and the method's outcome.
struct Response {
    Outcome result;
    Uuid id;
    std::uint32_t version = contract_version;
};

// A request with a fresh random id and the current version.
Request new_ipc_request(const Uuid& client, std::string_view method, Json arguments);

// Written keys: version, client, id, method, arguments.
Json to_json(const Request& request);
// Written keys: version, id, result ({"Ok": value} or {"Err": error}). When
// `stop_after_bytes` is given, writing stops as soon as the text is longer
// than that (the text is then not valid JSON): a result far over a frame's
// limit costs no more than the limit to refuse.
std::string encode_response(const Response& response,
                            std::optional<std::size_t> stop_after_bytes = std::nullopt);

// Reads a request body: the five keys only, no key twice ("duplicate field"),
// `arguments` optional (null). A key given twice inside `arguments` keeps its
// first place and its last value. Failures are the reader's text.
std::expected<Request, std::string> decode_request(std::string_view body);
// Reads a response body: three required keys, others skipped; a required key
// given twice, or any key given twice inside `result`, is refused.
std::expected<Response, std::string> decode_response(std::string_view body);

// `{"version":1,"id":"<id>","result":{"Ok":` : the head of a success envelope
// around an already encoded value; the tail is `}}`.
std::string raw_success_prefix(const Uuid& id);
inline constexpr std::string_view raw_success_suffix = "}}";

}  // namespace kelvanor::application
