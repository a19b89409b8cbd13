#pragma once
// Input events as elements see them: mouse buttons, moves, wheel and pinch, keys, and files
// dragged in from the desktop. Positions are in window pixels.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui-framework/geometry.hpp"

namespace kui {

struct Modifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    // The Windows or Super key.
    bool platform = false;
    bool function = false;

    // The platform's main command modifier: control on Linux and Windows.
    bool secondary() const { return control; }
    bool any() const { return control || alt || shift || platform || function; }
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class MouseButton { left, right, middle, back, forward };

// Listeners run twice per event: first in the capture phase from the back of the window to the
// front, then in the bubble phase from the front to the back. Elements normally act in bubble.
enum class DispatchPhase { capture, bubble };

struct MouseDownEvent {
    MouseButton button = MouseButton::left;
    Point position;
    Modifiers modifiers;
    // 1 for a single click, 2 for a double click, and so on.
    int click_count = 1;
};

struct MouseUpEvent {
    MouseButton button = MouseButton::left;
    Point position;
    Modifiers modifiers;
    int click_count = 1;
};

// Where a move is dispatched when the pointer leaves the window: far from every element.
inline constexpr Point pointer_outside_window{-1e6f, -1e6f};

struct MouseMoveEvent {
    Point position;
    // The button held while moving, if any.
    std::optional<MouseButton> pressed_button;
    Modifiers modifiers;
    bool dragging() const { return pressed_button == MouseButton::left; }
    // The move that tells every listener the pointer has left the window.
    bool left_window() const {
        return position.x == pointer_outside_window.x && position.y == pointer_outside_window.y;
    }
};

// A wheel turn in lines (a mouse wheel) or in pixels (a touchpad).
struct ScrollDelta {
    enum class Kind { lines, pixels } kind = Kind::lines;
    Point delta;
    static ScrollDelta lines(Point d) { return {Kind::lines, d}; }
    static ScrollDelta pixels(Point d) { return {Kind::pixels, d}; }
    bool precise() const { return kind == Kind::pixels; }
    // Positive y scrolls the content down (towards its top).
    Point pixel_delta(Pixels line_height) const {
        return kind == Kind::pixels ? delta : Point{delta.x * line_height, delta.y * line_height};
    }
};

struct ScrollWheelEvent {
    Point position;
    ScrollDelta delta;
    Modifiers modifiers;
};

// A touchpad pinch: `delta` is the change of scale since the last event (0.1 = 10 % larger).
struct PinchEvent {
    Point position;
    float delta = 0;
    Modifiers modifiers;
};

// A click on an element: from the mouse (down and up on the element), or from the keyboard
// (enter or space while the element has focus).
struct ClickEvent {
    std::optional<MouseDownEvent> down;
    std::optional<MouseUpEvent> up;
    bool is_keyboard() const { return !up.has_value(); }
    int click_count() const { return up ? up->click_count : 1; }
    Point position() const { return up ? up->position : Point{}; }
    Modifiers modifiers() const { return up ? up->modifiers : Modifiers{}; }
};

// The paths of files dragged onto a window from outside the program.
struct ExternalPaths {
    std::vector<std::string> paths;
    friend bool operator==(const ExternalPaths&, const ExternalPaths&) = default;
};

}  // namespace kui
