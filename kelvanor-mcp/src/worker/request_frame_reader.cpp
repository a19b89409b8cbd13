/*
 * Reads one length-prefixed frame in two steps, so that the start of the body can be judged before
 * the rest is read. An ordinary body is completed in memory; a column block stops after its head,
 * and read_column_elements must then take the remaining bytes from the stream before the next
 * frame can be read. The deadline guard travels inside the frame and so spans both calls.
 */
#include "request_frame_reader.hpp"

#include <algorithm>
#include <array>
#include <asio/buffer.hpp>
#include <asio/read.hpp>
#include <vector>

#include "kelvanor-application/ipc/frame_io.hpp"
#include "kelvanor-application/records/worker/column_blocks.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::mcp::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::IpcStream;
using application::records::worker::column_block_head_bytes;
using application::records::worker::is_column_block_frame;

constexpr std::size_t skip_piece = 65'536;

// async_read completes without an error only once the whole buffer is filled, so a short read
// counts as a failure and the byte count is not needed.
application::Task<bool> read_exactly(IpcStream& input, void* into, std::size_t size) {
    auto [error, read] =
        co_await asio::async_read(input, asio::buffer(into, size), application::use_nothrow);
    co_return !error;
}

// A failed read does not say why it failed; the guard tells an expired deadline from an input that
// ended or broke.
ApplicationError input_failure(const application::DeadlineGuard& deadline) {
    return deadline.expired()
               ? ApplicationError::make(ErrorCode::busy, application::read_deadline_message)
               : ApplicationError::make(ErrorCode::unavailable, "unexpected end of file");
}

}  // namespace

application::Task<std::expected<RequestFrame, ApplicationError>> read_request_frame(
    IpcStream& input, std::size_t limit, std::chrono::nanoseconds deadline) {
    RequestFrame frame;
    frame.deadline = std::make_unique<application::DeadlineGuard>(input, deadline);
    std::array<std::uint8_t, 4> length_bytes{};
    if (!co_await read_exactly(input, length_bytes.data(), length_bytes.size())) {
        co_return std::unexpected(input_failure(*frame.deadline));
    }
    // The length is little endian: the bytes 05 00 00 00 announce a body of 5 bytes.
    const std::uint32_t length = telemetry::little_endian::load_u32(length_bytes.data());
    if (length == 0 || length > limit) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, application::frame_limit_message));
    }
    // A body shorter than a column block's head is read whole here, and the second read below then
    // asks for 0 bytes.
    const std::size_t head = std::min<std::size_t>(length, column_block_head_bytes);
    frame.body.resize(head);
    if (!co_await read_exactly(input, frame.body.data(), head)) {
        co_return std::unexpected(input_failure(*frame.deadline));
    }
    if (head == column_block_head_bytes && is_column_block_frame(frame.body)) {
        frame.column_block = true;
        frame.element_bytes = length - head;
        co_return std::move(frame);
    }
    frame.body.resize(length);
    if (!co_await read_exactly(input, frame.body.data() + head, length - head)) {
        co_return std::unexpected(input_failure(*frame.deadline));
    }
    co_return std::move(frame);
}

application::Task<bool> read_column_elements(IpcStream& input, RequestFrame& frame,
                                             std::span<std::uint8_t> target) {
    if (!target.empty()) {
        // A wrong size is refused before any read, so the elements are still in the stream.
        if (target.size() != frame.element_bytes) {
            co_return false;
        }
        const bool read = co_await read_exactly(input, target.data(), target.size());
        co_return read;
    }
    // Dropping 150,000 bytes takes pieces of 65,536, 65,536 and 18,928 through one buffer. With no
    // elements the loop does not run.
    std::vector<std::uint8_t> scratch(std::min<std::uint64_t>(frame.element_bytes, skip_piece));
    for (std::uint64_t left = frame.element_bytes; left > 0;) {
        const std::size_t piece = std::min<std::uint64_t>(left, scratch.size());
        if (!co_await read_exactly(input, scratch.data(), piece)) {
            co_return false;
        }
        left -= piece;
    }
    co_return true;
}

}  // namespace kelvanor::mcp::worker
