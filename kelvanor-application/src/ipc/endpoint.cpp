/*
 * Names a local endpoint, connects to it and exchanges one framed request and reply, either as a
 * coroutine on an asio stream or with blocking calls on a raw descriptor. The blocking path
 * encodes a request, sends it behind a four-byte little-endian length, reads the reply as text and
 * leaves the parsing to IpcReplyText. The request id travels with the encoded text and then with
 * the reply, so that decoding can match the two. Waits are bounded by absolute deadlines, and
 * running out of time while sending or reading on a descriptor gives a busy error that may be
 * retried.
 */
#include "kelvanor-application/ipc/endpoint.hpp"

#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/ipc/frame_io.hpp"
#include "kelvanor-platform/user_identity.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {

// The name depends only on the contract version and the identity text for the folder, so two
// programs that agree on both meet at one endpoint, and a different contract version leads to a
// different name. Of the 64 hex digits of the SHA-256 the first 32 are kept, which fixes the
// length of that part however long the identity text is.
std::expected<std::string, ApplicationError> ipc_endpoint_name(
    const std::filesystem::path& application_folder) {
    auto identity = platform::ipc_identity_text(application_folder);
    if (!identity) {
        return std::unexpected(ApplicationError::from_os_error(identity.error()));
    }
    const std::string digest = telemetry::to_hex(telemetry::sha256(*identity));
    return "kelvanor.application.v" + std::to_string(contract_version) + "." + digest.substr(0, 32);
}

// Both LaunchSocket::address and LaunchSocket::bind go through this, which keeps the connecting
// and listening sides on the same name.
std::string launch_endpoint_name(std::string_view endpoint_name) {
    return std::string(endpoint_name) + ".launch";
}

std::expected<platform::OwnerOnlyListener, ApplicationError> ipc_listener_options(
    std::string_view endpoint_name) {
    auto listener = platform::create_owner_only_listener(endpoint_name);
    if (!listener) {
        return std::unexpected(ApplicationError::from_os_error(listener.error()));
    }
    return std::move(*listener);
}

std::expected<LaunchAddress, ApplicationError> LaunchSocket::address(
    std::string_view endpoint_name) {
    auto socket = platform::endpoint_address(launch_endpoint_name(endpoint_name));
    if (!socket) {
        return std::unexpected(ApplicationError::from_os_error(socket.error()));
    }
    return LaunchAddress{std::move(*socket)};
}

// The descriptor returned is the caller's to close. Unlike ipc_connect, a connect that times out
// is not singled out here but comes back as an OS error like the others.
std::expected<int, ApplicationError> LaunchSocket::connect(const LaunchAddress& address) {
    // An address without a socket is reported as ENOENT, the error the system uses for a path that
    // does not exist, so callers can handle both alike.
    if (!address.socket) {
        return std::unexpected(ApplicationError::from_os_error(platform::os_error(ENOENT)));
    }
    auto fd = platform::connect_local_socket_at(*address.socket, connect_deadline);
    if (!fd) {
        return std::unexpected(ApplicationError::from_os_error(fd.error().error));
    }
    return *fd;
}

std::expected<platform::OwnerOnlyListener, ApplicationError> LaunchSocket::bind(
    std::string_view endpoint_name) {
    return ipc_listener_options(launch_endpoint_name(endpoint_name));
}

std::expected<IpcStream, ApplicationError> ipc_connect(const asio::any_io_executor& executor,
                                                       std::string_view endpoint_name) {
    auto fd = platform::connect_local_socket(endpoint_name, connect_deadline);
    if (!fd) {
        // Only a time-out becomes a busy error with a retry delay; other connect failures keep
        // their OS error.
        if (fd.error().kind == platform::ConnectFailure::timed_out) {
            return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, "Kelvanor is not accepting connections yet.", ipc_retry_after_ms));
        }
        return std::unexpected(ApplicationError::from_os_error(fd.error().error));
    }
    return IpcStream(executor, *fd);
}

