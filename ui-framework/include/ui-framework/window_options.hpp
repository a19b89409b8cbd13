#pragma once
// How a window is opened, and the window-manager facts and requests around it.

#include <cstdint>
#include <optional>
#include <string>

#include "ui-framework/color.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/shared_string.hpp"

namespace kui {

struct DisplayId {
    std::uint32_t value = 0;
    friend bool operator==(const DisplayId&, const DisplayId&) = default;
};

// Who draws the title bar and the frame: the window manager, or the program itself.
enum class WindowDecorations { server, client };

struct WindowOptions {
    SharedString title = "Kelvanor";
    Size size{1280, 800};
    // Where the window opens on its display; the window manager places it without one.
    std::optional<Point> position;
    std::optional<DisplayId> display;
    std::optional<Size> minimum_size;
    // The program draws its own title bar in the window's top strip.
    bool transparent_titlebar = false;
    WindowDecorations decorations = WindowDecorations::server;
    // Groups the program's windows in docks and task bars (the desktop file's name on Linux).
    std::string app_id = "kelvanor";
    // Device pixels per logical pixel for headless windows; platform windows use their screen's.
    float scale_factor = 1;
    Pixels rem_size = 16;
    Hsla background = white();
    // Takes the keyboard focus when it opens.
    bool focus = true;
    // Shown when it opens; a hidden window is drawn only when asked.
    bool show = true;
    // Whether the user may move, resize and minimise it. A window that may not refuses the
    // matching requests of the program too.
    bool movable = true;
    bool resizable = true;
    bool minimizable = true;
    // Opens maximised on its display; `size` and `position` are where it restores to.
    bool maximized = false;
};

// A display as the platform reports it, in the desktop's logical pixels.
struct DisplayInfo {
    DisplayId id;
    Bounds bounds;
    bool primary = false;
    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

// Which edges of a window touch another window or the screen edge (a tiled window draws no
// shadow or rounded corner there).
struct Tiling {
    bool top = false;
    bool left = false;
    bool right = false;
    bool bottom = false;
    bool is_tiled() const { return top || left || right || bottom; }
    friend bool operator==(const Tiling&, const Tiling&) = default;
};

enum class ResizeEdge { top, top_right, right, bottom_right, bottom, bottom_left, left, top_left };

// What a region of a client-drawn title bar does when the platform hit-tests it.
enum class WindowControlArea { drag, close, maximize, minimize };

}  // namespace kui
