#pragma once
// The input side of a window: the listeners and the dispatch tree its last frame registered, the
// focus, the drag under way, the tooltip, title-bar control areas and the accessibility tree.
// Each frame builds a new tree while the last one keeps answering focus queries.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui-framework/drag.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/input_handler.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

namespace kui::detail {

struct DispatchNode {
    int parent = -1;
    std::optional<SharedString> context;
    std::optional<FocusId> focus;
    struct ActionEntry {
        std::type_index type;
        DispatchPhase phase;
        ActionListener listener;
    };
    std::vector<ActionEntry> actions;
    std::vector<KeyDownListener> key_down;
};

struct TabStop {
    WeakFocusHandle handle;
    int tab_index = 0;
};

struct InputRegistration {
    FocusId focus;
    std::shared_ptr<InputHandler> handler;
};

struct DispatchTree {
    // Node 0 stands for the window itself.
    std::vector<DispatchNode> nodes;
    std::unordered_map<std::uint64_t, int> node_of_focus;
    std::vector<TabStop> tab_stops;
    std::vector<InputRegistration> input_handlers;
    std::vector<PaintedTextInput> text_inputs;

    void reset() {
        nodes.assign(1, DispatchNode{});
        node_of_focus.clear();
        tab_stops.clear();
        input_handlers.clear();
        text_inputs.clear();
    }
    // The nodes from the root to `node`.
    std::vector<int> path_to(int node) const {
        std::vector<int> path;
        for (int n = node; n >= 0; n = nodes[n].parent)
            path.push_back(n);
        return {path.rbegin(), path.rend()};
    }
    int node_of(FocusId id) const {
        auto it = node_of_focus.find(id.value);
        return it == node_of_focus.end() ? -1 : it->second;
    }
};

inline std::shared_ptr<const DispatchTree> empty_tree() {
    auto tree = std::make_shared<DispatchTree>();
    tree->reset();
    return tree;
}

struct FocusListener {
    enum class Kind { focus_out, focus, blur } kind;
    FocusId id;
    std::function<void(const FocusOutEvent&, Window&, App&)> fn;
    bool active = true;
};

struct TooltipState {
    std::optional<GlobalElementId> key;
    std::function<AnyView(Window&, App&)> build;
    std::string says;
    std::uint64_t timer = 0;
    bool visible = false;
    bool requested = false;
    AnyView view;
    Point anchor;
    // The request of this frame: the last element asking, the innermost of nested ones.
    std::optional<GlobalElementId> wanted;
    std::function<AnyView(Window&, App&)> wanted_build;
    std::string wanted_says;
};

struct ArmedDrag {
    ActiveDrag drag;
    Point press;
};

struct WindowInput {
    std::vector<MouseListener<MouseDownEvent>> mouse_down;
    std::vector<MouseListener<MouseUpEvent>> mouse_up;
    std::vector<MouseListener<MouseMoveEvent>> mouse_move;
    std::vector<MouseListener<ScrollWheelEvent>> scroll_wheel;
    std::vector<MouseListener<PinchEvent>> pinch;
    // Run once the frame is drawn, with its hover known: each tells its element of a leave that
    // the frame made under a still pointer.
    std::vector<std::function<void(Window&, App&)>> hover_leaves;
    bool stopped = false;
    bool stopped_in_capture = false;
    // The press was stopped before the elements under the mouse saw it: until the release,
    // nothing counts as pressed, so no click follows it.
    bool press_taken = false;
    bool propagate_requested = false;

    DispatchTree building;
    // Shared, so a dispatch keeps the tree it started with even if a listener draws a frame.
    // Before the first frame it holds only the window's own node.
    std::shared_ptr<const DispatchTree> rendered = empty_tree();
    std::vector<int> node_stack;
    // The dispatch node each deferred element was declared under, by its order: drawn later, it
    // keeps that node's contexts and listeners as its ancestors on the key path. Nodes are made
    // while painting, so a deferred element notes its order (by its address) when it hands its
    // child over and finds its node when it paints in place.
    std::vector<int> deferred_parents;
    std::vector<std::pair<const void*, std::size_t>> deferred_orders;
    static void note_deferred(Window& window, const void* element);
    static void place_deferred(Window& window, const void* element);

    WeakFocusHandle focused;
    // Focus ids from the root to the focused element, as the last frame placed them.
    std::vector<FocusId> focus_path;
    WeakFocusHandle focused_before;
    bool had_input_handler = false;
    std::vector<std::shared_ptr<FocusListener>> focus_listeners;

    std::optional<ArmedDrag> armed_drag;
    std::optional<ActiveDrag> drag;

    TooltipState tooltip;
    std::vector<std::pair<WindowControlArea, Hitbox>> control_areas;

    // Set by a key press, cleared by a pointer press.
    bool last_input_was_keyboard = false;

    std::vector<Window::AccessNode> access_building;
    std::vector<Window::AccessNode> access_rendered;
    std::vector<int> access_stack;
    std::vector<std::size_t> access_root_count;

    void begin_frame() {
        mouse_down.clear();
        mouse_up.clear();
        mouse_move.clear();
        scroll_wheel.clear();
        pinch.clear();
        hover_leaves.clear();
        building.reset();
        node_stack.assign(1, 0);
        deferred_parents.clear();
        deferred_orders.clear();
        tooltip.requested = false;
        tooltip.wanted.reset();
        tooltip.wanted_build = nullptr;
        tooltip.wanted_says.clear();
        control_areas.clear();
        access_building.clear();
        access_stack.clear();
    }
};

// How far the mouse moves with the button held before an armed drag starts.
inline constexpr Pixels drag_threshold_px = 3;
inline constexpr auto tooltip_delay = std::chrono::milliseconds(500);
// Where a tooltip sits relative to the mouse.
inline constexpr Point tooltip_offset{0, 20};

}  // namespace kui::detail
