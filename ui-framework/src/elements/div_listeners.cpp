// How a Div registers its listeners with the window each frame. The listeners outlive the
// element (they answer events until the next frame), so they hold copies of what they need,
// never the element itself.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui-framework/div.hpp"
#include "ui-framework/drag.hpp"
#include "ui-framework/window.hpp"

namespace kui {

namespace {

bool button_matches(const std::optional<MouseButton>& wanted, MouseButton got) {
    return !wanted || *wanted == got;
}

bool is_click_key(const Keystroke& k) {
    return !k.modifiers.any() && (k.key == "enter" || k.key == "space");
}

// Whether the pointer was over the element when its hover handler last ran, kept under the
// element's id: one entry per element drawn under that id, in drawing order, so that elements
// sharing an id (two of a kind side by side, neither given one of its own) keep theirs apart.
struct ReportedHover {
    std::uint64_t frame = 0;
    std::size_t taken = 0;
    std::vector<std::shared_ptr<bool>> over;

    std::shared_ptr<bool> next(std::uint64_t this_frame) {
        if (frame != this_frame) {
            frame = this_frame;
            taken = 0;
        }
        if (taken == over.size())
            over.push_back(std::make_shared<bool>(false));
        return over[taken++];
    }
};

}  // namespace

void Div::register_mouse_listeners(Bounds bounds, Window& window) {
    (void)bounds;
    Hitbox hitbox = *hitbox_;
    for (auto& h : io().mouse_down)
        window.on_mouse_down(
            [hitbox, h](const MouseDownEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase == DispatchPhase::bubble && button_matches(h.button, e.button) &&
                    w.is_hovered(hitbox))
                    h.handler(e, w, app);
            });
    for (auto& h : io().capture_mouse_down)
        window.on_mouse_down(
            [hitbox, h](const MouseDownEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase == DispatchPhase::capture && w.is_hovered(hitbox))
                    h(e, w, app);
            });
    for (auto& h : io().mouse_down_out)
        window.on_mouse_down(
            [hitbox, h](const MouseDownEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase == DispatchPhase::capture && !w.is_hovered(hitbox))
                    h(e, w, app);
            });
    for (auto& h : io().mouse_up)
        window.on_mouse_up(
            [hitbox, h](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase == DispatchPhase::bubble && button_matches(h.button, e.button) &&
                    w.is_hovered(hitbox))
                    h.handler(e, w, app);
            });
    for (auto& h : io().mouse_up_out)
        window.on_mouse_up(
            [hitbox, h](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase == DispatchPhase::bubble && button_matches(h.button, e.button) &&
                    !w.is_hovered(hitbox))
                    h.handler(e, w, app);
            });
    for (auto& h : io().window_mouse_move)
        window.on_mouse_move(
            [h](const MouseMoveEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase == DispatchPhase::bubble)
                    h(e, w, app);
            });
    for (auto& h : io().mouse_move)
        window.on_mouse_move(
            [hitbox, h](const MouseMoveEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase == DispatchPhase::bubble && w.is_hovered(hitbox))
                    h(e, w, app);
            });
    for (auto& h : io().scroll_wheel)
        window.on_scroll_wheel(
            [hitbox, h](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase == DispatchPhase::bubble && w.is_hovered(hitbox))
                    h(e, w, app);
            });
    for (auto& h : io().pinch)
        window.on_pinch([hitbox, h](const PinchEvent& e, DispatchPhase phase, Window& w, App& app) {
            if (phase == DispatchPhase::bubble && w.is_hovered(hitbox))
                h(e, w, app);
        });
    if (io().hover) {
        // An element with an id compares with what it last reported, kept across frames: when a
        // frame moves it from under a still pointer, or lays a dialog over it, the hover of the
        // frame before already reads "not over it", and only the remembered state still knows
        // that a leave is due. Without an id, the hover before the move is all there is.
        std::shared_ptr<bool> reported;
        if (id_)
            reported = window
                           .element_state<ReportedHover>(ElementId("hover"),
                                                         [] { return ReportedHover{}; })
                           .next(window.frame_count());
        // Seen in the capture phase, so a listener that stops the move cannot hide a leave.
        window.on_mouse_move([hitbox, reported, h = io().hover](
                                 const MouseMoveEvent&, DispatchPhase phase, Window& w, App& app) {
            if (phase != DispatchPhase::capture)
                return;
            const bool now = w.is_hovered(hitbox);
            const bool before = reported ? *reported : w.was_hovered(hitbox);
            if (now == before)
                return;
            if (reported)
                *reported = now;
            h(now, w, app);
        });
        // A frame that moved it from under a still pointer is a leave too; an arrival waits for
        // the pointer to move, as it always has. Only an element last told it is hovered can
        // have a leave due, so the others leave nothing to run at the frame's end.
        if (reported && *reported)
            window.on_frame_hover([hitbox, reported, h = io().hover](Window& w, App& app) {
                if (!*reported || w.is_hovered(hitbox))
                    return;
                *reported = false;
                h(false, w, app);
            });
    }
    if (!io().click.empty()) {
        auto clicks = io().click;
        window.on_mouse_up([hitbox, clicks](const MouseUpEvent& e, DispatchPhase phase, Window& w,
                                            App& app) {
            if (phase != DispatchPhase::bubble || e.button != MouseButton::left ||
                !w.is_hovered(hitbox) || !w.is_active(hitbox))
                return;
            ClickEvent click{MouseDownEvent{e.button, e.position, e.modifiers, e.click_count}, e};
            for (auto& c : clicks)
                c(click, w, app);
        });
    }
}

