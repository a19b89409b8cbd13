#include "orsolt-api-client/transport_error.hpp"

namespace orsolt::api {
namespace {

std::string kind_text(TransportError::Kind kind) {
    switch (kind) {
        case TransportError::Kind::builder:
            return "builder error";
        case TransportError::Kind::body:
            return "request or response body error";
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

std::string TransportError::message() const {
    std::string text = kind_text(kind);
    if (!url.empty()) {
        text += " for url (" + url + ")";
    }
    return text;
}

std::string TransportError::chain_text() const {
    std::string text = message();
    if (cause != Cause::none) {
        text += ": " + cause_text(cause);
    }
    if (!cause_details.empty()) {
        text += ": " + cause_details;
    }
    return text;
}

}  // namespace orsolt::api
