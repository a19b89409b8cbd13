#pragma once
// What makes an element interactive: its pointer and key listeners, key context, focus, drag and
// drop, scrolling, tooltip, title-bar role and accessibility facts. Div holds one and registers
// it with the window in every frame.

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

#include "ui-framework/accessibility.hpp"
#include "ui-framework/action.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/input_events.hpp"
#include "ui-framework/keystroke.hpp"
#include "ui-framework/scroll_handle.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window_options.hpp"

namespace kui {

class Window;
class App;

template <class E>
using MouseHandler = std::function<void(const E&, Window&, App&)>;
using ClickHandler = std::function<void(const ClickEvent&, Window&, App&)>;
using HoverHandler = std::function<void(bool hovered, Window&, App&)>;
using KeyHandler = std::function<void(const KeyDownEvent&, Window&, App&)>;
using TooltipBuilder = std::function<AnyView(Window&, App&)>;

struct Interactivity {
    struct ButtonHandler {
        std::optional<MouseButton> button;  // any button without one
        MouseHandler<MouseDownEvent> handler;
    };
    struct UpHandler {
        std::optional<MouseButton> button;
        MouseHandler<MouseUpEvent> handler;
    };
    struct ActionHandler {
        std::type_index type;
        std::function<void(const Action&, Window&, App&)> handler;
        DispatchPhase phase = DispatchPhase::bubble;
    };
    struct KeyListener {
        KeyHandler handler;
        DispatchPhase phase = DispatchPhase::bubble;
    };
    struct DragSource {
        std::type_index type;
        std::shared_ptr<const void> payload;
        // Makes the floating view; `offset` is where the pointer holds the item.
        std::function<AnyView(Point offset, Window&, App&)> build;
    };
    struct DragLook {
        std::type_index type;
        StyleRefinement look;
    };
    struct DropHandler {
        std::type_index type;
        std::function<void(const void* payload, Window&, App&)> handler;
    };

    std::vector<ButtonHandler> mouse_down;
    std::vector<MouseHandler<MouseDownEvent>> capture_mouse_down;
    std::vector<MouseHandler<MouseDownEvent>> mouse_down_out;
    std::vector<UpHandler> mouse_up;
    std::vector<UpHandler> mouse_up_out;
    std::vector<MouseHandler<MouseMoveEvent>> mouse_move;
    std::vector<MouseHandler<MouseMoveEvent>> window_mouse_move;
    std::vector<MouseHandler<ScrollWheelEvent>> scroll_wheel;
    std::vector<MouseHandler<PinchEvent>> pinch;
    std::vector<ClickHandler> click;
    HoverHandler hover;
    std::vector<ActionHandler> actions;
    std::vector<KeyListener> key_down;
    std::optional<SharedString> key_context;
    std::optional<FocusHandle> focus;
    TooltipBuilder tooltip;
    // What the tooltip says, when the element names it: a change rebuilds the shown tooltip.
    SharedString tooltip_says;
    std::optional<DragSource> drag;
    std::vector<DragLook> drag_over;
    std::vector<DropHandler> drops;
    std::optional<ScrollHandle> scroll_handle;
    // A wheel turn along the other axis does not scroll a container that scrolls one axis.
    bool restrict_scroll_to_axis = false;
    std::optional<WindowControlArea> control_area;
    std::optional<AccessInfo> access;

    bool listens_to_mouse() const {
        return !mouse_down.empty() || !capture_mouse_down.empty() || !mouse_down_out.empty() ||
               !mouse_up.empty() || !mouse_up_out.empty() || !mouse_move.empty() ||
               !window_mouse_move.empty() || !scroll_wheel.empty() || !pinch.empty() ||
               !click.empty() || hover || tooltip || drag || !drag_over.empty() || !drops.empty() ||
               control_area;
    }
    bool needs_dispatch_node() const {
        return !actions.empty() || !key_down.empty() || key_context || focus;
    }
};

}  // namespace kui
