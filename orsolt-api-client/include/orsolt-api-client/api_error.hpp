#pragma once

// The error of every cloud API call, with its fixed display texts. A
// transport failure keeps the HTTP library's error with its cause chain; an
// error reply keeps its status, its body as text and, when it was a problem
// document, the problem record. No error ever holds the access token.

#include <optional>
#include <string>

#include "kelvanor-application/records/cloud_transfers/problem_records.hpp"
#include "orsolt-api-client/transport_error.hpp"

namespace orsolt::api {

using kelvanor::application::records::cloud_transfers::Problem;

struct ApiError {
    enum class Kind {
        invalid_base_url,
        transport,
        problem,
        unexpected_status,
        undecodable_reply,
        missing_access_token,
        serialization,
    };

    Kind kind = Kind::missing_access_token;
    long status = 0;       // problem, unexpected_status, undecodable_reply
    std::string detail{};  // the URL parser's, the encoder's or the decoder's message
    std::optional<TransportError> transport{};
    std::optional<Problem> problem{};
    std::string body{};           // the reply body as text, invalid UTF-8 replaced
    std::string url{};            // undecodable_reply: the reply's URL
    std::string expected_type{};  // undecodable_reply: the record that was expected

    static ApiError invalid_base_url(std::string parser_message);
    static ApiError transport_failed(TransportError error);
    static ApiError problem_reply(Problem problem, long status);
    static ApiError unexpected_reply(long status, std::string body);
    static ApiError undecodable(long status, std::string url, std::string body,
                                std::string expected_type, std::string decoder_error);
    static ApiError missing_access_token();

    // "invalid Orsolt API base URL: …", "Orsolt API request failed: …", the
    // problem's detail, "Orsolt Cloud returned 503 Service Unavailable with
    // an unexpected response", "no access token is available" or "could not
    // serialize Orsolt API request: …".
    std::string text() const;
};

// "503 Service Unavailable"; a number without a standard reason phrase is
// followed by "<unknown status code>".
std::string status_text(long status);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace orsolt::api
