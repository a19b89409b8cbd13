/*
 * Builds the client's errors and turns them into text for people. Each factory sets the kind
 * together with the fields that belong to it, and text() picks the fields to read by that kind, so
 * a new kind needs both sides changed together.
 */
#include "orsolt-api-client/api_error.hpp"

namespace orsolt::api {

ApiError ApiError::invalid_base_url(std::string parser_message) {
    return ApiError{.kind = Kind::invalid_base_url, .detail = std::move(parser_message)};
}

ApiError ApiError::transport_failed(TransportError error) {
    return ApiError{.kind = Kind::transport, .transport = std::move(error)};
}

ApiError ApiError::problem_reply(Problem problem, long status) {
    return ApiError{.kind = Kind::problem, .status = status, .problem = std::move(problem)};
}

ApiError ApiError::unexpected_reply(long status, std::string body) {
    return ApiError{.kind = Kind::unexpected_status, .status = status, .body = std::move(body)};
}

// The decoder's message goes into detail, but text() does not show it: the cause, the URL, the
// body and the expected type are there for callers that read the fields.
ApiError ApiError::undecodable(long status, std::string url, std::string body,
                               std::string expected_type, std::string decoder_error) {
    return ApiError{.kind = Kind::undecodable_reply,
                    .status = status,
                    .detail = std::move(decoder_error),
                    .body = std::move(body),
                    .url = std::move(url),
                    .expected_type = std::move(expected_type)};
}

ApiError ApiError::missing_access_token() {
    return ApiError{.kind = Kind::missing_access_token};
}

std::string ApiError::text() const {
    switch (kind) {
        case Kind::invalid_base_url:
            return "invalid Orsolt API base URL: " + detail;
        case Kind::transport:
            // An error built without its transport part still gives the prefix alone.
            return "Orsolt API request failed: " + (transport ? transport->message() : "");
        case Kind::problem:
            // The server's own wording stands by itself, without the status.
            return problem ? problem->detail : std::string();
        case Kind::unexpected_status:
        case Kind::undecodable_reply:
            // Both kinds tell the status and leave the reply's body out of the message.
            return "Orsolt Cloud returned " + status_text(status) + " with an unexpected response";
        case Kind::missing_access_token:
            return "no access token is available";
        case Kind::serialization:
            return "could not serialize Orsolt API request: " + detail;
    }
    return {};
}

}  // namespace orsolt::api
