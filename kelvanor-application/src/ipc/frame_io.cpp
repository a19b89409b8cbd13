/*
 * Carries frames over a stream: four little-endian length bytes, then that many bytes of body.
 * Both directions first try what the socket can give or take at once, and arm a deadline guard and
 * suspend only for what is left. Progress is kept as byte counts, so the waiting step resumes
 * exactly where the immediate one stopped. Request and response readers add decoding on top and
 * hold it to the same deadline as the bytes. Failures come back as ApplicationError values: busy
 * with a retry hint when a deadline passed, unavailable when the stream itself failed.
 */
#include "kelvanor-application/ipc/frame_io.hpp"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <asio/buffer.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <cerrno>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/ipc/deadline_guard.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::application {
namespace {

// Largest slice of a body that write_ipc_frame_parts hands to one async_write.
constexpr std::size_t piece_size = 32'768;

// Both cases share the unavailable code; only an end of file gets a fixed text in place of the
// system's message.
ApplicationError stream_error(const asio::error_code& error) {
    if (error == asio::error::eof) {
        return ApplicationError::make(ErrorCode::unavailable, "unexpected end of file");
    }
    return ApplicationError::make(ErrorCode::unavailable, error.message());
}

ApplicationError read_timeout() {
    return ApplicationError::retry_later(ErrorCode::busy, read_deadline_message,
                                         ipc_retry_after_ms);
}

ApplicationError write_timeout() {
    return ApplicationError::retry_later(ErrorCode::busy, write_deadline_message,
                                         ipc_retry_after_ms);
}

// The length counts the body alone, not these four bytes: a body of 300 bytes gives 2C 01 00 00.
std::array<std::uint8_t, 4> length_bytes(std::uint32_t length) {
    return telemetry::little_endian::u32_bytes(length);
}

// A frame read so far. The length bytes come first and alone: until they are
// known to give a valid length, no byte of the body is taken from the stream,
// and no byte past the frame is ever taken (what follows belongs to the caller,
// who may read it as the end of the peer's interest).
struct FrameProgress {
    std::array<std::uint8_t, 4> header{};
    // Advanced only by take_waiting_bytes; read_rest_of_frame uses both counts as the offsets at
    // which its reads begin.
    std::size_t header_read = 0;
    std::string body;  // sized once the length is known to be valid
    std::size_t body_read = 0;
};

// Needs all four header bytes. The announced length is judged before memory is taken for it, so a
// frame over the limit costs no allocation. Zero is refused under the same error, which also means
// a sized body is never empty. A length equal to the limit passes.
std::expected<void, ApplicationError> size_body(FrameProgress& frame, std::size_t limit) {
    const std::uint32_t length = telemetry::little_endian::load_u32(frame.header.data());
    if (length == 0 || length > limit) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, frame_limit_message));
    }
    frame.body.assign(length, '\0');
    return {};
}

// Takes what a socket already holds, up to the size of the buffer, without
// waiting. Zero for anything but received bytes (nothing there yet, a stream
// that is not a socket, an end or error that the waiting read will report).
std::size_t receive_waiting_bytes(IpcStream& stream, void* into, std::size_t size) {
    while (true) {
        const ssize_t got = ::recv(stream.native_handle(), into, size, MSG_DONTWAIT);
        if (got > 0) {
            return static_cast<std::size_t>(got);
        }
        // A signal interrupted the call before any byte was taken, so trying again loses nothing.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return 0;
    }
}

