/*
 * Plays the desktop program's end of a connection with plain blocking reads and writes on a
 * descriptor the caller keeps and closes. A test reads a request, then passes that same request
 * back with the value, because the reply is matched to it by id.
 */
#include "support/ipc_peer.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace kelvanor::mcp::testing {

// A frame is its body's length (four bytes, the host's order) and the body.
std::optional<application::Request> read_ipc_request(int fd) {
    std::string bytes;
    char buffer[4096];
    std::uint32_t length = 0;
    // The length is unknown until four bytes are in, hence the two conditions. A body of 10 bytes
    // ends the loop once 14 bytes have arrived, however they were split.
    while (bytes.size() < 4 || bytes.size() < 4 + length) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() >= 4) {
            std::memcpy(&length, bytes.data(), 4);
        }
    }
    // Bytes that came in after the frame are dropped with the local buffer, so the peer must wait
    // for its reply before sending another request.
    auto request = application::decode_request(std::string_view(bytes).substr(4, length));
    return request ? std::optional(std::move(*request)) : std::nullopt;
}

bool write_ipc_reply(int fd, const application::Request& request, const application::Json& value) {
    const std::string body = application::encode_response({value, request.id});
    const auto size = static_cast<std::uint32_t>(body.size());
    std::string frame(4, '\0');
    std::memcpy(frame.data(), &size, 4);
    frame += body;
    // The frame goes out in one write, and a short count is reported as a failure rather than
    // continued.
    return ::write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
}

}  // namespace kelvanor::mcp::testing
