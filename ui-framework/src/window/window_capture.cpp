#include "ui-framework/frame_capture.hpp"

#include <QImage>

#include "platform/window_platform.hpp"
#include "ui-framework/executor.hpp"
#include "window/window_members.hpp"

namespace kui {

std::uint64_t capture_next_frame(Window& window, FrameCaptureRequest request) {
    detail::WindowMembers& members = detail::WindowMembers::of(window);
    const std::uint64_t capture = ++members.last_frame_capture_;
    members.frame_captures_.emplace_back(capture, std::move(request));
    // A frame that repaints boxes alone keeps the last frame's paint: the captured frame is
    // painted whole, so that what it shows and what its elements noted are of one frame.
    members.repaint_whole_next_ = true;
    return capture;
}

void withdraw_frame_capture(Window& window, std::uint64_t capture) {
    std::erase_if(detail::WindowMembers::of(window).frame_captures_,
                  [&](const auto& armed) { return armed.first == capture; });
}

namespace detail {

void hand_over_captured_frame(Window& window, WindowMembers& members, App& app) {
    auto captures = std::exchange(members.frame_captures_, {});
    QImage image = members.platform_->present_image();
    for (auto& [capture, request] : captures)
        if (request.drawn)
            request.drawn(window, app, image.width(), image.height());
    app.background().run([image = std::move(image), captures = std::move(captures),
                          frame = members.frame_, built_at = members.frame_started_at_]() mutable {
        CapturedWindowFrame read{.image = frame_image_of(image),
                                 .frame = frame,
                                 .scene_built_at = built_at,
                                 .captured_at = std::chrono::steady_clock::now()};
        image = QImage();
        // Each capture gets the frame; the last one takes it.
        for (std::size_t i = 0; i < captures.size(); ++i) {
            auto& captured = captures[i].second.captured;
            if (!captured)
                continue;
            if (i + 1 == captures.size())
                captured(std::move(read));
            else
                captured(read);
        }
    });
}

}  // namespace detail
}  // namespace kui