// The stream, method and arguments are taken by value because they must live in the coroutine's
// frame across each co_await; a reference could outlast what it refers to.
Task<Outcome> ipc_call(IpcStream stream, Uuid client, std::string method, Json arguments) {
    const Request request = new_ipc_request(client, method, std::move(arguments));
    // The limit is applied before anything is written, so an oversized request fails without
    // leaving part of a frame on the connection.
    auto encoded = encode_result_within_limit(to_json(request), request_frame_limit);
    if (!encoded) {
        co_return std::unexpected(std::move(encoded.error()));
    }
    if (auto written = co_await write_ipc_frame_with_deadline(stream, *encoded); !written) {
        co_return std::unexpected(std::move(written.error()));
    }
    const auto deadline =
        method == "confirmation.native" ? confirmation_reply_deadline : reply_deadline;
    auto response = co_await read_response_frame(stream, deadline);
    asio::error_code ignored;
    // Closed before the response is looked at, so success and failure both end the connection. An
    // error from closing is dropped because the outcome is already settled by the read.
    stream.close(ignored);
    if (!response) {
        co_return std::unexpected(std::move(response.error()));
    }
    if (response->id != request.id || response->version != contract_version) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::conflict, "IPC response identity or contract version does not match."));
    }
    co_return std::move(response->result);
}

namespace {

using Clock = std::chrono::steady_clock;

// Enough for the whole of a typical small reply in one read.
constexpr std::size_t first_read_size = 16'384;

// How long a blocking call looks for its reply before it sleeps: long enough
// for a published read answered by a program whose caches went cold between
// calls, on a loaded machine too (250 to 450 us here; a reply that comes just
// after the look ends pays the sleep and the wake-up on top), short enough to
// cost nothing a caller notices: the processor is offered to others at every turn.
constexpr std::chrono::microseconds reply_spin{1000};

// Waits until the descriptor is ready or the deadline passes; false at the deadline.
std::expected<bool, ApplicationError> wait_ready(int fd, short events, Clock::time_point deadline) {
    while (true) {
        // Worked out afresh on each turn, so interrupted polls do not stretch the wait. The cast
        // cuts off fractions: with 0.7 ms left the count is 0 and the deadline counts as passed.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        // The extra millisecond makes up for the fraction cut off above: 2.6 ms left gives 2, and
        // poll gets 3 rather than waking early. The cap of 1 << 30 ms, about 12 days, keeps the
        // value within an int; a longer wait simply goes round again.
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30)));
        // Poll also returns a positive count for a hang-up or an error on the descriptor. That
        // still counts as ready, and the read or write that follows finds out what happened.
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return std::unexpected(ApplicationError::from_os_error(platform::last_os_error()));
        }
    }
}

// A connection the service has closed refuses the write with EPIPE rather
// than a signal that would end this program.
ssize_t write_parts(int fd, iovec* parts, int count) {
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    // sendmsg works on sockets only. On another kind of descriptor, such as a pipe, it fails with
    // ENOTSOCK before sending anything, so the same parts can go to writev without being sent
    // twice.
    return sent < 0 && errno == ENOTSOCK ? ::writev(fd, parts, count) : sent;
}

