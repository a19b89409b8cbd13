/*
 * Builds the divider between two panels: a thin line inside a wider, absolutely placed box that
 * can be grabbed. A press flag kept in the window's element state colours the line while the
 * button is down. Starting a drag only names the panel to resize in the shared state; following
 * the pointer and ending the drag are left to the group's own tracker.
 */
#include "orsolt-ui/resizable/resize_handle.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

#include <memory>

namespace orsolt::ui {

namespace {

// The floating view of a divider drag: nothing follows the pointer.
struct DragPanelView {
    kui::AnyElement render(kui::Window&, kui::Context<DragPanelView>&) {
        return kui::into_any(kui::div());
    }
};

// Measured against a rem of 14 pixels: a line of 1 pixel with 4 pixels of padding on either side
// to grab.
constexpr float line_rems = 1.f / 14;
constexpr float grab_rems = 4.f / 14;

// Marks the handle pressed from a press inside it until the next release anywhere.
kui::Canvas press_tracker(std::shared_ptr<bool> pressed) {
    auto tracker =
        kui::canvas(nullptr, [pressed](kui::Bounds bounds, kui::Window& window, kui::App&) {
            // The listeners are registered on each paint and test against the bounds of that
            // paint.
            window.on_mouse_down([pressed, bounds](const kui::MouseDownEvent& e,
                                                   kui::DispatchPhase phase, kui::Window& w,
                                                   kui::App&) {
                if (phase != kui::DispatchPhase::bubble || !bounds.contains(e.position))
                    return;
                *pressed = true;
                w.refresh();
            });
            // There is no bounds test, since the pointer may have left the handle by the time the
            // button is released.
            window.on_mouse_up(
                [pressed](const kui::MouseUpEvent&, kui::DispatchPhase, kui::Window& w, kui::App&) {
                    // The flag also makes up for the missing phase test: the first call clears it,
                    // and later ones return without another refresh.
                    if (!*pressed)
                        return;
                    *pressed = false;
                    w.refresh();
                });
        });
    tracker.absolute().size_full();
    return tracker;
}

}  // namespace

kui::AnyElement resize_handle(std::size_t front, kui::Axis axis, bool show_line,
                              const kui::Entity<ResizableState>& state, kui::Window& window,
                              kui::App&) {
    kui::ElementId id(kui::SharedString("resizable-handle"), front);
    // The element is rebuilt on each render, so the flag lives in the window under the handle's
    // id. Sharing the pointer lets the listeners change the same flag that the next render reads.
    auto pressed = window.element_state<std::shared_ptr<bool>>(
        id, [] { return std::make_shared<bool>(false); });
    bool active = *pressed;
    kui::Hsla color = design::design_color(active ? "primary" : "border");
    bool horizontal = axis == kui::Axis::horizontal;
    float grab_px = grab_rems * window.rem_size();

    auto line = kui::div();
    line.flex_shrink(0);  // the handle's box is its padding; the line keeps its own width
    if (horizontal)
        line.h_full().w(kui::rems(line_rems));
    else
        line.w_full().h(kui::rems(line_rems));
    // A divider without a visible line still shows one while pressed, and the group hover below
    // shows it under the pointer.
    if (show_line || active)
        line.bg(color);
    line.group_hover("handle", [color](kui::StyleRefinement s) { return std::move(s.bg(color)); });

    auto handle = kui::div();
    // The box starts 4 pixels before the panel at a rem of 14, and its padding of 4 puts the line
    // right on the panel's edge.
    handle.id(id).absolute().flex_shrink(0).group("handle");
    if (horizontal)
        handle.cursor(kui::CursorStyle::resize_column)
            .top(kui::px(0))
            .left(kui::px(-grab_px))
            .h_full()
            .w(kui::rems(line_rems))
            .px(kui::rems(grab_rems));
    else
        handle.cursor(kui::CursorStyle::resize_row)
            .top(kui::px(-grab_px))
            .left(kui::px(0))
            .w_full()
            .h(kui::rems(line_rems))
            .py(kui::rems(grab_rems));
    // Front is captured by value because the callback runs long after this function has returned.
    handle.on_drag(DragPanel{},
                   [state, front](const DragPanel&, kui::Point, kui::Window& w, kui::App& app) {
                       w.stop_propagation();
                       app.update(state, [front](ResizableState& s, kui::Context<ResizableState>&) {
                           s.start_resizing(front);
                       });
                       return kui::to_any_view(app.new_entity_with(DragPanelView{}));
                   });
    handle.child(std::move(line)).child(press_tracker(pressed));
    return kui::into_any(std::move(handle));
}

}  // namespace orsolt::ui
