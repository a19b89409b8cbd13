#include "orsolt-ui/resizable/resizable.hpp"

#include "orsolt-ui/resizable/resize_handle.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/drag.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// Stores the group's bounds in the state after every layout; draws nothing.
kui::Canvas group_probe(kui::Entity<ResizableState> state) {
    auto probe = kui::canvas(
        [state](kui::Bounds bounds, kui::Window&, kui::App& app) {
            app.update(state, [&](ResizableState& s, kui::Context<ResizableState>& cx) {
                if (s.set_bounds(bounds))
                    cx.notify();
            });
        },
        [](kui::Bounds, kui::Window&, kui::App&) {});
    probe.absolute().size_full();
    return probe;
}

bool dragging_divider(const kui::Window& window) {
    const kui::ActiveDrag* drag = window.active_drag();
    return drag && drag->payload_as<DragPanel>();
}

// Carries a divider drag on with the pointer anywhere in the window and ends it on release.
// The listeners act only if a drag was going on when the group was painted. A divider marks its
// panel when pressed; the drag itself begins once the pointer has moved a few pixels, so a click
// on a divider resizes nothing and reports nothing.
kui::Canvas drag_tracker(kui::Entity<ResizableState> state,
                         std::shared_ptr<ResizeCallback> on_resize) {
    return kui::canvas(nullptr, [state, on_resize](kui::Bounds, kui::Window& window,
                                                   kui::App& app) {
        std::optional<std::size_t> resizing = app.read(state).resizing_panel;
        if (!resizing)
            return;
        std::size_t r = *resizing;
        window.on_mouse_move([state, r](const kui::MouseMoveEvent& e, kui::DispatchPhase phase,
                                        kui::Window& w, kui::App& a) {
            if (phase != kui::DispatchPhase::bubble || !dragging_divider(w))
                return;
            a.update(state, [&](ResizableState& s, kui::Context<ResizableState>& cx) {
                // Panels the application removed during the drag have nothing to resize.
                if (r >= s.panels.size())
                    return;
                float pointer = s.axis == kui::Axis::horizontal ? e.position.x : e.position.y;
                if (s.resize_panel(r, pointer - s.origin_along(s.panels[r].bounds)))
                    cx.notify();
            });
        });
        window.on_mouse_up([state, on_resize](const kui::MouseUpEvent&, kui::DispatchPhase phase,
                                              kui::Window& w, kui::App& a) {
            if (phase != kui::DispatchPhase::bubble)
                return;
            bool dragged = dragging_divider(w);
            a.update(state, [dragged](ResizableState& s, kui::Context<ResizableState>& cx) {
                if (dragged)
                    s.done_resizing(cx);
                else
                    s.resizing_panel.reset();
                cx.notify();
            });
            if (dragged)
                (*on_resize)(state, w, a);
        });
    });
}

}  // namespace

kui::AnyElement ResizablePanelGroup::render(kui::Window& window, kui::App& app) && {
    kui::Entity<ResizableState> state =
        state_ ? *state_ : window.element_state<kui::Entity<ResizableState>>(id_, [&app] {
            return app.new_entity_with(ResizableState{});
        });
    float rem = window.rem_size();
    float min_panel = rem * default_min_panel_rems;
    PanelSizeRange default_range{min_panel, panel_size_unbounded};
    std::vector<PanelSetup> setups;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i].place(i, axis_, show_dividers_, state, default_range);
        setups.push_back(panels_[i].setup());
    }
    app.update(state, [&](ResizableState& s, kui::Context<ResizableState>& cx) {
        s.min_panel_size = min_panel;
        bool changed = s.sync_panels(axis_, setups);
        changed = s.sync_rem_size(rem) || changed;
        if (changed)
            cx.notify();
    });

    auto group = kui::div();
    group.flex();
    if (axis_ == kui::Axis::vertical)
        group.flex_col();
    else
        group.flex_row().items_center();
    group.id(id_).size_full();
    for (ResizablePanel& panel : panels_)
        group.child(std::move(panel));
    group.child(group_probe(state));
    group.child(drag_tracker(state, on_resize_));
    return kui::into_any(std::move(group));
}

}  // namespace orsolt::ui
