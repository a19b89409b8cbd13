#pragma once

// The failure of one HTTP exchange, with its cause: whether the connection
// could not be made, a time limit ran out, the TLS handshake failed or the
// server's certificate was refused, or sending or reading broke off. The
// message names the kind of failure and the URL; the cause says why.

#include <string>

namespace orsolt::api {

struct TransportError {
    enum class Kind { builder, connect, timeout, tls, certificate, send, body };
    enum class Cause { none, connect_failed, timed_out, tls_handshake, bad_certificate, broken };

    Kind kind = Kind::send;
    Cause cause = Cause::none;
    std::string url{};            // the request's URL, empty when it had none
    std::string cause_details{};  // the HTTP library's own account of the cause
    // The status of a reply whose head had come in full when its body broke off; 0 when the
    // failure came before any reply.
    long reply_status = 0;

    // "builder error", "error sending request" or "request or response body
    // error", followed by " for url (URL)" when there is a URL.
    std::string message() const;
    // The message followed by each cause, outermost first, as
    // "{message}: {cause}: {details}".
    std::string chain_text() const;
};

// "connection failed", "operation timed out", "TLS handshake failed",
// "certificate verification failed", "connection broken"; empty for none.
std::string cause_text(TransportError::Cause cause);

}  // namespace orsolt::api
