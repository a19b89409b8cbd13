#include "request_frame_reader.hpp"

#include <algorithm>
#include <asio/buffer.hpp>
#include <cstring>

#include "kelvanor-application/ipc/frame_io.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::IpcStream;

// The largest frame cut from the buffer, about a whole enlarged pipe's worth.
constexpr std::size_t input_buffer_bytes = 4 * 1'048'576 + 65'536;
// A read asks for what the frame still lacks and this much beyond, so that
// several small frames come in one read.
constexpr std::size_t read_ahead_bytes = 262'144;
constexpr std::size_t length_bytes = 4;

std::string_view text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

RequestInput::RequestInput(IpcStream& stream)
    : stream_(stream),
      buffer_(new std::uint8_t[input_buffer_bytes]),
      capacity_(input_buffer_bytes) {
    // Reads are tried at once and wait only when the pipe is empty.
    asio::error_code ignored;
    stream_.non_blocking(true, ignored);
}

std::span<const std::uint8_t> RequestInput::take(std::size_t count) {
    const std::span<const std::uint8_t> taken(buffer_.get() + begin_, count);
    begin_ += count;
    if (begin_ == end_) {
        begin_ = end_ = 0;
    }
    return taken;
}

ApplicationError RequestInput::failure() const {
    return guard_ && guard_->expired()
               ? ApplicationError::make(ErrorCode::busy, application::read_deadline_message)
               : ApplicationError::make(ErrorCode::unavailable, "unexpected end of file");
}

void RequestInput::finish_frame() {
    guard_.reset();
}

// Some bytes into `into`: at once when the pipe holds any, else after waiting
// for them under the frame's time limit. Nothing at the end of input.
application::Task<std::size_t> RequestInput::read_some(std::span<std::uint8_t> into) {
    while (true) {
        asio::error_code error;
        const std::size_t got = stream_.read_some(asio::buffer(into.data(), into.size()), error);
        if (!error) {
            co_return got;
        }
        if (error != asio::error::would_block && error != asio::error::try_again &&
            error != asio::error::interrupted) {
            co_return 0;
        }
        if (!guard_) {
            const auto elapsed = std::chrono::steady_clock::now() - frame_started_;
            guard_ = std::make_unique<application::DeadlineGuard>(
                stream_, std::max(std::chrono::nanoseconds(0), frame_deadline_ - elapsed));
        }
        auto [waited] = co_await stream_.async_wait(IpcStream::wait_read, application::use_nothrow);
        if (waited) {
            co_return 0;
        }
    }
}

// Until at least `count` bytes are buffered; `count` fits the buffer.
application::Task<bool> RequestInput::fill(std::size_t count) {
    if (buffered() >= count) {
        co_return true;
    }
    if (begin_ + count > capacity_) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, buffered());
        end_ -= begin_;
        begin_ = 0;
    }
    while (buffered() < count) {
        const std::size_t wanted = std::max(count - buffered(), read_ahead_bytes);
        const std::size_t got =
            co_await read_some(std::span(buffer_.get() + end_, std::min(wanted, capacity_ - end_)));
        if (got == 0) {
            co_return false;
        }
        end_ += got;
    }
    co_return true;
}

// The buffered bytes first, then the rest straight from the stream.
application::Task<bool> RequestInput::read_exactly(std::span<std::uint8_t> into) {
    const std::size_t ready = std::min(into.size(), buffered());
    if (ready > 0) {
        std::memcpy(into.data(), take(ready).data(), ready);
    }
    for (std::size_t done = ready; done < into.size();) {
        const std::size_t got = co_await read_some(into.subspan(done));
        if (got == 0) {
            co_return false;
        }
        done += got;
    }
    co_return true;
}

application::Task<std::expected<RequestFrame, ApplicationError>> RequestInput::read_frame(
    std::size_t limit, std::chrono::nanoseconds deadline) {
    guard_.reset();
    frame_started_ = std::chrono::steady_clock::now();
    frame_deadline_ = deadline;
    RequestFrame frame;
    if (!co_await fill(length_bytes)) {
        co_return std::unexpected(failure());
    }
    const std::uint32_t length = telemetry::little_endian::load_u32(take(length_bytes).data());
    if (length == 0 || length > limit) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, application::frame_limit_message));
    }
    if (length <= capacity_) {
        if (!co_await fill(length)) {
            co_return std::unexpected(failure());
        }
        frame.body = text_of(take(length));
        co_return std::move(frame);
    }
    frame.owned.resize(length);
    if (!co_await read_exactly(
            std::span(reinterpret_cast<std::uint8_t*>(frame.owned.data()), frame.owned.size()))) {
        co_return std::unexpected(failure());
    }
    frame.body = frame.owned;
    co_return std::move(frame);
}

}  // namespace kelvanor::worker
