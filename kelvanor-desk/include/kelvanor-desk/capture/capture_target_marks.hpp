#pragma once
// Where the capturable objects of a window were painted. Pages, plot and widget rows and widgets
// wrap their drawn element in a mark; while a frame paints, each mark notes its box under the
// object's stable identity, with the part of it the clip left visible and how often it was
// painted in that frame. A capture of a named target crops the frame read back to that box.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <unordered_map>

#include "kelvanor-application/capture/capture_ticket.hpp"
#include "kelvanor-application/uuid.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

struct TargetMark {
    kui::Bounds bounds;
    kui::Bounds visible;
    std::uint32_t times = 0;
};

struct WindowTargetMarks {
    // The frame count the window has once the frame that painted these marks is drawn.
    std::uint64_t frame = 0;
    std::map<std::array<std::uint8_t, 16>, TargetMark> marks;
};

// One per app (a global): the marks of each window's last painted frame, by window handle.
struct CaptureTargetMarks {
    std::unordered_map<std::uint64_t, WindowTargetMarks> windows;
};

// Wraps `child` so that painting it marks its box under `id`. Layout is the child's own.
kui::AnyElement mark_capture_target(const application::Uuid& id, kui::AnyElement child);

// The crop of `target` in the frame `window` drew last, in device pixels of a frame of
// `width` x `height`; the reason when the target cannot be cropped (not shown, partly out of
// view, or drawn more than once).
std::expected<application::CropRectangle, std::string> target_crop(const kui::Window& window,
                                                                   const kui::App& app,
                                                                   const application::Uuid& target,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height);

inline constexpr const char* target_not_shown_text =
    "The target is not shown in the window; open its page and retry.";
inline constexpr const char* target_out_of_view_text =
    "The target is partly scrolled out of view or hidden.";
inline constexpr const char* target_drawn_twice_text = "The target is drawn more than once.";

}  // namespace kelvanor::desk
