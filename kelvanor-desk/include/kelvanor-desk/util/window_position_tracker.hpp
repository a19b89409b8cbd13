#pragma once
// Where a window was, as kept under "main_window_position": {"bounds": null or {"<state>":
// {"origin": {"x", "y"}, "size": {"width", "height"}}}, "display": null or its number}, with the
// state "Windowed", "Maximized" or "Fullscreen" and the rectangle in logical pixels.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view main_window_position_key = "main_window_position";

enum class WindowState { windowed, maximized, fullscreen };

struct WindowPlacement {
    WindowState state = WindowState::windowed;
    kui::Bounds bounds;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

struct WindowPositionTracker {
    std::optional<WindowPlacement> bounds;
    std::optional<std::uint32_t> display;
    friend bool operator==(const WindowPositionTracker&, const WindowPositionTracker&) = default;
};

application::Json window_position_to_json(const WindowPositionTracker& tracker);

// The error names what does not have the stored form.
std::expected<WindowPositionTracker, std::string> window_position_from_json(
    const application::Json& value);

}  // namespace kelvanor::desk
