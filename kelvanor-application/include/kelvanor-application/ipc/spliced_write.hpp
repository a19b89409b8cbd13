#pragma once

// Large frames to the analysis worker's input pipe with one copy: their big
// pieces are spliced from the sender's memory, so the worker's read is the
// only copy made. The memory must stay unchanged until the worker has read
// it (its reply to the frame says so).

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"

namespace kelvanor::application {
namespace ipc {

// Sends `bytes` from `sent` on, never waiting: a large piece to a pipe is
// spliced, anything else written. Gives 0 once all is sent, else the errno
// (EAGAIN for a full pipe).
int send_spliced(int fd, std::span<const std::uint8_t> bytes, std::size_t& sent);

}  // namespace ipc

// One frame whose body is `parts` in order, within 2 s ("Slow IPC consumer
// disconnected." after).
Task<std::expected<void, ApplicationError>> write_spliced_frame(
    IpcStream& stream, std::vector<std::span<const std::uint8_t>> parts);

}  // namespace kelvanor::application