// Treats header and body as one run of bytes, with done counting across both. With a 4-byte header
// and a 100-byte body, a first write of 60 leaves offset 56 and 44 bytes to send; a first write of
// 2 sends the other 2 header bytes and the whole body next. The deadline is consulted only on
// EAGAIN, so a write that goes straight through costs no poll.
std::expected<void, ApplicationError> write_all_blocking(int fd, std::string_view header,
                                                         std::string_view body,
                                                         Clock::time_point deadline) {
    std::size_t done = 0;
    const std::size_t total = header.size() + body.size();
    while (done < total) {
        iovec parts[2];
        int count = 0;
        if (done < header.size()) {
            // iovec has no const form, hence the casts; the bytes are only read.
            parts[count++] = {const_cast<char*>(header.data()) + done, header.size() - done};
            parts[count++] = {const_cast<char*>(body.data()), body.size()};
        } else {
            const std::size_t offset = done - header.size();
            parts[count++] = {const_cast<char*>(body.data()) + offset, body.size() - offset};
        }
        const ssize_t put = write_parts(fd, parts, count);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && errno == EAGAIN) {
            auto ready = wait_ready(fd, POLLOUT, deadline);
            if (!ready) {
                return std::unexpected(ready.error());
            }
            if (!*ready) {
                return std::unexpected(ApplicationError::retry_later(
                    ErrorCode::busy, write_deadline_message, ipc_retry_after_ms));
            }
            continue;
        }
        // There is always at least one byte left to send here, so a result of 0 means no progress
        // and is made an error instead of looping. It is tested first because errno says nothing
        // unless the call returned a negative value.
        return std::unexpected(put == 0
                                   ? ApplicationError::make(ErrorCode::unavailable, "write zero")
                                   : ApplicationError::from_os_error(platform::last_os_error()));
    }
    return {};
}

// A size of 0 returns at once without polling, which read_reply_blocking relies on when the whole
// body came with the first read. An end of stream is an error even if part of the data has
// arrived.
std::expected<void, ApplicationError> read_exact_blocking(int fd, char* buffer, std::size_t size,
                                                          Clock::time_point deadline) {
    while (size > 0) {
        // Polling comes before each read so that a blocking descriptor does not hold the thread in
        // read past the deadline.
        auto ready = wait_ready(fd, POLLIN, deadline);
        if (!ready) {
            return std::unexpected(ready.error());
        }
        if (!*ready) {
            return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, read_deadline_message, ipc_retry_after_ms));
        }
        const ssize_t got = ::read(fd, buffer, size);
        if (got > 0) {
            buffer += got;
            size -= static_cast<std::size_t>(got);
        } else if (got == 0) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::unavailable, "unexpected end of file"));
        } else if (errno != EINTR && errno != EAGAIN) {
            return std::unexpected(ApplicationError::from_os_error(platform::last_os_error()));
        }
    }
    return {};
}

// A small request is answered within a few hundred microseconds, about what
// it takes to put this thread to sleep and wake it again. So the reply is looked
// for without sleeping for a short while first; the count of bytes received
// then, or 0 (nothing yet, or an error that the waiting read reports).
std::size_t receive_soon(int fd, char* buffer, std::size_t size) {
    // The do-while looks at least once, even if the thread is held up after the time is taken.
    // MSG_DONTWAIT applies to the single call and leaves the descriptor's own mode unchanged.
    const auto until = Clock::now() + reply_spin;
    do {
        const ssize_t got = ::recv(fd, buffer, size, MSG_DONTWAIT);
        if (got > 0) {
            return static_cast<std::size_t>(got);
        }
        // An end of stream returns 0 as well, and the later read meets it again. A descriptor that
        // is not a socket also ends here, since recv refuses it, and is then served by plain
        // reads.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return 0;
        }
        // Leaves the processor to the service when both share it.
        ::sched_yield();
    } while (Clock::now() < until);
    return 0;
}

