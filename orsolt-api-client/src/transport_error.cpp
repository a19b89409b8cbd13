/*
 * Words a failed HTTP exchange as a phrase for its kind, followed by the URL if there is one.
 * reply_status is read for the status kind alone.
 */
#include "orsolt-api-client/transport_error.hpp"

#include "orsolt-api-client/api_error.hpp"

namespace orsolt::api {
namespace {

std::string kind_text(const TransportError& error) {
    switch (error.kind) {
        case TransportError::Kind::builder:
            return "builder error";
        case TransportError::Kind::body:
            return "request or response body error";
        case TransportError::Kind::status:
            // The split is at 500: a 404 is worded as a client error, a 503 as a server error.
            return std::string(error.reply_status < 500 ? "HTTP status client error ("
                                                        : "HTTP status server error (") +
                   status_text(error.reply_status) + ")";
        default:
            return "error sending request";
    }
}

}  // namespace

TransportError TransportError::refused_status(long status, std::string url) {
    return {.kind = Kind::status, .url = std::move(url), .reply_status = status};
}

std::string TransportError::message() const {
    std::string text = kind_text(*this);
    // An empty url stands for none and drops the suffix.
    if (!url.empty()) {
        text += " for url (" + url + ")";
    }
    return text;
}

}  // namespace orsolt::api