// Moves the frame on with what has already arrived. A request usually arrives
// whole before the service gets to it, so no deadline timer needs to be armed
// for it. True when the frame is complete.
std::expected<bool, ApplicationError> take_waiting_bytes(IpcStream& stream, FrameProgress& frame,
                                                         std::size_t limit) {
    // May take only part of the header. With 2 of 4 bytes there, header_read becomes 2 and the
    // result is false; the waiting read then asks for the 2 bytes from offset 2.
    frame.header_read += receive_waiting_bytes(stream, frame.header.data() + frame.header_read,
                                               frame.header.size() - frame.header_read);
    if (frame.header_read < frame.header.size()) {
        return false;
    }
    // Has to come between the two receives: it gives the body the size that bounds the next one,
    // and it stops a refused frame before any of its body is consumed.
    if (auto sized = size_body(frame, limit); !sized) {
        return std::unexpected(std::move(sized.error()));
    }
    // One attempt only. If the socket holds less than the whole body, the count records how far it
    // got and the caller goes on to the waiting read.
    frame.body_read += receive_waiting_bytes(stream, frame.body.data() + frame.body_read,
                                             frame.body.size() - frame.body_read);
    return frame.body_read == frame.body.size();
}

// Waits for the rest of the frame: the length bytes, then the body.
Task<std::expected<std::string, ApplicationError>> read_rest_of_frame(IpcStream& stream,
                                                                      FrameProgress& frame,
                                                                      std::size_t limit,
                                                                      const DeadlineGuard* guard) {
    // An expired guard decides the error, whatever code the read ended with, so a timeout is
    // reported as retryable rather than as a broken stream. Without a guard it is always the
    // stream's own error.
    auto fail = [guard](const asio::error_code& error) {
        return std::unexpected(guard != nullptr && guard->expired() ? read_timeout()
                                                                    : stream_error(error));
    };
    // Skipped when the header was already complete, because take_waiting_bytes has then sized the
    // body. Sizing it again would overwrite the body bytes already received with zeros.
    if (frame.header_read < frame.header.size()) {
        auto [error, size] =
            co_await asio::async_read(stream,
                                      asio::buffer(frame.header.data() + frame.header_read,
                                                   frame.header.size() - frame.header_read),
                                      use_nothrow);
        if (error) {
            co_return fail(error);
        }
        if (auto sized = size_body(frame, limit); !sized) {
            co_return std::unexpected(std::move(sized.error()));
        }
    }
    // Reads only the missing tail: with 1000 body bytes of which 600 have arrived, it asks for 400
    // at offset 600.
    if (frame.body_read < frame.body.size()) {
        auto [error, size] = co_await asio::async_read(
            stream,
            asio::buffer(frame.body.data() + frame.body_read, frame.body.size() - frame.body_read),
            use_nothrow);
        if (error) {
            co_return fail(error);
        }
    }
    co_return std::move(frame.body);
}

// Writes what the socket takes at once, without waiting; the count written,
// or an error other than "would block" or "not a socket".
std::expected<std::size_t, asio::error_code> send_without_waiting(int fd, std::string_view header,
                                                                  std::string_view body) {
    // Header and body go out in one call as two pieces, without being joined in memory. iovec has
    // no const form, hence the casts; sendmsg only reads through them.
    iovec parts[2] = {{const_cast<char*>(header.data()), header.size()},
                      {const_cast<char*>(body.data()), body.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    while (true) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it the process
        // would receive SIGPIPE.
        const ssize_t sent = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) {
            return static_cast<std::size_t>(sent);
        }
        if (errno == EINTR) {
            continue;
        }
        // Zero means that nothing was written and the caller should continue with the asynchronous
        // write. That is also how a pipe, which sendmsg cannot serve, gets its frame.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTSOCK) {
            return 0;
        }
        return std::unexpected(asio::error_code(errno, asio::system_category()));
    }
}

// The views are not copied, so the memory behind them must outlive the suspension;
// write_rest_of_frame keeps the header in its own coroutine frame for that. Either view may be
// empty when its bytes have already gone out.
Task<std::expected<void, ApplicationError>> write_remaining(IpcStream& stream,
                                                            std::string_view header,
                                                            std::string_view body) {
    const std::array<asio::const_buffer, 2> buffers = {asio::buffer(header.data(), header.size()),
                                                       asio::buffer(body.data(), body.size())};
    auto [error, written] = co_await asio::async_write(stream, buffers, use_nothrow);
    if (error) {
        co_return std::unexpected(stream_error(error));
    }
    co_return std::expected<void, ApplicationError>();
}

}  // namespace

