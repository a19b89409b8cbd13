#pragma once
// Asynchronous captures of a window's frames. A capture armed on a window takes the next frame
// the window draws: that frame is built whole and painted into an image of its own, which the
// window shows, and the image goes to a background thread that reads its pixels back. The UI
// thread only arms, draws its frame as usual and hands the image over.

#include <chrono>
#include <cstdint>
#include <functional>

#include "ui-framework/window.hpp"

namespace kui {

// The first frame a window drew after a capture was armed, read back.
struct CapturedWindowFrame {
    FrameImage image;
    // The window's frame count once that frame was drawn.
    std::uint64_t frame = 0;
    // When the frame's scene began to be built, and when its pixels were read back.
    std::chrono::steady_clock::time_point scene_built_at{};
    std::chrono::steady_clock::time_point captured_at{};
};

struct FrameCaptureRequest {
    // On the UI thread once the frame is drawn (its size in device pixels), before the readback.
    std::function<void(Window&, App&, int width, int height)> drawn;
    // On a background thread, with the frame read back.
    std::function<void(CapturedWindowFrame)> captured;
};

// Arms a capture of the window's next frame; the number withdraws it while that frame is not
// drawn.
std::uint64_t capture_next_frame(Window& window, FrameCaptureRequest request);
void withdraw_frame_capture(Window& window, std::uint64_t capture);

}  // namespace kui
