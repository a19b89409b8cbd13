#pragma once

// The failure of one HTTP exchange, with its cause: whether the connection
// could not be made, a time limit ran out, the TLS handshake failed or the
// server's certificate was refused, sending or reading broke off, or the
// reply's status refused the request. The message names the kind of failure
// and the URL; the cause says why, for the program's own decisions (retries),
// and is never part of a text the user sees.

#include <string>

namespace orsolt::api {

struct TransportError {
    enum class Kind { builder, connect, timeout, tls, certificate, send, body, status };
    enum class Cause { none, connect_failed, timed_out, tls_handshake, bad_certificate, broken };

    Kind kind = Kind::send;
    Cause cause = Cause::none;
    std::string url{};            // the request's URL, empty when it had none
    std::string cause_details{};  // the HTTP library's own account of the cause
    // For status, the refused status (400 to 599); otherwise the status of a reply whose head
    // had come in full when its body broke off. 0 when the failure came before any reply.
    long reply_status = 0;

    // A reply whose status refused the request, as the HTTP client tells it.
    static TransportError refused_status(long status, std::string url);

    // "builder error", "error sending request", "request or response body
    // error", or for a refused status "HTTP status client error ({status})"
    // (400 to 499) or "HTTP status server error ({status})", followed by
    // " for url (URL)" when there is a URL.
    std::string message() const;
};

}  // namespace orsolt::api
