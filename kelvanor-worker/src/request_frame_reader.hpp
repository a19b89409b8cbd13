#pragma once

// The request frames of the worker's loop. The input is read in large blocks
// into one buffer that frames are cut from, so a run of small frames costs
// few reads; a frame that fits the buffer is handed on where it lies.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/ipc/deadline_guard.hpp"

namespace kelvanor::worker {

struct RequestFrame {
    // The whole body. It lies in the input's buffer (or in `owned`) and
    // holds until the next read.
    std::string_view body;
    // A body too large for the buffer.
    std::string owned;
};

class RequestInput {
  public:
    explicit RequestInput(application::IpcStream& stream);

    // A frame of 1 to `limit` bytes within `deadline` from this call; the
    // length is checked before any body byte is read. An error for the end of
    // input, a refused length or a frame not whole in time.
    application::Task<std::expected<RequestFrame, application::ApplicationError>> read_frame(
        std::size_t limit, std::chrono::nanoseconds deadline);

    // The frame is served: its time limit no longer runs.
    void finish_frame();

  private:
    std::size_t buffered() const { return end_ - begin_; }
    std::span<const std::uint8_t> take(std::size_t count);
    application::Task<bool> fill(std::size_t count);
    application::Task<bool> read_exactly(std::span<std::uint8_t> into);
    application::Task<std::size_t> read_some(std::span<std::uint8_t> into);
    application::ApplicationError failure() const;

    application::IpcStream& stream_;
    // Left uninitialised: only the part that reads reach is ever touched.
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    // The frame's time limit, armed only once the frame has to wait for input.
    std::chrono::steady_clock::time_point frame_started_{};
    std::chrono::nanoseconds frame_deadline_{};
    std::unique_ptr<application::DeadlineGuard> guard_;
};

}  // namespace kelvanor::worker