// Reads one response frame. A small reply arrives whole, so the first read
// takes the length and as much of the body as is there; the rest, if any, is
// read straight into the body.
std::expected<std::string, ApplicationError> read_reply_blocking(int fd,
                                                                 Clock::time_point deadline) {
    char first[first_read_size];
    std::size_t got = receive_soon(fd, first, sizeof first);
    // The length prefix itself may arrive in pieces, so reading goes on, appending at first + got,
    // until its 4 bytes are there. If the quick look already brought them, no poll is made.
    while (got < 4) {
        auto ready = wait_ready(fd, POLLIN, deadline);
        if (!ready) {
            return std::unexpected(ready.error());
        }
        if (!*ready) {
            return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, read_deadline_message, ipc_retry_after_ms));
        }
        const ssize_t n = ::read(fd, first + got, sizeof first - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::unavailable, "unexpected end of file"));
        } else if (errno != EINTR && errno != EAGAIN) {
            return std::unexpected(ApplicationError::from_os_error(platform::last_os_error()));
        }
    }
    const std::uint32_t length =
        telemetry::little_endian::load_u32(reinterpret_cast<const std::uint8_t*>(first));
    // Checked before the body is allocated, because a 32-bit prefix could otherwise ask for nearly
    // 4 GiB. An empty frame is refused too.
    if (length == 0 || length > response_frame_limit) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, frame_limit_message));
    }
    // Bytes past this frame cannot come from a well-behaved service; they are
    // ignored, as the connection is closed after the reply anyway.
    const std::size_t already = std::min<std::size_t>(got - 4, length);
    std::string body(length, '\0');
    std::memcpy(body.data(), first + 4, already);
    // The loop above ended with got at least 4, so got - 4 cannot wrap. For a length of 20000 with
    // a full first buffer of 16384, 16380 bytes are copied and 3620 are read here; for a length of
    // 300 with got at 304, nothing is left to read.
    if (auto rest = read_exact_blocking(fd, body.data() + already, length - already, deadline);
        !rest) {
        return std::unexpected(rest.error());
    }
    return body;
}

}  // namespace

std::expected<EncodedIpcRequest, ApplicationError> encode_ipc_request(const Uuid& client,
                                                                      std::string_view method,
                                                                      Json arguments) {
    return encode_ipc_request(new_ipc_request(client, method, std::move(arguments)));
}

std::expected<EncodedIpcRequest, ApplicationError> encode_ipc_request(const Request& request) {
    const std::string_view method = request.method;
    auto encoded = encode_result_within_limit(to_json(request), request_frame_limit);
    if (!encoded) {
        return std::unexpected(std::move(encoded.error()));
    }
    // The id is kept beside the text for matching the reply, and the reply limit is chosen here
    // because ipc_call_on_connection no longer sees the method name.
    return EncodedIpcRequest{
        .id = request.id,
        .body = std::move(*encoded),
        .reply_limit =
            method == "confirmation.native" ? confirmation_reply_deadline : reply_deadline,
    };
}

// Writes the request text directly instead of building a Json tree around the arguments. Feature
// and operation go through append_json_string, which quotes and escapes them; the UUIDs need no
// escaping and are placed between literal quotes. The reply limit is not set, so the type's
// default applies.
std::expected<EncodedIpcRequest, ApplicationError> encode_feature_request(
    const Uuid& client, std::string_view feature, std::string_view operation,
    const Json& arguments) {
    EncodedIpcRequest request{.id = Uuid::random_v4(), .body = {}};
    std::string& body = request.body;
    // The 192 bytes roughly cover the fixed text, two UUIDs of 36 characters and the quotes around
    // both names. The arguments are not counted, so large ones still make the string grow.
    body.reserve(feature.size() + operation.size() + 192);
    body += R"({"version":)";
    body += std::to_string(contract_version);
    body += R"(,"client":")";
    body += client.to_string();
    body += R"(","id":")";
    body += request.id.to_string();
    body += R"(","method":"feature.execute","arguments":{"feature":)";
    telemetry::json::append_json_string(body, feature);
    body += R"(,"operation":)";
    telemetry::json::append_json_string(body, operation);
    body += R"(,"arguments":)";
    telemetry::json::append_json(body, arguments);
    // Closes the inner arguments object and then the request itself.
    body += "}}";
    auto within = keep_within_limit(std::move(body), request_frame_limit);
    if (!within) {
        return std::unexpected(std::move(within.error()));
    }
    request.body = std::move(*within);
    return request;
}

