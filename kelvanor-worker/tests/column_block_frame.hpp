#pragma once
// A column block written as one frame on the worker's standard input by a blocking writer, as
// the tests and benchmarks that drive the built worker over plain pipes send it. (The program's
// own road hands the block's head and bytes to its asynchronous worker client instead.)

#include <poll.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <span>

#include "kelvanor-application/ipc/spliced_write.hpp"
#include "kelvanor-application/records/worker/column_blocks.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::worker::testing {

namespace column_frame_records = application::records::worker;

// The 4 length bytes and the head of a block's frame; its elements follow.
inline std::array<std::uint8_t, 4 + column_frame_records::column_block_head_bytes>
column_block_frame_start(const column_frame_records::ColumnBlock& block) {
    std::array<std::uint8_t, 4 + column_frame_records::column_block_head_bytes> start{};
    const auto length = telemetry::little_endian::u32_bytes(static_cast<std::uint32_t>(
        column_frame_records::column_block_head_bytes + block.bytes.size()));
    std::memcpy(start.data(), length.data(), 4);
    const auto head = column_frame_records::write_column_block_head(block.head);
    std::memcpy(start.data() + 4, head.data(), head.size());
    return start;
}

// Splicing never blocks, so a full pipe is waited for here.
inline bool send_all_blocking(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (true) {
        const int error = application::ipc::send_spliced(fd, bytes, sent);
        if (error != EAGAIN) {
            return error == 0;
        }
        pollfd writable{.fd = fd, .events = POLLOUT, .revents = 0};
        if (::poll(&writable, 1, -1) < 0 && errno != EINTR) {
            return false;
        }
    }
}

// One block's frame on a blocking descriptor; false when a write failed.
inline bool write_column_block_frame(int fd, const column_frame_records::ColumnBlock& block) {
    return send_all_blocking(fd, column_block_frame_start(block)) &&
           send_all_blocking(fd, block.bytes);
}

}  // namespace kelvanor::worker::testing
