#pragma once
// What one capture attempt and the UI thread hand each other: the ticket the attempt puts into
// the capture request channel (capacity 1), the pump's status (armed, or why not), the frame the
// renderer delivers after arming, and the guard both sides consult on the way. Nothing here
// touches UI state: the pump and the renderer live in the desktop program.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/async_queue.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

using CaptureClock = std::chrono::steady_clock;

// The current published revision of a capture context, by its index in capture_contexts.
using LiveRevisions = std::function<std::uint64_t(std::size_t context)>;

enum class CaptureErrorKind { timed_out, changed, cancelled, unsupported, failed };

struct CaptureError {
    CaptureErrorKind kind = CaptureErrorKind::failed;
    std::string message{};  // only for `failed`
};

// TimedOut busy (250 ms), Changed conflict, Cancelled cancelled, Unsupported and Failed
// unavailable, each with its own text.
ApplicationError capture_failure(const CaptureError& error);

// The attempt's rules handed to the renderer with its ticket.
class CaptureGuard {
  public:
    CaptureGuard(std::shared_ptr<Responsiveness> tracker, LiveRevisions live,
                 std::array<std::uint64_t, 4> admitted)
        : tracker_(std::move(tracker)), live_(std::move(live)), admitted_(admitted) {}

    // 0: assistant access is on; 1-3: assistant UI work may run now; 4: the interaction
    // deferral lets a step run now, whatever the access.
    bool query(int kind) const;
    // Every capture context still stands at its admitted revision.
    bool is_current() const;
    // 1-4 record the step under capture_setup, capture_submit, capture_readiness and
    // capture_unmap; 0 records nothing.
    void record(int kind, std::chrono::nanoseconds duration) const;

  private:
    std::shared_ptr<Responsiveness> tracker_;
    LiveRevisions live_;
    std::array<std::uint64_t, 4> admitted_;
};

struct CropRectangle {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A frame read back after arming. The pixels are the whole window, four bytes per device pixel
// in the UI layer's own order (RGBA, alpha premultiplied); the pixel transfer writes them as
// straight BGRA. `crop` is the target inside the window, when one was asked for.
struct CapturedFrame {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t renderer_frame = 0;
    std::uint64_t scene_generation = 0;
    std::uint64_t context_revision = 0;
    CaptureClock::time_point captured_at{};
    std::optional<CaptureClock::time_point> scene_built_at{};
    std::optional<CropRectangle> crop{};
};

inline constexpr std::uint64_t capture_pixel_limit = 8'388'608;

using CaptureStatus = std::expected<void, CaptureError>;
using FrameReply = std::expected<CapturedFrame, CaptureError>;

struct CaptureTicket {
    Uuid window;
    std::optional<Uuid> crop_target{};
    CaptureClock::time_point deadline{};
    std::uint64_t snapshot_revision = 0;
    std::shared_ptr<const CaptureGuard> guard;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // True until the attempt has its frame or has ended; the redraws stop with it.
    std::shared_ptr<std::atomic<bool>> pending = std::make_shared<std::atomic<bool>>(true);
    // Closed by the attempt when it stops waiting for the status.
    std::shared_ptr<AsyncQueue<CaptureStatus>> status =
        std::make_shared<AsyncQueue<CaptureStatus>>(1);
    std::shared_ptr<AsyncQueue<FrameReply>> frame = std::make_shared<AsyncQueue<FrameReply>>(1);

    // The attempt waits no longer for the pump.
    bool abandoned() const { return status->is_closed(); }
};

// The capture request channel with the wake-up of the UI thread's pump.
struct CaptureChannel {
    AsyncQueue<CaptureTicket> tickets{1};
    // Asks the UI thread to look at the channel; safe from any thread.
    std::function<void()> wake_pump;
};

// Where pixel transfers run: the one capture thread, which may still be starting.
class CaptureRuntime {
  public:
    virtual ~CaptureRuntime() = default;
    virtual bool running() const = 0;
    // Runs the task on the capture thread, where it may wait and yield to other tasks; false
    // when the thread is not running. A task still unfinished when the thread ends is dropped.
    virtual bool spawn(Task<void> task) const = 0;
};

}  // namespace kelvanor::application