// Leaves the descriptor open whatever happens, so closing it stays with the caller.
std::expected<IpcReplyText, ApplicationError> ipc_call_on_connection(
    int fd, const EncodedIpcRequest& request) {
    // The length goes out lowest byte first, whatever the machine's own order: 300 is 0x12C and is
    // sent as 2C 01 00 00.
    const auto length = static_cast<std::uint32_t>(request.body.size());
    const char header[4] = {static_cast<char>(length), static_cast<char>(length >> 8),
                            static_cast<char>(length >> 16), static_cast<char>(length >> 24)};
    if (auto written = write_all_blocking(fd, std::string_view(header, 4), request.body,
                                          Clock::now() + frame_write_deadline);
        !written) {
        return std::unexpected(written.error());
    }
    // The reply's time starts only once the request is fully written, so a slow send does not use
    // it up.
    auto body = read_reply_blocking(fd, Clock::now() + request.reply_limit);
    if (!body) {
        return std::unexpected(body.error());
    }
    return IpcReplyText{std::move(*body), request.id};
}

// Cuts the result document out of the reply without parsing it. The view points into body, so it
// is valid only while this object lives and body is unchanged. An empty view means the text does
// not have the expected success form; decode can then give the actual outcome.
std::string_view IpcReplyText::success_document() const {
    const std::string prefix = raw_success_prefix(request_id);
    const std::string_view text = body;
    // The size test matters because prefix and suffix could overlap in a short text and both
    // match. With a prefix of 60 and a suffix of 2, a text of 61 would make the length below wrap
    // around.
    if (!text.starts_with(prefix) || !text.ends_with(raw_success_suffix) ||
        text.size() < prefix.size() + raw_success_suffix.size()) {
        return {};
    }
    return text.substr(prefix.size(), text.size() - prefix.size() - raw_success_suffix.size());
}

// Parses the whole reply and makes the same id and version check as ipc_call. The body is left
// untouched, so it can be called again or together with success_document.
Outcome IpcReplyText::decode() const {
    auto response = decode_response(body);
    if (!response) {
        return std::unexpected(ApplicationError::invalid_arguments(response.error()));
    }
    if (response->id != request_id || response->version != contract_version) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict, "IPC response identity or contract version does not match."));
    }
    return std::move(response->result);
}

// Takes over the descriptor and closes it on every return, even when encoding fails and nothing
// was sent. The reply owns its text and no longer needs the connection.
std::expected<IpcReplyText, ApplicationError> ipc_call_blocking_text(int fd, const Uuid& client,
                                                                     std::string_view method,
                                                                     Json arguments) {
    auto request = encode_ipc_request(client, method, std::move(arguments));
    if (!request) {
        ::close(fd);
        return std::unexpected(std::move(request.error()));
    }
    auto reply = ipc_call_on_connection(fd, *request);
    ::close(fd);
    return reply;
}

// The descriptor is closed by the call below, so the caller must not use or close it afterwards.
Outcome ipc_call_blocking(int fd, const Uuid& client, std::string_view method, Json arguments) {
    auto reply = ipc_call_blocking_text(fd, client, method, std::move(arguments));
    if (!reply) {
        return std::unexpected(std::move(reply.error()));
    }
    return reply->decode();
}

Outcome ipc_connect_and_call(std::string_view endpoint_name, const Uuid& client,
                             std::string_view method, Json arguments) {
    auto fd = platform::connect_local_socket(endpoint_name, connect_deadline);
    if (!fd) {
        if (fd.error().kind == platform::ConnectFailure::timed_out) {
            return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, "Kelvanor is not accepting connections yet.", ipc_retry_after_ms));
        }
        return std::unexpected(ApplicationError::from_os_error(fd.error().error));
    }
    // From here the descriptor belongs to the blocking call, which closes it on success and
    // failure alike.
    return ipc_call_blocking(*fd, client, method, std::move(arguments));
}

}  // namespace kelvanor::application