void Div::register_dispatch_node(Window& window) {
    window.push_dispatch_node();
    if (io().key_context)
        window.set_key_context(*io().key_context);
    if (io().focus)
        window.track_focus(*io().focus);
    for (auto& a : io().actions)
        window.on_action(a.type, a.handler, a.phase);
    for (auto& k : io().key_down)
        window.on_key_down([h = k.handler, want = k.phase](
                               const KeyDownEvent& e, DispatchPhase phase, Window& w, App& app) {
            if (phase == want)
                h(e, w, app);
        });
    if (io().focus && !io().click.empty()) {
        auto clicks = io().click;
        FocusHandle focus = *io().focus;
        window.on_key_down(
            [clicks, focus](const KeyDownEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase != DispatchPhase::bubble || !is_click_key(e.keystroke) ||
                    !focus.is_focused(w))
                    return;
                for (auto& c : clicks)
                    c(ClickEvent{}, w, app);
                w.stop_propagation();
            });
    }
}

void Div::register_scroll_listener(Window& window) {
    Hitbox hitbox = *hitbox_;
    ScrollHandle handle = *scroll_;
    bool scroll_x = own_.scrolls_x;
    bool scroll_y = own_.scrolls_y;
    bool restrict_axis = io().restrict_scroll_to_axis;
    window.on_scroll_wheel([=](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App&) {
        if (phase != DispatchPhase::bubble || !w.is_hovered(hitbox))
            return;
        Point delta = e.delta.pixel_delta(w.line_height());
        // A container scrolling one axis takes a wheel turn along the other as its own.
        if (!restrict_axis && scroll_x && !scroll_y && delta.x == 0)
            delta.x = delta.y;
        if (!restrict_axis && scroll_y && !scroll_x && delta.y == 0)
            delta.y = delta.x;
        if (!scroll_x)
            delta.x = 0;
        if (!scroll_y)
            delta.y = 0;
        Point before = handle.offset();
        Point after = clamp_scroll_offset(before + delta, handle.max_offset());
        if (after == before)
            return;  // at the end: an outer container may scroll instead
        handle.set_offset(after);
        w.refresh();
        w.stop_propagation();
    });
}

void Div::register_drag_and_drop(Bounds bounds, Window& window) {
    Hitbox hitbox = *hitbox_;
    if (io().drag) {
        Interactivity::DragSource source = *io().drag;
        window.on_mouse_down([hitbox, source, bounds](const MouseDownEvent& e, DispatchPhase phase,
                                                      Window& w, App& app) {
            if (phase != DispatchPhase::bubble || e.button != MouseButton::left ||
                !w.is_hovered(hitbox))
                return;
            Point offset = e.position - bounds.origin;
            ActiveDrag drag{source.type, source.payload, source.build(offset, w, app), offset};
            w.arm_drag(std::move(drag), e.position);
        });
    }
    if (!io().drops.empty()) {
        auto drops = io().drops;
        window.on_mouse_up(
            [hitbox, drops](const MouseUpEvent&, DispatchPhase phase, Window& w, App& app) {
                const ActiveDrag* drag = w.active_drag();
                if (phase != DispatchPhase::bubble || !drag || !w.is_hovered(hitbox))
                    return;
                for (auto& d : drops) {
                    if (d.type != drag->payload_type)
                        continue;
                    auto payload = drag->payload;  // kept alive through the handler
                    d.handler(payload.get(), w, app);
                    w.stop_propagation();
                    return;
                }
            });
    }
}

}  // namespace kui
