/*
 * Turns a failed reply into an ApiError: a problem document becomes a structured error, and
 * anything else keeps its status and body text.
 */
#include "orsolt-api-client/reply_decoding.hpp"

namespace orsolt::api {
namespace {

constexpr std::string_view problem_media_type = "application/problem+json";

// Accepts tab and bytes 32 to 126, so one control or non-ASCII byte anywhere in the header rules
// out a problem document, even if its start matches.
bool is_visible_text(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 32 && byte != '\t') || byte >= 127) {
            return false;
        }
    }
    return true;
}

// Byte for byte, so a charset may follow but another letter case is no match.
bool is_problem_document(const HttpResponse& reply) {
    return reply.content_type && is_visible_text(*reply.content_type) &&
           reply.content_type->starts_with(problem_media_type);
}

}  // namespace

// A problem body that doesn't parse falls through to the unexpected reply, so the caller gets an
// error either way.
ApiError error_from_reply(const HttpResponse& reply) {
    std::string body = lossy_utf8(reply.body);
    if (is_problem_document(reply)) {
        using Kind = kelvanor::application::Record<Problem>;
        if (auto problem = kelvanor::application::read_text_value<Kind>(body)) {
            return ApiError::problem_reply(std::move(*problem), reply.status);
        }
    }
    // The body is moved only here, after parsing has had its use of it.
    return ApiError::unexpected_reply(reply.status, std::move(body));
}

}  // namespace orsolt::api
