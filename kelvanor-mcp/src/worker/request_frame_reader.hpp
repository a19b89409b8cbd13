#pragma once

// The request frames of the worker's loop, read so that the elements of a
// column block go from the pipe straight into the storage they belong in:
// first the length and the first bytes, then either the rest of the body or,
// for a column block, its elements into memory the caller names.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/ipc/deadline_guard.hpp"

namespace kelvanor::mcp::worker {

struct RequestFrame {
    // The whole body; for a column block only its head.
    std::string body;
    bool column_block = false;
    // A column block's elements, still to be read.
    std::uint64_t element_bytes = 0;
    // The frame's time limit, which also covers reading its elements.
    std::unique_ptr<application::DeadlineGuard> deadline;
};

// A frame of 1 to `limit` bytes within `deadline`; the length is checked
// before any body byte is read. An error for the end of input, a refused
// length or a frame not whole in time.
application::Task<std::expected<RequestFrame, application::ApplicationError>> read_request_frame(
    application::IpcStream& input, std::size_t limit, std::chrono::nanoseconds deadline);

// The column block's elements into `target` (exactly element_bytes long), or
// read and dropped when `target` is empty. False when the input failed.
application::Task<bool> read_column_elements(application::IpcStream& input, RequestFrame& frame,
                                             std::span<std::uint8_t> target);

}  // namespace kelvanor::mcp::worker
