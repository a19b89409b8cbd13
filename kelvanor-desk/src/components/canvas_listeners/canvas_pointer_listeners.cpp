#include "kelvanor-desk/components/canvas_listeners/canvas_pointer_listeners.hpp"

#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

bool bubble(kui::DispatchPhase phase) {
    return phase == kui::DispatchPhase::bubble;
}

// A move of the pointer inside the window (the move that reports its leaving is not one).
bool moved_inside(const kui::MouseMoveEvent& event) {
    return !event.left_window();
}

}  // namespace

void listen_stint_pointer(kui::Window& window, std::shared_ptr<StintPointerHandlers> view) {
    window.on_mouse_move(
        [view](const kui::MouseMoveEvent& event, kui::DispatchPhase, kui::Window&, kui::App&) {
            if (event.pressed_button == kui::MouseButton::right && moved_inside(event))
                view->on_right_drag(event);
        });
    window.on_mouse_up(
        [view](const kui::MouseUpEvent& event, kui::DispatchPhase, kui::Window&, kui::App&) {
            if (event.button == kui::MouseButton::right)
                view->on_right_release();
        });
}

void listen_sector_map_pointer(kui::Window& window,
                               std::shared_ptr<SectorMapPointerHandlers> view) {
    window.on_mouse_up(
        [view](const kui::MouseUpEvent& event, kui::DispatchPhase, kui::Window&, kui::App&) {
            if (event.button == kui::MouseButton::left)
                view->on_sector_map_release();
        });
}

void listen_finish_point_map_pointer(kui::Window& window,
                                     std::shared_ptr<FinishPointMapPointerHandlers> view) {
    window.on_mouse_up(
        [view](const kui::MouseUpEvent& event, kui::DispatchPhase, kui::Window&, kui::App&) {
            if (event.button == kui::MouseButton::left)
                view->on_map_release();
        });
}

void listen_video_pointer(kui::Window& window, std::shared_ptr<VideoPointerHandlers> view) {
    window.on_mouse_down([view](const kui::MouseDownEvent& event, kui::DispatchPhase phase,
                                kui::Window&, kui::App&) {
        if (bubble(phase))
            view->on_pointer_down(event);
    });
    window.on_mouse_move([view](const kui::MouseMoveEvent& event, kui::DispatchPhase phase,
                                kui::Window&, kui::App&) {
        if (!bubble(phase))
            return;
        if (moved_inside(event))
            view->on_pointer_move(event);
        else
            view->on_pointer_exit();
    });
}

void listen_page_column_pointer(kui::Window& window,
                                std::weak_ptr<PageColumnPointerHandlers> view) {
    window.on_mouse_move([view](const kui::MouseMoveEvent& event, kui::DispatchPhase phase,
                                kui::Window& w, kui::App&) {
        if (!bubble(phase))
            return;
        const auto column = view.lock();
        if (!column)
            return;  // the column is gone
        const bool changed =
            moved_inside(event) ? column->on_pointer_move(event) : column->on_pointer_exit();
        if (changed)
            w.refresh();
    });
}

void listen_hover_slider_pointer(kui::Window& window, kui::Bounds bounds,
                                 std::shared_ptr<HoverSliderPointerHandlers> view) {
    window.on_mouse_move(
        [view, bounds](const kui::MouseMoveEvent& event, kui::DispatchPhase, kui::Window&,
                       kui::App&) { view->set_hovered(bounds.contains(event.position)); });
}

}  // namespace kelvanor::desk
