#pragma once

// Turning a reply into what a call returns: a success status (200 to 299)
// gives the expected record decoded from the whole body, any other status
// an ApiError (the problem document when the reply is one, otherwise the
// status with the body as text).

#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/records/record_codec.hpp"
#include "orsolt-api-client/api_error.hpp"
#include "orsolt-api-client/http_client.hpp"

namespace orsolt::api {

// Problem when the content type starts with exactly "application/problem+json"
// and the body reads as a problem record, otherwise UnexpectedStatus.
ApiError error_from_reply(const HttpResponse& reply);

// The body decoded as the declared record R; UndecodableReply (with the
// status, URL, body text, R's name and the reader's message) when it does
// not decode, an empty body included.
template <typename R>
std::expected<R, ApiError> decode_reply_body(long status, const std::string& url,
                                             std::string_view body) {
    using Kind = kelvanor::application::Record<R>;
    auto record = kelvanor::application::read_reply_text<Kind>(body);
    if (!record) {
        return std::unexpected(ApiError::undecodable(status, url, lossy_utf8(body),
                                                     std::string(R::spec().head.name),
                                                     std::move(record.error())));
    }
    return std::move(*record);
}

template <typename R>
std::expected<R, ApiError> decode_json_reply(const HttpResponse& reply) {
    if (reply.status < 200 || reply.status > 299) {
        return std::unexpected(error_from_reply(reply));
    }
    return decode_reply_body<R>(reply.status, reply.url, reply.body);
}

}  // namespace orsolt::api