// The limit itself counts as passed: exactly 5 s elapsed against a 5 s deadline gives true.
bool deadline_passed(std::chrono::steady_clock::time_point started,
                     std::chrono::nanoseconds deadline) {
    return std::chrono::steady_clock::now() - started >= deadline;
}

// Returns the body without its length bytes. A frame that has arrived whole is returned without
// suspending; otherwise the same FrameProgress goes on to the waiting read, so no received byte is
// lost or asked for twice.
Task<std::expected<std::string, ApplicationError>> read_ipc_frame_with_deadline(
    IpcStream& stream, std::size_t limit, std::chrono::nanoseconds deadline) {
    const auto started = std::chrono::steady_clock::now();
    FrameProgress frame;
    auto complete = take_waiting_bytes(stream, frame, limit);
    if (!complete) {
        co_return std::unexpected(std::move(complete.error()));
    }
    if (*complete) {
        co_return std::move(frame.body);
    }
    // The time spent above counts against the deadline.
    DeadlineGuard guard(stream, deadline - (std::chrono::steady_clock::now() - started));
    // Awaited here rather than handed on as a task, since the frame and the guard are locals that
    // the inner coroutine uses by reference and pointer.
    co_return co_await read_rest_of_frame(stream, frame, limit, &guard);
}

// The clock starts before the frame is read, so reading and decoding share one deadline.
Task<std::expected<Request, ApplicationError>> read_request_frame(
    IpcStream& stream, std::chrono::nanoseconds deadline) {
    const auto started = std::chrono::steady_clock::now();
    auto body = co_await read_ipc_frame_with_deadline(stream, request_frame_limit, deadline);
    if (!body) {
        co_return std::unexpected(std::move(body.error()));
    }
    auto request = decode_request(*body);
    // Tested before the decoding result is looked at: a request that is both late and malformed is
    // reported as a timeout, not as invalid arguments.
    if (deadline_passed(started, deadline)) {
        co_return std::unexpected(read_timeout());
    }
    if (!request) {
        co_return std::unexpected(ApplicationError::invalid_arguments(request.error()));
    }
    co_return std::move(*request);
}

// Follows the same order as read_request_frame, with the limit for responses: the frame, its
// decoding, the deadline, and only then the decoding error.
Task<std::expected<Response, ApplicationError>> read_response_frame(
    IpcStream& stream, std::chrono::nanoseconds deadline) {
    const auto started = std::chrono::steady_clock::now();
    auto body = co_await read_ipc_frame_with_deadline(stream, response_frame_limit, deadline);
    if (!body) {
        co_return std::unexpected(std::move(body.error()));
    }
    auto response = decode_response(*body);
    if (deadline_passed(started, deadline)) {
        co_return std::unexpected(read_timeout());
    }
    if (!response) {
        co_return std::unexpected(ApplicationError::invalid_arguments(response.error()));
    }
    co_return std::move(*response);
}

// The result counts header and body together. For a 10-byte body, 14 means the frame is out, 6
// means the header and 2 body bytes are, and 0 means nothing was taken. Pass a partial count to
// write_rest_of_frame with the same body.
std::expected<std::size_t, ApplicationError> send_frame_without_waiting(int fd,
                                                                        std::string_view body) {
    const auto header = length_bytes(static_cast<std::uint32_t>(body.size()));
    const std::string_view header_text(reinterpret_cast<const char*>(header.data()), header.size());
    auto sent = send_without_waiting(fd, header_text, body);
    if (!sent) {
        return std::unexpected(stream_error(sent.error()));
    }
    return *sent;
}

