#include "kelvanor-application/ipc/frame_io.hpp"

#include <array>
#include <asio/buffer.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "deadline_guard.hpp"
#include "kelvanor-application/ipc/bounded_encoding.hpp"

namespace kelvanor::application {
namespace {

constexpr std::size_t piece_size = 32'768;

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

std::array<unsigned char, 4> length_bytes(std::uint32_t length) {
    return {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
            static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
}

Task<std::expected<std::string, ApplicationError>> read_frame_body(IpcStream& stream,
                                                                   std::size_t limit,
                                                                   const DeadlineGuard* guard) {
    std::array<unsigned char, 4> header{};
    auto [header_error, header_size] =
        co_await asio::async_read(stream, asio::buffer(header), use_nothrow);
    if (header_error) {
        co_return std::unexpected(
            guard != nullptr && guard->expired() ? read_timeout() : stream_error(header_error));
    }
    const std::uint32_t length = static_cast<std::uint32_t>(header[0]) |
                                 (static_cast<std::uint32_t>(header[1]) << 8) |
                                 (static_cast<std::uint32_t>(header[2]) << 16) |
                                 (static_cast<std::uint32_t>(header[3]) << 24);
    if (length == 0 || length > limit) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, frame_limit_message));
    }
    std::string body(length, '\0');
    auto [body_error, body_size] =
        co_await asio::async_read(stream, asio::buffer(body), use_nothrow);
    if (body_error) {
        co_return std::unexpected(guard != nullptr && guard->expired() ? read_timeout()
                                                                       : stream_error(body_error));
    }
    co_return body;
}

}  // namespace

Task<std::expected<std::string, ApplicationError>> read_ipc_frame(IpcStream& stream,
                                                                  std::size_t limit) {
    co_return co_await read_frame_body(stream, limit, nullptr);
}

Task<std::expected<std::string, ApplicationError>> read_ipc_frame_with_deadline(
    IpcStream& stream, std::size_t limit, std::chrono::nanoseconds deadline) {
    DeadlineGuard guard(stream, deadline);
    co_return co_await read_frame_body(stream, limit, &guard);
}

Task<std::expected<Request, ApplicationError>> read_request_frame(
    IpcStream& stream, std::chrono::nanoseconds deadline) {
    auto body = co_await read_ipc_frame_with_deadline(stream, request_frame_limit, deadline);
    if (!body) {
        co_return std::unexpected(std::move(body.error()));
    }
    auto request = decode_request(*body);
    if (!request) {
        co_return std::unexpected(ApplicationError::invalid_arguments(request.error()));
    }
    co_return std::move(*request);
}

Task<std::expected<Response, ApplicationError>> read_response_frame(
    IpcStream& stream, std::chrono::nanoseconds deadline) {
    auto body = co_await read_ipc_frame_with_deadline(stream, response_frame_limit, deadline);
    if (!body) {
        co_return std::unexpected(std::move(body.error()));
    }
    auto response = decode_response(*body);
    if (!response) {
        co_return std::unexpected(ApplicationError::invalid_arguments(response.error()));
    }
    co_return std::move(*response);
}

Task<std::expected<void, ApplicationError>> write_ipc_frame(IpcStream& stream,
                                                            std::string_view body) {
    const auto header = length_bytes(static_cast<std::uint32_t>(body.size()));
    const std::array<asio::const_buffer, 2> buffers = {asio::buffer(header),
                                                       asio::buffer(body.data(), body.size())};
    auto [error, written] = co_await asio::async_write(stream, buffers, use_nothrow);
    if (error) {
        co_return std::unexpected(stream_error(error));
    }
    co_return std::expected<void, ApplicationError>();
}

Task<std::expected<void, ApplicationError>> write_ipc_frame_with_deadline(IpcStream& stream,
                                                                          std::string_view body) {
    DeadlineGuard guard(stream, frame_write_deadline);
    auto written = co_await write_ipc_frame(stream, body);
    if (!written && guard.expired()) {
        co_return std::unexpected(write_timeout());
    }
    co_return written;
}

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
    auto encoded = keep_within_limit(encode_response(response), limit);
    if (!encoded) {
        co_return std::unexpected(std::move(encoded.error()));
    }
    co_return co_await write_ipc_frame_with_deadline(stream, *encoded);
}

}  // namespace kelvanor::application
