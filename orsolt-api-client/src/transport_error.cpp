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
            return std::string(error.reply_status < 500 ? "HTTP status client error ("
                                                        : "HTTP status server error (") +
                   status_text(error.reply_status) + ")";
        default:
            return "error sending request";
    }
}

}  // namespace

std::string cause_text(TransportError::Cause cause) {
    switch (cause) {
        case TransportError::Cause::connect_failed:
            return "connection failed";
        case TransportError::Cause::timed_out:
            return "operation timed out";
        case TransportError::Cause::tls_handshake:
            return "TLS handshake failed";
        case TransportError::Cause::bad_certificate:
            return "certificate verification failed";
        case TransportError::Cause::broken:
            return "connection broken";
        case TransportError::Cause::none:
            break;
    }
    return {};
}

TransportError TransportError::refused_status(long status, std::string url) {
    return {.kind = Kind::status, .url = std::move(url), .reply_status = status};
}

std::string TransportError::message() const {
    std::string text = kind_text(*this);
    if (!url.empty()) {
        text += " for url (" + url + ")";
    }
    return text;
}

}  // namespace orsolt::api
