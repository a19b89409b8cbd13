// The pixel transfer of a capture: the frame's pixels become the worker's input file, slice
// after slice, on the capture thread, which other transfers share meanwhile.

#include <asio/post.hpp>
#include <asio/this_coro.hpp>

#include "capture_pixel_file.hpp"
#include "kelvanor-application/async/runtime.hpp"

namespace kelvanor::application {
namespace {

constexpr auto gated_wait = std::chrono::milliseconds(25);
constexpr std::uint64_t retry_after_ms = 250;

// Before a slice: the job goes on, the deadline has not passed, and access is on. While access
// is off the transfer waits on the capture thread's timer, which leaves the thread to others.
Task<std::expected<void, ApplicationError>> wait_for_slice(CaptureClock::time_point deadline,
                                                           const JobToken& token,
                                                           const CaptureGuard& guard) {
    while (true) {
        if (token.cancel_state())
            co_return std::unexpected(job_cancelled_error());
        if (CaptureClock::now() >= deadline)
            co_return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, "Pixel transfer deferred beyond the capture deadline.",
                retry_after_ms));
        if (guard.query(0))
            co_return std::expected<void, ApplicationError>{};
        (void)co_await sleep_for(gated_wait);  // a cancelled wait is checked for above
    }
}

// Lets the other work of the capture thread run before the next slice.
Task<void> yield_to_runtime() {
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

}  // namespace

Task<std::expected<TransferredPixels, ApplicationError>> transfer_capture_pixels(
    std::shared_ptr<const CapturedFrame> frame, CaptureClock::time_point deadline, JobToken token,
    std::shared_ptr<const CaptureGuard> guard) {
    if (token.cancel_state())
        co_return std::unexpected(job_cancelled_error());
    CapturePixelFile file;
    if (auto opened = file.open(); !opened)
        co_return std::unexpected(std::move(opened.error()));
    const std::span<const std::uint8_t> pixels(frame->pixels);
    for (std::size_t offset = 0; offset < pixels.size(); offset += capture_pixel_slice_bytes) {
        if (auto ready = co_await wait_for_slice(deadline, token, *guard); !ready)
            co_return std::unexpected(std::move(ready.error()));
        if (auto written = file.write(pixels.subspan(offset)); !written)
            co_return std::unexpected(std::move(written.error()));
        co_await yield_to_runtime();
    }
    co_return file.finish();
}

}  // namespace kelvanor::application