// Rebuilds the header from the body, so the body must be the one the first attempt was given. A
// failure can leave part of a frame with the peer, after which a new frame on this stream would be
// read as the rest of the old one.
Task<std::expected<void, ApplicationError>> write_rest_of_frame(IpcStream& stream,
                                                                std::string_view body,
                                                                std::size_t sent) {
    const auto header = length_bytes(static_cast<std::uint32_t>(body.size()));
    const std::string_view header_text(reinterpret_cast<const char*>(header.data()), header.size());
    DeadlineGuard guard(stream, frame_write_deadline);
    // Splits the joint count. With sent = 2, two header bytes and the whole body remain; with sent
    // = 6, the header is done and the body continues at offset 2.
    const std::size_t header_done = std::min(sent, header.size());
    auto written = co_await write_remaining(stream, header_text.substr(header_done),
                                            body.substr(sent - header_done));
    if (!written && guard.expired()) {
        co_return std::unexpected(write_timeout());
    }
    co_return written;
}

Task<std::expected<void, ApplicationError>> write_ipc_frame_with_deadline(IpcStream& stream,
                                                                          std::string_view body) {
    // Most frames fit the socket's buffer whole: then no deadline timer is armed.
    auto sent = send_frame_without_waiting(stream.native_handle(), body);
    if (!sent) {
        co_return std::unexpected(std::move(sent.error()));
    }
    // Anything short of header plus body, zero included, is finished from that count and not sent
    // afresh, which would repeat bytes the peer already has.
    if (*sent == frame_header_size + body.size()) {
        co_return std::expected<void, ApplicationError>();
    }
    co_return co_await write_rest_of_frame(stream, body, *sent);
}

// Sends one frame whose body lies in three places, without joining them. total_length must be the
// sum of prefix, body and suffix, because the reader relies on it to find the end of the frame.
// One guard covers all the writes, so the deadline applies to the whole frame and not to each
// piece.
Task<std::expected<void, ApplicationError>> write_ipc_frame_parts(IpcStream& stream,
                                                                  std::uint32_t total_length,
                                                                  std::string_view prefix,
                                                                  std::string_view body,
                                                                  std::string_view suffix) {
    DeadlineGuard guard(stream, frame_write_deadline);
    auto fail = [&guard](const asio::error_code& error) {
        return std::unexpected(guard.expired() ? write_timeout() : stream_error(error));
    };
    const auto header = length_bytes(total_length);
    const std::array<asio::const_buffer, 2> head = {asio::buffer(header),
                                                    asio::buffer(prefix.data(), prefix.size())};
    if (auto [error, n] = co_await asio::async_write(stream, head, use_nothrow); error) {
        co_return fail(error);
    }
    // substr shortens the last piece by itself: 70,000 bytes go out as 32,768, 32,768 and 4,464.
    // An empty body skips the loop, and the suffix follows the prefix directly.
    for (std::size_t offset = 0; offset < body.size(); offset += piece_size) {
        const auto piece = body.substr(offset, piece_size);
        if (auto [error, n] = co_await asio::async_write(
                stream, asio::buffer(piece.data(), piece.size()), use_nothrow);
            error) {
            co_return fail(error);
        }
    }
    if (auto [error, n] = co_await asio::async_write(
            stream, asio::buffer(suffix.data(), suffix.size()), use_nothrow);
        error) {
        co_return fail(error);
    }
    co_return std::expected<void, ApplicationError>();
}

Task<std::expected<void, ApplicationError>> write_ipc_response(IpcStream& stream,
                                                               const Response& response,
                                                               std::size_t limit) {
    // encode_response applies the limit only while it appends an Ok value and encodes an Err
    // without it, so the finished text is judged as well. A refusal returns before any byte is
    // written, leaving the stream at a frame boundary.
    auto encoded = keep_within_limit(encode_response(response, limit), limit);
    if (!encoded) {
        co_return std::unexpected(std::move(encoded.error()));
    }
    co_return co_await write_ipc_frame_with_deadline(stream, *encoded);
}

}  // namespace kelvanor::application
